// level4Handler: "level4", the television, the plug and the remote. The girl wants to watch her
// programme, but the set is broken. A vase hides its plug and the sofa hides a screwdriver: move
// the vase, pull the plug, push the sofa aside, take the screwdriver and repair the set while it
// is unplugged, plug it in again, and only then hand her the remote. Repairing a live set gives
// her a fright from the shock; giving her the remote too early, or zapping the set yourself,
// leaves her disappointed; touching her earns a slap. Each of those loses the level.
#pragma once

#include "engine/scene/scene.h"
#include "game/core/LevelHandler.h"

namespace game {

class level4Handler : public LevelHandler {
 public:
  engine::ObjectRef plugin;   // the plug in the socket (shown at start)
  engine::ObjectRef plugout;  // the plug pulled out
  engine::ObjectRef girlStand, girlRemote, girlHappy, girlUnhappy, girlScare;
  engine::ObjectRef girlSlap1, girlSlap2;
  engine::ObjectRef TVsnow;       // static on the screen
  engine::ObjectRef TVyouka;      // her programme (the win)
  engine::ObjectRef TVfbi;        // the other channel, when she is not the one who zaps
  engine::ObjectRef toolusing;    // the screwdriver at work; rocks while the repair runs
  engine::ObjectRef toolEletric;  // sparks on the screwdriver while a live set is repaired
  engine::ObjectRef bigElectric;  // the flash of the shock
  engine::ObjectRef sofa;         // slides 2 units right to uncover the screwdriver
  engine::ObjectRef tool;         // the screwdriver behind the sofa; its box collider is off until then
  engine::ObjectRef remote, girlBack;  // declared; the level does not use them
  bool girlTouched = false;            // declared; not used

  bool vaseIsMoved = false;  // the vase has slid aside: the plug can be reached
  bool plugIsSet = true;     // the set is plugged in
  bool TvIsFixed = false;
  bool sofaMoved = false;

  void start() override;

  void touchVase();
  void pullPlug();   // "plugin": the plug in the socket was tapped
  void pushPlug();   // "plugout": the loose plug was tapped
  void touchSofa();
  void useTool();
  void giveGirlRemote();
  void remoteOnTv();
  void touchGirl();

 private:
  engine::ObjectRef vase;  // found by name at start

  void repairDone();
  engine::Routine girlTVYouga();
  engine::Routine girlTVBad();
  engine::Routine girlTVNoSig();
  engine::Routine waitUnhappy();
  engine::Routine girlScared();
  engine::Routine gameWinSeq();
};

}  // namespace game
