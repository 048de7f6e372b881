// level11Handler: "level11", spiders and insecticide. The girl crouches in fright while three
// spiders crawl round and round on the walls. Behind the first of two trees in the next room
// stands a can of insecticide: slide the tree aside, take the can and spray each spider. A sprayed
// spider drops to the floor and runs to the girl's foot; tap it on the way to squash it. Three
// squashed: she is happy and the level is won. A spider that reaches her foot makes her stamp in
// panic and the level fails; so do spraying the girl, touching her, and moving the second tree,
// behind which a big spider waits.
//
// A spider is sprayed once: spraying it again while it falls or runs does nothing, so a squashed
// spider never gets up again. A finished level stays locked (the page turns at the end keep the
// lock), and the big spider's jump stops the level's own moves only, never the screen fades or
// the panels.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "game/core/LevelHandler.h"

namespace game {

class level11Handler : public LevelHandler {
 public:
  engine::ObjectRef girlScareDown, girlscare, girltrample1, girltrample2, girlcallout, girlstandhappy;
  engine::ObjectRef girlslap1, girlslap2;
  engine::ObjectRef spider1, spider2, spider3;  // crawl their closed paths "path1" to "path3"
  engine::ObjectRef spider4;                     // the big spider behind the second tree
  engine::ObjectRef footpos;                     // the girl's foot: fallen spiders run there
  engine::ObjectRef tree1, tree2;
  engine::ObjectRef Insecticide;   // its collider is off until tree1 has moved
  engine::ObjectRef insectSpray;   // moved onto whatever is sprayed; holds insectAnim and smoke
  engine::ObjectRef insectAnim;    // the spraying can
  engine::ObjectRef smoke;         // animation trigger "smoke"
  engine::ObjectRef bloodstain;    // template of a squashed spider's stain
  engine::ObjectRef bloodstains;   // the stains on her foot; animation trigger "blood"
  // Declared for the shared pose names; this level does not use them.
  engine::ObjectRef girlNormal, girlBack, girlangryback, girlbacktouch, girlUnHappy, girlcook, girlstand,
      girlwalk, angrymark, cDeadSpider;
  int radarParts = 0;
  bool spider1Touchable = true, spider2Touchable = true, spider3Touchable = true;

  std::vector<engine::Vec3> locations1, locations2, locations3;
  engine::tween::Tween tween1, tween2, tween3;  // each spider's path, later its run to the foot
  int currentnode1 = 0, currentnode2 = 0, currentnode3 = 0;  // -1: on the floor, facing the foot
  bool spider1OnGround = false, spider2OnGround = false, spider3OnGround = false;
  bool spider1Sprayed = false, spider2Sprayed = false, spider3Sprayed = false;
  bool tree1Moved = false;
  int nSmashed = 0;
  int nTrample = 0;
  float jumpTime = 0, jumpHeight = 0;

  static constexpr float kFloorY = -2.0f;  // where sprayed spiders land

  void start() override;
  void update() override;
  double nextWake() const override;  // only when a spider on the floor is to turn to the foot

  engine::tween::Tween PlayPath(engine::SceneObject* target, std::vector<engine::Vec3>& locations, int& currentNode,
                                const std::string& _path);
  void rerotate(engine::SceneObject* target);
  void killSpider(engine::SceneObject* spider);
  void smashSpider(engine::SceneObject* spider);
  void showSpray(engine::SceneObject* g);

  // The useItem parameters.
  void killSpider1() { kill(1); }
  void killSpider2() { kill(2); }
  void killSpider3() { kill(3); }
  void smashSpider1() { smash(1); }
  void smashSpider2() { smash(2); }
  void smashSpider3() { smash(3); }
  void moveTree1();
  void moveTree2();
  void spraygirl();
  void touchMe();

 private:
  struct Spider {
    engine::ObjectRef* obj;
    engine::tween::Tween* tween;
    int* node;
    bool* onGround;
    bool* sprayed;
  };
  Spider spiderSlot(int i);
  Spider* find(engine::SceneObject* spider, Spider& out);

  void kill(int i);
  void smash(int i);
  void reachedFoot(engine::SceneObject* spider);
  void freezeSpiders();
  void stopLevelTweens();

  engine::Routine jump();
  engine::Routine trampleSpide();
  engine::Routine gameWinSeq();
};

// A spider's legs: its sprite turns through `frames` at `fps` frames per second of game time.
class level11SpiderWalk : public engine::Component {
 public:
  std::vector<std::string> frames;
  float fps = 8;
  void update() override;
  double nextWake() const override;  // the time to its next picture

 private:
  float time_ = 0;
};

}  // namespace game
