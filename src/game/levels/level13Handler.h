// level13Handler: "level13", things back on their seats. The girl's toys stand in the cubbies of
// her wall shelf, laid out at random when the level starts. The player studies the layout and taps
// the start button: the room shakes and every toy falls to the floor. The player picks them up and
// drops each one into a cubby; toys fill a cubby from the left in the order they are put there.
// When the last one is in, the girl walks over and looks: every toy in its own cubby at its own
// place wins; anything else makes her angry and the level is lost. Touching her earns a slap.
//
// Every layout can be put back: the packing only lays a toy where the toys after it still fit, so
// each toy has a recorded place. A player who has filled the cubbies so that a toy no longer fits
// anywhere cannot finish the row; the girl comes to look at once (and finds it wrong) instead of
// leaving the player with a toy that has nowhere to go.
//
// Each toy, once laid on a cubby, is that cubby's child in the scene, in left-to-right order.
//
// One ending only: after a slap the girl neither walks nor inspects, and after her verdict the
// level is settled.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "game/core/LevelHandler.h"
#include "game/interaction/Behaviours.h"

namespace game {

class level13Handler : public LevelHandler {
 public:
  engine::ObjectRef girlwalk, girlback, girlangryback, girlstandhappy, girlslap1, girlslap2, angrymark;
  engine::ObjectRef dropPos;       // its height is the floor line the toys fall to
  engine::ObjectRef girlFinalPos;  // its x is where her walk ends; the anchor of the angry mark
  engine::ObjectRef touchStart;    // the start button
  // Declared for the shared pose names; this level does not use them.
  engine::ObjectRef girlNormal, girlbacktouch, girlUnHappy, girlstand;
  int radarParts = 0;

  int nPut = 0;             // toys placed by the player
  bool started = false;     // the start button was tapped
  bool inspecting = false;  // she is on her way, or looking
  bool ended = false;       // the slap, or her verdict

  // One seat unit along x, world units: the width of a toy that takes one unit (set by the scene
  // to match its art).
  float seatUnit = 0.37f;

  void start() override;

  void touchMe();
  void touchStartTapped();
  // A toy dropped from the item bar onto a cubby: "items_" + toy index + "_" + cubby index.
  void dropped(const std::string& param);

  void initGame();
  void checkCorrect();

  const std::vector<engine::Ref<Level13Items>>& things() const { return items; }
  const std::vector<engine::Ref<PositionInfo>>& cubbies() const { return seats; }

 private:
  engine::Routine waitaframe();
  engine::Routine inspectLater();
  engine::Routine slapLater();
  // Lays `item` on `seat` at its next free unit and makes it the seat's last child.
  void place(Level13Items& item, PositionInfo& seat);
  // Draws the starting layout: every toy gets a seat, each in turn at random among the seats
  // where it and all the toys after it can still be laid.
  void packStart();
  bool fitsAfter(std::size_t from, std::vector<int>& freeUnits) const;
  void comeAndLook();
  void walkEnded();
  void inspect();

  std::vector<engine::Ref<Level13Items>> items;
  std::vector<engine::Ref<PositionInfo>> seats;
  engine::tween::Tween walk_;
};

}  // namespace game
