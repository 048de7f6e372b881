// LevelHandler: what every level handler shares. A level handler is a component on the level's
// root object "sceneContainer" (beside the page navigator); every tap, drop and trigger of the
// level arrives there as a named message, above all useItem(param).
//
// A handler registers with LW_LEVEL_HANDLER instead of LW_COMPONENT. Its block declares fields as
// usual and, with `t.on`, the useItem parameters it answers:
//
//   LW_LEVEL_HANDLER(level3Handler) {
//     t.field("bird", &level3Handler::bird);
//     t.on("touchTree", &level3Handler::touchTree);    // void touchTree()
//     t.on("feedGood", &level3Handler::feed);          // void feed(const std::string& param)
//     t.onEvenLocked("holdWindow_up", &level3Handler::letGo);  // answered while input is locked
//     t.otherwise(&level3Handler::anyOther);           // parameters made at run time (rare)
//   }
//
// The base's useItem is the one entry: it ignores every parameter while the input lock is set
// (except those declared with onEvenLocked), looks the parameter up exactly and case-sensitively,
// and ignores parameters nobody declared. A handler therefore neither overrides useItem nor checks
// the lock itself. `t.ignore("touchMe")` declares a parameter the scene sends on purpose and the
// level does not answer; `t.unused({"girlScare"})` declared object fields the level does not use,
// which the scene need not bind. The shared fields and messages below are inherited. The declared
// tables also feed the scene check (tests/game/test_scene_check.cpp).
//
// The shared sequences (slaps, the angry approach, caught, the heart, the closing sequences) live
// here with options for each level's variations; a level calls them instead of keeping a copy:
//
//   earlySlap(girlSearch.get(), girlSlap1.get(), girlSlap2.get(), {.lock = false, .stopLoop = true});
//   girlComeAngry(girlSearch.get(), girlrun.get(), girlBack.get(), girlBackAngry.get(),
//                 {.runTime = 0.4f, .hideRunOnTurn = false, .stop = Stop::Loop});
//   lockFor(tw::moveX(pillow, x, 0.4f));   // input locked until the move ends or is killed
//   startGameWin(1.0f, Stop::Loop);
//
// Poses of levels 1 to 4 are switched as whole objects (setActive); those of the later levels by
// their sprites (showHide), so a pose's "shadow" child follows either way.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"

namespace game {

class MainScript;

class LevelHandler : public engine::Component {
 public:
  // Cache of the page-turn buttons, filled from the page navigator on first use (showHideUI).
  engine::ObjectRef btnTurnLeft;
  engine::ObjectRef btnTurnRight;
  int n = 0;  // tick counter of the level's periodic sequence

  // What the closing sequences stop before they end the level.
  enum class Stop { All, Loop, None };
  // How a pose is switched: by its sprite (showHide, a "shadow" child follows) or as a whole
  // object (setActive, the early levels).
  enum class Show { Sprite, Active };

  // The variations of the shared sequences; the defaults are the usual form.
  struct EarlySlapOptions {
    float frameDelay = 0.04f;               // until the second frame; negative: one frame
    bool lock = true;                       // set the input lock (levels 1 and 2 leave it clear)
    engine::SceneObject* bubble = nullptr;  // the speech bubble that goes with the pose
    bool stopLoop = false;                  // stop "loop" at the tap
  };
  struct AngryApproachOptions {
    float runTime = 0.7f;       // the run across, unscaled seconds, linear
    bool hideRunOnTurn = true;  // the running pose is hidden again when she turns angry
    Stop stop = Stop::All;      // what the closing gameFailed stops
    bool keepPose = false;      // the current pose stays for the second before the run, which then
                                // sets off from where she stood: no gap, no jump
  };
  struct CaughtOptions {
    Stop stop = Stop::All;      // what the closing gameFailed stops
    Show show = Show::Sprite;   // how the poses are switched
    bool sound = true;          // play "angrydoubt"
  };

  // The entry of taps, releases and drops: the lock gate, then the declared parameter table.
  virtual void useItem(const std::string& param);

  // Makes g's sprite visible or not; a child named "shadow" follows.
  void showHide(engine::SceneObject* g, bool showOrHide);
  // Shows or hides both page-turn buttons; when showing, the navigator re-checks the arrows.
  void showHideUI(bool showHide);
  // Moves the camera to page `index` through the navigator on "sceneContainer". With keeplock false
  // the input lock is cleared when the camera arrives.
  void changeScenePos(int index, bool keeplock = false);
  // Takes g out of the picked items when it is there; refreshes the item bar in every case.
  void removeItem(engine::SceneObject* g);

