// The headless driver and the hooks the game gives it.
//
// A `.play` script drives the real game one command a line (see the README of tests/play for
// the whole language): `scene level1`, `tap btnStart`, `wait 2`, `drag key door`, `expect won`.
// The app runs it with `little-wishes --headless --script FILE.play`: fixed frames of 1/60 s,
// the real event system, physics, routines and tweens, no window. Every failed expectation prints
// `FILE:LINE: expected ..., got ...`; the run exits with
//   0  every expectation held,
//   1  an expectation failed (the run goes on to the end, so one run reports every failure),
//   2  the script itself is wrong (unknown command, bad argument, unknown object): it stops there.
//
// Hooks. The driver knows nothing of the game; the game tells it what it needs, from static
// initialisers or a startup hook, in one line each:
//
//   engine::play::registerCondition("won", [] { return GameData::getInstance().isWin; });
//   engine::play::registerValue("stars", [] { return double(lastStars); });
//   engine::play::setItemSlotFinder([](engine::SceneObject* item) { return slotHolding(item); });
//
// Conditions the scripts use: "won", "failed", "locked" (the global input lock); "playing" is
// "neither won nor failed" unless registered itself. Values: "stars", "score".
//
// Startup hooks run once, after every engine system is installed and before the first scene
// loads, in the order they were added:
//
//   static const bool registered = engine::addStartupHook([](engine::World& w) { ... });
//
// Device language: `deviceLanguage()` is what the game reads to pick its language. It is the
// override set by `--lang` or a script's `lang` command, else the desktop locale (LC_ALL, then
// LC_MESSAGES, then LANG) as a short code: "en", "fr", "ja", "ko", "zh", "zh-Hant" (zh_TW, zh_HK,
// zh_MO and any Hant script), ...; "en" when none is set or it is "C"/"POSIX".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace engine {

// ---- the running game ------------------------------------------------------------------------

// A folder under the system's temporary folder, removed with everything in it when the object
// goes. Script runs keep their preferences in one.
struct TempDir {
  std::filesystem::path path;  // empty when it could not be made
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

struct RuntimeConfig {
  std::filesystem::path dataDir;       // the preferences' folder
  std::optional<std::uint64_t> seed;   // of the world's random source
  bool silent = false;                 // no audio device (headless runs)
  bool recordLinks = false;            // outside links are recorded, not opened
};

// The game without its window: a current World with the preferences, input, the event system,
// physics, tweens and audio installed; the scene loader with the main menu's second name and the
// scenes to fall back to when one cannot be opened; the configured links; and the game's startup
// hooks, run last. The app and the tests that play the game headless both start it this way.
// Destroying it unloads the scene while every system is still there, then saves the preferences.
class Runtime {
 public:
  explicit Runtime(const RuntimeConfig& config);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  World world;
  Input input;
  EventSystem events{&world};
  std::unique_ptr<Physics2D> physics;
  std::unique_ptr<TweenSystem> tweens;
  std::unique_ptr<AudioSystem> audio;
  SceneLoader loader{Assets::instance()};
};

using StartupHook = std::function<void(World&)>;
// Adds a hook; returns true so that it can initialise a static.
bool addStartupHook(StartupHook hook);
void runStartupHooks(World& world);

std::string deviceLanguage();
void setDeviceLanguage(std::string code);  // empty: back to the desktop locale
// "ja_JP.UTF-8" -> "ja", "zh_TW" -> "zh-Hant", "zh_CN.UTF-8" -> "zh", "" / "C" / "POSIX" -> "en".
std::string languageFromLocale(std::string_view locale);

namespace play {

// ---- hooks the game registers ----------------------------------------------------------------

void registerCondition(std::string name, std::function<bool()> fn);
void registerValue(std::string name, std::function<double()> fn);
// Given a picked item object, the item-bar slot that shows it (what the player drags), or null
// when the item is not in the bar. Every finder set is kept: the latest is asked first, and the one
// before when it finds nothing (a test build knows both the game's item bar and a test scene's).
using ItemSlotFinder = std::function<SceneObject*(SceneObject* item)>;
void setItemSlotFinder(ItemSlotFinder finder);

std::optional<bool> condition(std::string_view name);  // nullopt when not registered
std::optional<double> value(std::string_view name);

// ---- scripts ---------------------------------------------------------------------------------

struct Command {
  int line = 0;
  std::string verb;                   // "tap", "expect", "if", ...
  std::vector<std::string> args;      // words after the verb; quotes removed from quoted words
  std::vector<bool> quoted;           // per arg: it was written in double quotes
  std::shared_ptr<Command> then;      // for "if": the command; args hold the condition
  std::string file;                   // the included script it comes from; empty: the script itself
  std::optional<double> maxSeconds;   // for "waitfor": the limit after "max" (taken off args)
};

struct Script {
  std::string file;
  std::vector<Command> commands;
};

// Reads a script. On the first malformed line returns false with `error` = "FILE:LINE: message".
// Checks everything that can be checked without the game: the verbs, the number and form of the
// arguments, the expect forms; object names are checked when the command runs. A line
// `include FILE` reads FILE (relative to the including script's folder) in its place: its commands
// keep their own file and line for messages; a cycle or more than 8 nested files is an error.
bool parse(std::string_view text, const std::string& fileName, Script& out, std::string& error);
bool parseFile(const std::string& path, Script& out, std::string& error);

// Splits one line into words: blanks separate, "double quotes" keep blanks (with \" \\ \n \t), a
// word starting with '#' outside quotes starts a comment, unless it is a colour (#rrggbb or
// #rrggbbaa). False on an unclosed quote.
bool splitWords(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted);

// "#rrggbb" or "#rrggbbaa" (alpha 1 when not given). `out` may be null to only check the form.
bool parseColor(std::string_view text, Color* out);

enum ExitCode { kPassed = 0, kFailed = 1, kScriptError = 2 };

// How long `waitfor` waits when no "max SECONDS" is given.
constexpr double kDefaultWaitforSeconds = 10;

// Runs scripts against a world whose systems are installed (input, physics, tweens, ui,
// renderer, audio, prefs). Failure lines go to `out`.
class Runner {
 public:
  Runner(World& world, std::ostream& out);

