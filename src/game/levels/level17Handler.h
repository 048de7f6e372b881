// level17Handler: "level17", the intruder with a knife. The girl watches a yoga show on TV in the
// living room (page 0); somebody knocks, she runs to the front door (page 1), and the door opens
// on a boy with a knife. The player goes back to the TV and switches shows with the remote until
// the police show comes on (never among the first five switches): the boy hears the siren and
// looks away for 2 s. Hit him in that time, then tap the girl within 1 s and she kicks him out.
// Touching the knife, tapping the girl while the boy is unhurt, or letting either window pass
// makes her give up with her hands raised.
//
// The police show can only come on once the boy stands in the open door, so its turn to the door
// always ends with the input free again; however the player taps, the input is never locked for
// good while the level is still in play.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level17Handler : public LevelHandler {
 public:
  engine::ObjectRef girlback, girlrun, girlsurround, girlkick;
  engine::ObjectRef boyknife, boyenvade, boyknifelook, boyhurt, boysearch, boyaim, boyfly;
  engine::ObjectRef door, dooropen, surperise;
  engine::ObjectRef remote;  // sends "touchTV"; out of reach until the girl is at the door
  engine::ObjectRef shows;   // the TV shows in child order; show 0 is the police show
  engine::ObjectRef yujia;   // the show on at the start (index 4)
  engine::ObjectRef boyAnim, girlAnim;
  // Declared for the shared naming of the levels; this level does not use them.
  engine::ObjectRef boyshootlook, boyfakegunshake, cake, catpic, gardenanim, police, angrymark;
  int radarParts = 0;

  std::vector<engine::ObjectRef> shows_;
  int lastShow = 4;
  int nSwitched = 0;

  static constexpr int kSwitchesBeforePolice = 6;  // the police show can come on from this switch

  void start() override;

  void touchTV();
  void touchKnife();
  void hitDistract();
  void touchMe();
  void kickedfly();
  void reKnife();

 private:
  engine::Routine waitaframe();
  engine::Routine enemyCome();
  engine::Routine policeTurn();
  engine::Routine boyDistract();
  engine::Routine reKnifeRoutine();
  engine::Routine girlRevenge();
  engine::Routine gameWin();
  void shakeDoor();
  void giveUp();
  bool shown(const engine::ObjectRef& o) const;
  bool ended_ = false;  // the level's ending is under way
};

}  // namespace game
