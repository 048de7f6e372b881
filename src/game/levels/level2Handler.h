// level2Handler: "level2", the closets, the sleeping cat and the music player. The girl searches
// for her music player, which lies beside a sleeping cat. It may only be taken while the cat
// dreams (the Zzz shows); then it goes to the girl. A pillow on the bed hides a bra and a key:
// if the bra is in sight when she gets her music, the cat springs at it and drops it in front of
// her, and the level is lost. Waking the cat (touching it, taking the player while the cat is not
// dreaming, rattling the locked closet), touching the bra or touching the girl also lose.
//
// The dream sequence "loop" ticks every second from 1 s on; on every third tick (1 s, 4 s, 7 s...)
// it draws whether the cat dreams until the next draw.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level2Handler : public LevelHandler {
 public:
  engine::ObjectRef pillow1;  // slides 1 unit right to uncover bra and key, and back
  engine::ObjectRef key, bra;
  engine::ObjectRef girlSearch, girlMusic, girlHappy, girlUnHappy;
  engine::ObjectRef girlSlap1, girlSlap2;
  engine::ObjectRef girlrun, girlBack, girlBackAngry;
  // The open views of closet 1, closet 2 and the drawer; their common parent is the wardrobe.
  std::vector<engine::ObjectRef> closets;
  engine::ObjectRef catSleep, catAwake;
  engine::ObjectRef sleepBubble, sleepZZZ;
  engine::ObjectRef catSmile;  // the cat springing at the bra; its first child is the bra it carries
  engine::ObjectRef braDrop;
  engine::ObjectRef ipod, girlScare, heart;  // declared; the level does not use them
  bool catTouched = false;                   // declared; not used
  bool jumping = false;                      // declared; not used
  std::array<bool, 3> closetOpen{};          // written when a view opens, never read

  bool dreaming = false;  // while true the music player can be taken without waking the cat
  bool meTouched = false;
  bool pillow1Moved = false;  // the pillow is aside: bra in sight
  bool keyGetted = false;
  float jumpTime = 0;
  float jumpHeight = 0;

  void start() override;
  // The answers to the scene's parameters.
  void touchCloset1();
  void touchCloset2();
  void openDrawer();
  void touchCloset3();
  void movePillow();
  void getKey();
  void touchBra();
  void touchCat();
  void touchIpod();
  void touchMe();
  void giveIpod();
  // The cat wakes up hissing and the level fails.
  void catAwaken();
  // The girl leaves her place, runs in from the side and turns round angrily.
  void girlComeAngry();

 private:
  engine::Routine loop();
  engine::Routine musicWin();
  engine::Routine catStartJump();
  engine::Routine catJump();
  engine::Routine catJumpOver();
  void openView(int index);
};

}  // namespace game
