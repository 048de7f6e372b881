// level7Handler: "level7", mopping the floor. A puddle lies in the middle of the room and the
// girl waits at the door; ten seconds after the start she walks in across it. The player picks up
// the mop and, dragging it from the item bar, scrubs from one end of the puddle to the other and
// back. The first three strokes only wet the mop; every later stroke fades the puddle a little.
// Dry floor when she arrives: she inspects it, praises the player and the level is won. Water
// left: she slips and the level fails. Once the floor is dry she comes at once. Touching her
// earns a slap.
//
// She comes once, with one outcome: the walk starts only once (at ten seconds or when the floor
// is dry, whichever is first), strokes no longer count once she is on her way, and after a slap
// she does not come at all.
#pragma once

#include <vector>

#include "engine/anim/anim.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace engine {
class Collider2D;
}

namespace game {

class level7Handler : public LevelHandler {
 public:
  // The puddle: its sprite's alpha is how wet the floor is. Its two children are the ends of a
  // stroke, each a trigger area with a Trigger2D.
  engine::ObjectRef waters;
  engine::ObjectRef mop;        // the pickable mop
  engine::ObjectRef mopUnuse;   // the mop put away in the bucket (shown at the end)
  engine::ObjectRef floorShine; // the dried floor's shine
  engine::ObjectRef specialSp;  // "__specialSp": the item bar's drag picture, carries "mopCollider"
  engine::ObjectRef girlwalk;   // at the door from the start; walks in
  engine::ObjectRef girlback;   // inspecting the floor
  engine::ObjectRef girlpraise;
  engine::ObjectRef girlslipdown;  // animation trigger "slip"
  engine::ObjectRef girlslap1, girlslap2;
  // Declared for the shared pose names; this level does not use them.
  engine::ObjectRef girlNormal, girlBack, girlangryback, girlbacktouch, girlHappy, girlUnHappy, girlstand,
      angrymark, tree1;
  int radarParts = 0;

  std::vector<engine::ObjectRef> colliders;  // the puddle's two ends, in child order
  int nCollider = 0;    // ends of the current stroke already touched
  int cleanTimes = 0;   // finished strokes
  bool waterCleaned = false;
  bool girlComing = false;  // the walk has started: strokes no longer count
  bool slapped = false;

  static constexpr float kComeAfter = 10.0f;  // seconds until she walks in
  static constexpr float kWalkSeconds = 3.0f;
  static constexpr int kDryStrokes = 3;       // strokes that change nothing visible
  static constexpr float kFadePerStroke = 0.05f;
  static constexpr float kDryBelow = 0.02f;

  void start() override;
  void update() override;
  double nextWake() const override;  // only when the mop's collider is to be switched
  // A stroke end touched by the dragged mop (from the end's Trigger2D).
  void beCollided(engine::SceneObject* g);
  // The girl walks in.
  void TimesUp();
  void touchMe();

 private:
  engine::Routine girlCome();
  engine::Routine praise();
  void walkEnded();
  void dried();
  engine::SpriteRenderer* puddleSprite() const;
  void setMopColliderEnabled(bool on);
  bool mopColliderWanted() const;
  engine::Collider2D* mopCollider() const;
};

}  // namespace game