  // The heart over the girl: the sprite of "heart" becomes visible, rises to world height 1 and
  // fades out, both over 2 s. When `placeAt` is given the heart is first put there.
  void showHeart();
  void showHeartAt(engine::Vec3 placeAt);

  // Closing sequences. gameWin: after `wait` seconds of game time stop the given routines, show the
  // heart and play "giveheart" (when `heart`), then win through the level controller.
  // gameFailed: after 1 s stop the given routines and fail through the level controller.
  void startGameWin(float wait = 1.0f, Stop stop = Stop::All, bool heart = true);
  void startGameFailed(Stop stop = Stop::All);

  // The slap of the later levels: lock, first frame (and "slap"), shake the root, then after 0.1 s
  // the second frame and gameFailed.
  void slap(engine::SceneObject* girlslap1, engine::SceneObject* girlslap2, bool playSound = true,
            Stop stop = Stop::All);
  // Caught: the back pose gives way to the angry one with its mark; "angrydoubt"; gameFailed.
  void caught(engine::SceneObject* girlBack, engine::SceneObject* girlangryback, engine::SceneObject* angrymark,
              Stop stop = Stop::All);

  // The early slap of levels 1 to 4: the current pose (and bubble, and "loop") goes, the first
  // frame shows with "slap"; after `frameDelay` seconds (negative: one frame) the second frame and
  // a shake of the root; after 0.5 s more the level fails.
  void earlySlap(engine::SceneObject* currentPose, engine::SceneObject* girlSlap1, engine::SceneObject* girlSlap2,
                 float frameDelay = 0.04f, engine::SceneObject* bubble = nullptr, bool stopLoop = false);
  // The angry approach of levels 1 and 2: after 1 s the running girl moves to the angry pose's x in
  // `runTime` (unscaled, linear), turns her back, and after 1 s more faces the player angrily.
  void girlComeAngry(engine::SceneObject* currentPose, engine::SceneObject* girlRun, engine::SceneObject* girlBack,
                     engine::SceneObject* girlBackAngry, float runTime = 0.7f, bool hideRunOnTurn = true);

  // The early slap with its variations (see EarlySlapOptions).
  void earlySlap(engine::SceneObject* currentPose, engine::SceneObject* girlSlap1, engine::SceneObject* girlSlap2,
                 const EarlySlapOptions& options);
  // The angry approach with its variations (see AngryApproachOptions).
  void girlComeAngry(engine::SceneObject* currentPose, engine::SceneObject* girlRun, engine::SceneObject* girlBack,
                     engine::SceneObject* girlBackAngry, const AngryApproachOptions& options);
  // Caught with its variations; `angrymark` may be null.
  void caught(engine::SceneObject* girlBack, engine::SceneObject* girlangryback, engine::SceneObject* angrymark,
              const CaughtOptions& options);

  // Sets the input lock for the length of tween `t`: the lock is cleared when it completes or is
  // killed (not when the level has ended meanwhile, nor once this handler is gone). It takes the
  // tween's onEnd; onComplete stays free. Returns `t`.
  engine::tween::Tween lockFor(engine::tween::Tween t);

  // The wait of a routine that moves something a little each frame of play: the next frame, but
  // while the game is paused (time scale 0, nothing of it would move) the first frame after the
  // pause ends, so the paused level asks the window loop for no frames.
  //   while (timer <= jumpTime) { ...; timer += world().time().deltaTime; co_await nextPlayFrame(); }
  static engine::WaitAwaiter nextPlayFrame();

  // Levels 5 to 20 bind their object fields by name when the scene starts.
  int bindByName();

  // The shake of the handler's root used by slaps: 0.5 s, strength 0.3, vibrato 10, randomness 90;
  // the main camera looks 8 % closer meanwhile, so the room's edges stay out of view.
  void shakeRoot();

  static bool locked();
  // The global input lock (GameData.islock).
  static void lockInput(bool lock = true);
  // Activates or deactivates a scene object; null is ignored.
  static void setActive(engine::SceneObject* o, bool active);
  static void setActive(const engine::ObjectRef& o, bool active) { setActive(o.get(), active); }
  // Shows or hides a pose the given way.
  void setShown(engine::SceneObject* g, bool show, Show how);
  // A sound effect by name, through the game manager (tools/check-assets checks the names).
  static void playSound(const std::string& name);
  // The level controller of the running level; null outside a level.
  static MainScript* controller();

 protected:
  void stopFor(Stop stop);