  // Runs every command; returns the exit code. An [error] line in the game's log during the run
  // is a failed expectation (reported at the command that caused it) unless an `allow error TEXT`
  // that ran before names part of it.
  int run(const Script& script);
  // Runs one command (for tests). Returns false when the script is wrong (error printed).
  bool runCommand(const Command& c);
  bool failed() const { return failed_; }

  // Finds an object for a script: the first object of that name anywhere (active before
  // inactive); "A/B/C" walks children by name, "#N" is the child with sibling index N.
  static SceneObject* findObject(World& world, std::string_view path);
  // The screen point (pixels, origin bottom-left) the pointer goes to for `obj`: the centre of its
  // 2D collider, else of its UI rectangle, else its position through the main camera.
  Vec2 screenPoint(SceneObject& obj) const;

  void frames(int n);

 private:
  bool scriptError(const Command& c, const std::string& message);
  void expectation(const Command& c, const std::string& expected, const std::string& got);
  // Evaluates an expect condition; `got` describes what was found.
  bool evaluate(const Command& c, const std::vector<std::string>& args, const std::vector<bool>& quoted,
                std::size_t first, std::string& expected, std::string& got, bool& scriptWrong);
  SceneObject* object(const Command& c, const std::string& name);
  bool runPlatformCommand(const Command& c);  // pointer, sensors, keys, screenshots
  std::optional<std::string> textOf(SceneObject& obj) const;
  // Drawn: active in the hierarchy, its sprite renderer or UI graphic drawn, alpha above 0.5.
  // `why` says what hides it.
  bool isVisible(SceneObject& obj, std::string& why) const;
  Vec2 referenceToScreen(Vec2 ref) const;  // 1280x720 reference pixels, top-left origin
  Vec2 screenSize() const;
  void pointerPath(Vec2 from, Vec2 to, int steps);
  // Press at the first point, `steps` frames of moves along each leg, release at the last.
  void pointerStroke(const std::vector<Vec2>& points, int steps);
  bool waitfor(const Command& c);
  std::string where(const Command& c) const;  // "FILE:LINE: "
  // The tint of its sprite renderer, UI graphic or other coloured component.
  std::optional<Color> colorOf(SceneObject& obj) const;
  void checkLog(const Command& c);
  void checkLogLines();

  World& world_;
  std::ostream& out_;
  std::string file_;
  bool failed_ = false;
  std::size_t soundCursor_ = 0;
  // While `waitfor` polls, script errors are held here instead of printed.
  bool holdErrors_ = false;
  std::string heldError_;
  bool missingObject_ = false;  // the held error is an object not found
  LogCapture* log_ = nullptr;   // during run()
  std::size_t logSeen_ = 0;
  std::vector<std::string> allowedErrors_;
  std::size_t loggedSeen_ = 0;
  std::vector<std::string> logged_;  // "[warn] ..." and "[error] ..." lines of this run
};

}  // namespace play
}  // namespace engine
