// level9Handler: "level9", the broken light bulb. Two pages: the hall with the street window, the
// closet and the front door (page 0), and the sitting room where the girl waits under the dead lamp
// (page 1). The repairman waits behind the front door and must not be let in to fix the lamp
// himself. The way: take the hair off the portrait and give it to the bald man who passes the
// window 15 s after the start; he pays with a coin; with the coin, open the door and pay the
// repairman for a new bulb; take the broken bulb out of the lamp and screw the new one in. Opening
// the door without the coin lets him in and the girl falls for him; screwing in the spare broken
// bulb from the closet makes it flicker and burst. The little girl who passes at 8 s only stops to
// look at the hair, and if the man has not set off yet he then never comes. Touching the girl
// earns a slap.
//
// People's poses and most props are switched with showHide (sprite and "shadow").
#pragma once

#include <string>

#include "engine/core/math.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "game/core/LevelHandler.h"

namespace game {

class level9Handler : public LevelHandler {
 public:
  // Bound by name at start (the objects that start inactive are also set in the scene).
  engine::ObjectRef girlback, girlbacktouch, girlstandhappy, girlangryback, angrymark, girlslap1, girlslap2;
  engine::ObjectRef portrait, portraitbuld;
  engine::ObjectRef loliContainer, loliside, loliface;
  engine::ObjectRef manContainer, mansidebuld, manFace, mangive, manside;
  engine::ObjectRef coin;
  engine::ObjectRef dooropen;
  engine::ObjectRef workerStand, workergive1, workergive2, workersideIdle, workfix, workershy;
  engine::ObjectRef newgoodbulb, brokenBulb, bulbbroken, bulbBad, bulbfixedon, buldgood;
  engine::ObjectRef crisp;    // the shards of the burst bulb, with 2D rigid bodies
  engine::ObjectRef closet1;  // the open closet; its x - 1 is where the passers-by leave the street
  // Declared for the shared naming of the levels; this level does not use them.
  engine::ObjectRef girlNormal, girlHappy, girlUnHappy, girlstand, girlwalk, heart, heart2, maskphoto,
      manfacebuld, floor;
  float power = 10, Force = 0;
  engine::Vec3 explosionPosition{};

  float radius = 5;  // reach of the burst
  bool bulbOccupied = true;
  bool gotCoin = false;
  bool doorOpened = false;
  int nBlink = 0;

  void start() override;

  void loliWalkAnim();
  void manWalkAnim();
  // Every body within `radius` of g is pushed in a random direction from g's position.
  void explode(engine::SceneObject* g);

  // The useItem parameters (behind the input-lock gate of the base).
  void getHair();
  void giveLoliHair();
  void giveManHair();
  void openDoor();
  void giveMoney();
  void openCloset();
  void getBrokenBulb();
  void setBrokenBulb();
  void setBadBulb();
  void setGoodBulb();
  void touchMe();

 private:
  engine::tween::Tween loliWalk, loliUpDown, manWalk, manUpDown1, manUpDown2;
  float loliBobY = 0, manBobY1 = 0, manBobY2 = 0;  // local heights of the walking poses at rest

  engine::tween::Tween walk(engine::SceneObject* container, std::function<void()> arrived);
  engine::tween::Tween bob(engine::SceneObject* pose, float restY);
  void stopLoli();
  void stopMan();
  void lightsOn();

  engine::Routine loliPassby();
  engine::Routine manPassby();
  engine::Routine loliLooks();
  engine::Routine coinExchange();
  engine::Routine bulbExchange();
  engine::Routine workerComesIn();
  engine::Routine lightUp();
  engine::Routine blinkLater();
  engine::Routine blink();
  engine::Routine gameWinSeq();
};

}  // namespace game