 private:
  engine::tween::Tween shakeZoom_;  // the camera's closer look during a slap's shake
  float shakeBaseSize_ = 5.0f;
  engine::Routine gameWinRoutine(float wait, Stop stop, bool heart);
  engine::Routine gameFailedRoutine(Stop stop);
  engine::Routine slapRoutine(engine::ObjectRef s1, engine::ObjectRef s2, Stop stop);
  engine::Routine girlslapRoutine(engine::ObjectRef s1, engine::ObjectRef s2, float frameDelay);
  engine::Routine waitFailedRoutine();
  engine::Routine girlBlurComeRoutine(engine::ObjectRef pose, engine::ObjectRef run, engine::ObjectRef back, engine::ObjectRef angry,
                                      AngryApproachOptions options);
  engine::Routine girlTurnBackRoutine(engine::ObjectRef run, engine::ObjectRef back, engine::ObjectRef angry,
                                      AngryApproachOptions options);
};

// The useItem parameters of one handler type, as its registration declared them.
struct LevelParams {
  struct Entry {
    std::function<void(LevelHandler&, const std::string&)> call;
    bool evenLocked = false;
  };
  std::map<std::string, Entry, std::less<>> entries;
  std::set<std::string, std::less<>> ignored;  // sent by the scene on purpose, not answered
  std::set<std::string, std::less<>> unused;   // object fields the scene may leave unbound
  std::function<void(LevelHandler&, const std::string&)> otherwise;

  // Every registered handler's table, by component type name ("level3Handler").
  static std::map<std::string, const LevelParams*, std::less<>>& byName();
  static const LevelParams* find(std::type_index type);
  static LevelParams& add(std::string name, std::type_index type);
};

template <class C>
class LevelTypeBuilder : public engine::TypeBuilder<C> {
 public:
  LevelTypeBuilder(engine::ComponentType& t, LevelParams& p) : engine::TypeBuilder<C>(t), params_(p) {
    this->template base<LevelHandler>();
  }

  template <class Owner>
    requires std::is_base_of_v<Owner, C>
  LevelTypeBuilder& on(std::string param, void (Owner::*fn)()) {
    params_.entries[std::move(param)] = {[fn](LevelHandler& h, const std::string&) { (static_cast<C&>(h).*fn)(); }};
    return *this;
  }
  template <class Owner>
    requires std::is_base_of_v<Owner, C>
  LevelTypeBuilder& on(std::string param, void (Owner::*fn)(const std::string&)) {
    params_.entries[std::move(param)] = {[fn](LevelHandler& h, const std::string& p) { (static_cast<C&>(h).*fn)(p); }};
    return *this;
  }
  // Same, but answered while the input lock is set: only where the level's rules say so.
  template <class F>
  LevelTypeBuilder& onEvenLocked(std::string param, F fn) {
    on(param, fn);
    params_.entries[param].evenLocked = true;
    return *this;
  }
  // A parameter the scene sends that this level deliberately does not answer (the scene check
  // then accepts it).
  LevelTypeBuilder& ignore(std::string param) {
    params_.ignored.insert(std::move(param));
    return *this;
  }
  // Declared object fields the level does not use (declared for the shared naming of the levels):
  // the scene check does not ask the scene to bind them. t.unused({"girlScare", "table"});
  LevelTypeBuilder& unused(std::initializer_list<const char*> fields) {
    for (const char* f : fields) params_.unused.insert(f);
    return *this;
  }
  // Parameters the table does not name (made at run time), still behind the lock gate.
  template <class Owner>
    requires std::is_base_of_v<Owner, C>
  LevelTypeBuilder& otherwise(void (Owner::*fn)(const std::string&)) {
    params_.otherwise = [fn](LevelHandler& h, const std::string& p) { (static_cast<C&>(h).*fn)(p); };
    return *this;
  }

 private:
  LevelParams& params_;
};

template <class C>
bool registerLevelHandler(std::string name, void (*declare)(LevelTypeBuilder<C>&)) {
  static_assert(std::is_base_of_v<LevelHandler, C>);
  auto& t = engine::ComponentRegistry::instance().add(
      name, std::type_index(typeid(C)), [] { return std::static_pointer_cast<engine::Component>(std::make_shared<C>()); });
  auto& p = LevelParams::add(name, std::type_index(typeid(C)));
  LevelTypeBuilder<C> b(t, p);
  declare(b);
  return true;
}

}  // namespace game

// Registers level handler `C`: a component derived from LevelHandler whose block declares its
// fields and, with t.on, its useItem parameters.
#define LW_LEVEL_HANDLER(C)                                                                     \
  static void LW_CONCAT(lwDeclareLevel_, C)(::game::LevelTypeBuilder<C> & t);                   \
  [[maybe_unused]] static const bool LW_CONCAT(lwRegisteredLevel_, C) =                         \
      ::game::registerLevelHandler<C>(#C, &LW_CONCAT(lwDeclareLevel_, C));                      \
  static void LW_CONCAT(lwDeclareLevel_, C)([[maybe_unused]] ::game::LevelTypeBuilder<C> & t)
