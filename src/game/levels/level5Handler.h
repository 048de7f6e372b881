// level5Handler: "level5", the kitchen. The calendar on the wall is the recipe: each of its four
// pages shows a date on a coloured background, and the four colours, drawn at random from seven
// when the scene starts, name the four ingredients (cola, carrot, aubergine, banana, chilli,
// tomato, wine) that must go into the pot. The player drops ingredients into the pot, some of
// them from the fridge, then lights the stove; four seconds later the girl tastes. Exactly the
// four right ones win; four with a wrong one make her ill; any other number boils over. Touching
// the girl earns a slap. Nothing is judged before the stove is lit.
//
// The girl's poses all stay active and are switched with showHide (sprite and "shadow").
#pragma once

#include <array>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level5Handler : public LevelHandler {
 public:
  // Bound by name at start.
  engine::ObjectRef girlstand, girlcook, girlpraise, girlpuke, girlbacktouch, girlangryback, angrymark;
  engine::ObjectRef girlslap1, girlslap2;
  engine::ObjectRef switcher;  // the stove knob; turned to -90 degrees when lit
  engine::ObjectRef fire;
  engine::ObjectRef cookBubble1, cookBubble2, cookBubble3;
  engine::ObjectRef cookover;  // animation controller with the trigger "cookover"
  engine::ObjectRef fridge, fridgeOpen;
  // Declared for the shared naming of the levels; this level does not use them.
  engine::ObjectRef girlNormal, girlSearch, girlBack, girlScare, girlHappy, girlUnHappy, table;
  bool fridgeIsOpen = false;

  // The seven ingredient colours; entry k - 1 is the colour of ingredient k.
  static const std::array<engine::Color, 7> allColor;
  // The recipe: page i of the calendar asks for ingredient bgColorIndex[i] (1 to 7, all distinct).
  std::array<int, 4> bgColorIndex{};
  std::array<engine::Color, 4> numBgColor{};
  std::array<bool, 4> correct{};
  int nDroped = 0;  // ingredients in the pot
  int cDate = 0;    // the calendar page shown
  float jumpTime = 0, jumpHeight = 0;

  // The calendar, found by name at start.
  std::vector<engine::ObjectRef> dayData;  // "calendar/date0".."date3"
  std::vector<engine::ObjectRef> riliNum;  // "calendar/rilibg2/month0".."month3"
  engine::ObjectRef numBgSp;               // "calendar/rilibg2", coloured like the page shown

  // The drop param of ingredient k ("dropCola" is 1 ... "dropWine" is 7); 0 for any other.
  static int ingredientOf(const std::string& param);

  void start() override;

  // One ingredient into the pot.
  void dropFood(int foodIndex);

  // The useItem parameters (behind the input-lock gate of the base).
  void onDrop(const std::string& param);  // "dropCola" ... "dropWine"
  void openFridges();
  void closeFridge();
  void touchRiLi();  // the next calendar page
  void openFire();   // the stove is lit: the cooking, judged at once, served 4 s later
  void touchMe();

 private:
  enum class Outcome { Praise, Ill, BoiledOver };

  void drawRecipe();
  void findCalendar();
  void showPage(int page);

  Outcome judge() const;
  engine::Routine cooking(Outcome outcome);
  engine::Routine jump();
};

}  // namespace game
