// level18Handler: "level18", the fire. The girl plays with matches by the fireplace; a second in,
// the fire flares up, throws her back and sets a row of eight small fires on the rug, lit in one
// of four patterns. The player first tells her to get out (a tap on her); only then may the
// extinguisher in the kitchen be taken. A spray puts a fire out and flips its two neighbours (a
// one-row lights-out): all out within six sprays and the girl comes back relieved, the level is
// won. A seventh spray, touching a fire, or taking the extinguisher while she is still in the room
// set the room ablaze and the level is lost. There is no slap.
//
// The fire glow on the camera follows the flames: it is off while the fire burns in the fireplace
// only, grows with the number of small fires lit, is gone once they are all out, and is full when
// the room goes up. One ending only: once the level is won or lost no later step clears the input
// lock, and nothing can win a level that has already been lost.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level18Handler : public LevelHandler {
 public:
  engine::ObjectRef girlplayfire, girlfallback, girlrun, girlback, girlrelease;
  engine::ObjectRef fireBig;
  engine::ObjectRef fires_;  // parent of the eight small fires, in row order
  engine::ObjectRef Extinguisher;
  engine::ObjectRef smoke;  // the spray's puff; its animator has the trigger "smoke"
  engine::ObjectRef angrymark;

  std::vector<engine::ObjectRef> fires;
  int checkTime = 0;         // sprays so far
  bool girlEscaped = false;  // the girl has run out of the room
  float tAlpha = 0;          // the strength of the fire glow on the camera
  bool flared = false;       // the small fires are lit
  bool ablaze = false;       // the room went up: the level is lost
  bool ended = false;        // won or lost: the input lock stays set

  // The four starting patterns of the small fires, row r: fire i lit when 1.
  static constexpr int kPatterns = 4;
  static constexpr int kFires = 8;
  static const int puzzles[kPatterns][kFires];
  static constexpr int kMaxSprays = 6;

  void start() override;
  void update() override;
  double nextWake() const override;  // while the glow eases towards the flames' (game time)

  // The extinguisher dropped on fire i ("fireIndex_" + i).
  void spray(const std::string& param);
  void tellLeave();
  void touchFire();
  void pickDis();
  // Counts a spray and decides the level.
  void checkWin();

  // What the glow heads for now: 0 calm or all out, more with every lit fire, 1 ablaze.
  float glowTarget() const;
  int litFires() const;

 private:
  engine::Routine waitaframe();
  engine::Routine dangerFire();
  engine::Routine sprayDone(int index);
  void girlComesBack();
  engine::Routine relief();
  engine::Routine gameWinNoSound();
  void goAblaze();
  void setColliders(bool on);
};

}  // namespace game
