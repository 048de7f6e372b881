// level0Handler: the tutorial ("Level0"). Eight instruction boxes teach the gestures one at a
// time: turning the page, dragging a scene object (the tree), tapping an object into the item bar
// (the key) and dragging an item from the bar onto the girl. Pointing hands demonstrate the drag
// and the give until the player does them. The tutorial cannot be lost and is not won: its last
// box fades to black and opens the level menu.
//
// Steps (cStep): 1 box 1, input locked -> "btnNext1" -> 2 box 2, turn buttons shown -> first page
// turn -> 3 box 3, locked -> "btnNext3" -> 4 box 4, drag demonstration -> tree placed -> 5 box 5,
// the key can be tapped -> "pickKey" -> 6 box 6, turn buttons shown -> page turn -> 7 box 7, give
// demonstration -> "giveKey" -> 8 box 8 -> "btnNext8": fade, "LevelMenu".
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "game/core/LevelHandler.h"

namespace engine {
class UIText;
}

namespace game {

class level0Handler : public LevelHandler {
 public:
  // The instruction boxes and their texts.
  engine::ObjectRef Intro1, Intro2, Intro3, Intro4, Intro5, Intro6, Intro7, Intro8;
  engine::Ref<engine::UIText> txtIntro1, txtIntro2, txtIntro3, txtIntro4, txtIntro5, txtIntro6, txtIntro7, txtIntro8;
  // Captions of the "next" buttons; only 1, 3 and 8 have a button.
  engine::Ref<engine::UIText> txtNext1, txtNext2, txtNext3, txtNext4, txtNext5, txtNext6, txtNext7, txtNext8;
  // Pointing hands (pressing and dragging pose) and arrows of boxes 4 and 7.
  engine::ObjectRef hand4_1, hand4_2, arrowPush1;
  engine::ObjectRef hand7_1, hand7_2, arrowPush2;
  engine::ObjectRef tree1;      // the draggable tree
  engine::ObjectRef tree1fake;  // outline of where the tree goes, hidden once it is there
  engine::ObjectRef key;        // tappable once box 5 shows (its collider is off before)
  engine::ObjectRef askKey;     // the girl's bubble asking for the key
  engine::ObjectRef girlAwkard, girlbow;

  int cStep = 0;
  engine::Vec3 hand2StartPos{};
  engine::tween::Tween handMove1;
  bool isCollided = false;  // the tree is placed
  bool isGiven = false;     // the key is given
  int cIndex = 0;           // page last reported
  bool isCorrect = false;   // not used

  static constexpr int kBoxes = 8;

  void start() override;
  void pickKey();  // the key is in the item bar: box 6
  void giveKey();  // the key reached the girl: box 8
  void stepOver(engine::SceneObject* g);
  void beCollided(engine::SceneObject* g);
  void indexChanged(int cPos);

 private:
  engine::Routine waitaframe();
  engine::Routine showhand2();
  engine::Routine giveGirl();
  engine::SceneObject* box(int i) const;
  void showBox(int i, bool show);
  void stopDragDemo();
  void stopGiveDemo();
};

}  // namespace game
