// level3Handler: "level3", the bird, the worm and the window. The bird is hungry and must be fed
// a worm, but only while the window is shut: with the window open it flies out and the girl is
// angry. Shaking the tree five times drops the window's key; the key unlocks the window, which
// then opens and shuts at a tap. Ten seconds after the start a worm crawls along the outside
// ledge; it can be taken only if the window was open when it set off. Feeding it to the bird
// with the window shut wins. Touching the bird, feeding it anything else, giving the worm to the
// girl or touching the girl loses.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/anim.h"
#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level3Handler : public LevelHandler {
 public:
  engine::ObjectRef bird;    // animation triggers "fly", "eat", "no"; its frames can be mirrored
  engine::ObjectRef worm;    // hidden until it sets off; its box collider decides whether it can be tapped
  engine::ObjectRef paths;   // bound at start to "paths": its children are the worm's path nodes
  engine::ObjectRef window;  // the window's tap area; its box collider is off while the worm crawls
  std::vector<engine::ObjectRef> windows;  // 0 and 1 show the window shut, 2 and 3 open
  engine::ObjectRef tree;
  engine::ObjectRef key;  // drops out of the tree on the fifth shake; has a 2D rigid body
  engine::ObjectRef girlNormal, girlSearch, girlHappy, girlScare, girlBack, girlBackAngry;
  engine::ObjectRef girlSlap1, girlSlap2;
  engine::ObjectRef girlUnHappy, heart;  // declared; the level does not use them

  engine::Ref<engine::SpriteAnimator> birdAnim;  // taken from the bird at start
  int currentNode = 0;  // the path node the worm is heading for
  bool isWindowOpen = false;
  bool windowUnlock = false;
  bool meTouched = false;
  int nShake = 0;  // answered taps on the tree

  void start() override;
  // The answers to the scene's parameters.
  void windowFree();  // "wormPicked", "wormArrive"
  void touchTree();
  void unlockWindow();
  void touchWindow();
  void touchBird();
  void feedGood();
  void feedbad();
  void girlWorm();
  void touchMe();
  // The bird flies out through the window and the girl turns angry.
  void birdEscape();
  // The girl turns round angry at once and the level fails.
  void girlComeAngry();
  // The worm has crawled out of sight.
  void wormArrived();

 private:
  engine::Routine wormMove();
  engine::Routine birdEscapeWait();
  void birdAttack();
  void mirrorBird(bool mirrored);
  void trigger(const char* name);
  static void setColliderEnabled(const engine::ObjectRef& o, bool enabled);
};

// The end of the worm's path (scene data): when the worm reaches this object it has crawled out
// of sight, so the level hears "wormArrive" (the window can be tapped again) and the worm is put
// away. Waits while input is locked so that the message is not lost.
class level3WormExit : public engine::Component {
 public:
  engine::ObjectRef worm;
  float radius = 0.05f;  // world units
  void update() override;
  // The worm moves only in frames something else asks for (a drag, its path's tween); a frame is
  // needed only once it is here and the lock is clear.
  double nextWake() const override;

 private:
  bool arrived() const;
};

}  // namespace game
