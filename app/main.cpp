// little-wishes: the command line, the engine's systems, and the two loops (a window, or headless
// fixed frames for scripts and screenshots).
#include <SDL.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/play/play.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/services/services.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <sstream>

#include "web.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage = R"(Usage: little-wishes [options]

  --help                 list the options and exit
  --scene NAME           start at scene NAME instead of the splash
  --data DIR             keep preferences in DIR (default $XDG_DATA_HOME/little-wishes;
                         a script run uses a fresh temporary folder unless --data is given)
  --assets DIR           read the game's assets from DIR
  --headless             no window: fixed 1/60 s frames, silent audio
  --script FILE.play     play a script headless; exit 0 when every expectation held,
                         1 when one failed, 2 when the script is wrong
  --screenshot FILE.png  render one frame (or the frame after --after SECONDS) to FILE and exit
  --after SECONDS        with --screenshot: let the game run that long first
  --lang CODE            the device language (en, zh, zh-Hant, ja, ko, fr, ...)
  --seed N               seed the random source
  --windowed WxH         a window of W by H pixels (default 1280x720)
  --seconds S            in the window: quit after S seconds (the ordinary way, progress saved)
  --tour A,B,...         in the window: with --seconds, after the first scene's S seconds open
                         each of these scenes for S seconds in turn, then quit
  --timing               report on stderr when the first frame is shown, the memory of each
                         scene of a tour, and when quitting starts (for the benchmarks)

In the window: the mouse is the finger, Escape is the back key, F11 toggles full screen,
the arrow keys tilt the device and the space bar shakes it.
)";

struct Options {
  std::string scene;
  std::string data;
  std::string assets;
  bool headless = false;
  std::string script;
  std::string screenshot;
  double after = 0;
  std::string lang;
  std::optional<unsigned long long> seed;
  int width = 1280;
  int height = 720;
  double seconds = 0;  // 0: no limit
  std::vector<std::string> tour;
  bool timing = false;
};

bool parseNumber(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end == s.c_str() + s.size() && out >= 0 && out < 1e7;
}

// The build's own source tree, for the binary that runs from the folder it was built in; an
// installed copy (or one a package carries) reads its installed assets or none.
fs::path sourceAssets() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !fs::equivalent(exe.parent_path(), fs::path(LW_BUILD_DIR), ec)) return {};
  return fs::path(LW_SOURCE_ASSETS);
}

// Returns 0 to go on, or an exit code (0 after --help is signalled by `done`).
int parseOptions(int argc, char** argv, Options& o, bool& done) {
  done = false;
  auto bad = [](const std::string& m) {
    std::fprintf(stderr, "little-wishes: %s\n(try --help)\n", m.c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      done = true;
      return 0;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--timing") {
      o.timing = true;
    } else if (a == "--scene" || a == "--data" || a == "--assets" || a == "--script" || a == "--screenshot" ||
               a == "--lang" || a == "--after" || a == "--seed" || a == "--windowed" || a == "--seconds" ||
               a == "--tour") {
      if (!value(v) || v.empty()) return bad(a + " needs a value");
      if (a == "--scene") o.scene = v;
      else if (a == "--data") o.data = v;
      else if (a == "--assets") o.assets = v;
      else if (a == "--script") o.script = v;
      else if (a == "--screenshot") o.screenshot = v;
      else if (a == "--lang") o.lang = v;
      else if (a == "--seconds") {
        if (!parseNumber(v, o.seconds) || o.seconds <= 0) return bad("--seconds: '" + v + "' is not a number of seconds");
      } else if (a == "--tour") {
        o.tour.clear();
        std::size_t at = 0;
        while (at <= v.size()) {
          std::size_t comma = std::min(v.find(',', at), v.size());
          if (comma == at) return bad("--tour: an empty scene name in '" + v + "'");
          o.tour.push_back(v.substr(at, comma - at));
          at = comma + 1;
        }
      }
      else if (a == "--after") {
        if (!parseNumber(v, o.after)) return bad("--after: '" + v + "' is not a number of seconds");
      } else if (a == "--seed") {
        char* end = nullptr;
        errno = 0;
        unsigned long long s = std::strtoull(v.c_str(), &end, 10);
        if (end != v.c_str() + v.size() || !std::isdigit(static_cast<unsigned char>(v[0])))
          return bad("--seed: '" + v + "' is not a whole number");
        if (errno == ERANGE) return bad("--seed: '" + v + "' is larger than 18446744073709551615");
        o.seed = s;
      } else if (a == "--windowed") {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') || w < 64 ||
            h < 64 || w > 16384 || h > 16384)
          return bad("--windowed: '" + v + "' is not WIDTHxHEIGHT");
        o.width = w;
        o.height = h;
      }
    } else {
      return bad("unknown option '" + a + "'");
    }
  }
  if (!o.script.empty()) o.headless = true;
  if (o.after > 0 && o.screenshot.empty()) return bad("--after goes with --screenshot");
  if (!o.tour.empty() && o.seconds <= 0) return bad("--tour goes with --seconds");
  return 0;
}

const auto gStart = std::chrono::steady_clock::now();

#ifndef __EMSCRIPTEN__
// Mesa's software rasteriser (llvmpipe: what a machine without a GPU driver draws with) starts one
// thread per core. Our frames mostly redraw a small part of the screen: past four threads they cost
// more CPU in handing the work about than they save in time, and four still keep a whole-screen
// camera effect near the frame rate. Set before the GL driver is loaded (no other thread runs yet),
// never over the player's own setting; other drivers ignore it.
void capSoftwareRasteriserThreads() {
  if (std::getenv("LP_NUM_THREADS")) return;
  unsigned cores = std::thread::hardware_concurrency();
  unsigned threads = cores == 0 ? 4u : std::min(cores, 4u);
  setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 0);
}
#endif

double msSinceStart() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gStart).count();
}

// The resident and peak resident memory of the process, in MiB (0 where /proc cannot tell).
[[maybe_unused]] std::pair<double, double> residentMiB() {
  std::ifstream status("/proc/self/status");
  double rss = 0, peak = 0;
  for (std::string line; std::getline(status, line);) {
    auto kib = [&](const char* key) { return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0; };
    if (line.rfind("VmRSS:", 0) == 0) rss = kib("VmRSS:");
    else if (line.rfind("VmHWM:", 0) == 0) peak = kib("VmHWM:");
  }
  return {rss, peak};
}

volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

// Fixed frames for `after` seconds (at least one frame), then the picture, at the size of
// --windowed: the layout runs at that size from the first frame, and the picture is drawn at it.
int takeScreenshot(engine::World& world, const Options& opt) {
  engine::Window window;
  std::string error;
  if (!window.open(engine::WindowConfig::offscreen(opt.width, opt.height), &error)) {
    std::fprintf(stderr, "little-wishes: screenshot %s: cannot open a %dx%d window: %s\n", opt.screenshot.c_str(),
                 opt.width, opt.height, error.c_str());
    return 1;
  }
  engine::Renderer renderer(window);
  engine::Input::get().setScreenSize(window.size());
  int frames = std::max(1, static_cast<int>(std::lround(opt.after * 60.0)));
  for (int i = 0; i < frames && !gStop; ++i) world.frame(1.0f / 60.0f);
  if (!engine::saveScreenshot(world, opt.screenshot, &error)) {
    std::fprintf(stderr, "little-wishes: screenshot %s: %s\n", opt.screenshot.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

// The window loop, one step per frame: real frame times (capped at 0.1 s so a stall does not jump
// the game), no frames at all while the window has no focus (game time, routines and tweens stand
// still, audio is paused, nothing is redrawn). `step` is one pass; `pace` is the wait between two
// (a browser calls `step` once per frame and does its own waiting).
class WindowLoop {
 public:
  static constexpr double kFrame = 1.0 / 60.0;   // at most 60 frames a second, also without vsync
  static constexpr double kLookEvery = 0.5;      // how often a second start's request is looked for

  // For the benchmarks: frames run, pictures shown, the longest frame (seconds) since reset.
  long frames = 0, shown = 0;
  double longest = 0;
  std::function<void()> onFirstShown;

  WindowLoop(engine::World& world, engine::Input& input, engine::AudioSystem& audio, engine::Window& window,
             engine::Renderer& renderer, engine::DataFolderLock& lock)
      : world_(world), input_(input), audio_(audio), window_(window), renderer_(renderer), lock_(lock) {
    window_.onFocusChanged = [this](bool f) {
      if (f == focused_) return;
      focused_ = f;
      if (f) audio_.resumeAll();
      else {
        audio_.pauseAll();
        input_.reset();
      }
    };
    last_ = frameStart_ = lastLook_ = SDL_GetPerformanceCounter();
  }

  // Events, one frame of the world and its picture. False once the player closed the window.
  bool step() {
    frameStart_ = SDL_GetPerformanceCounter();
    // A second start on this data folder asks for this window.
    if (seconds(lastLook_, frameStart_) > kLookEvery) {
      lastLook_ = frameStart_;
      if (lock_.takeShowRequest()) {
        engine::logInfo("a second start on this data folder: bringing the window to the front");
        window_.raise();
      }
    }
    if (!window_.pumpEvents(input_)) return false;
    double dt = seconds(last_, frameStart_);
    last_ = frameStart_;
    if (!focused_) return true;
#ifdef __EMSCRIPTEN__
    if (web::pageHidden()) return true;
#endif
    frame(std::clamp(dt, 0.0, 0.1 + slept_));
    slept_ = 0;
#ifdef __EMSCRIPTEN__
    web::afterFrame();
#endif
    return true;
  }

  const bool& focused() const { return focused_; }

  // Waits before the next step: the rest of the frame while something moves; while the world is
  // still, until input or its next due thing (see World::nextWake).
  void pace() {
    if (!focused_) {
      waitForEvent(kLookEvery);
      return;
    }
    double spent = seconds(frameStart_, SDL_GetPerformanceCounter());
    double wake = world_.nextWake();
    if (wake <= 2 * kFrame) {
      if (spent < kFrame) SDL_Delay(static_cast<Uint32>((kFrame - spent) * 1000.0));
      return;
    }
    bool input = waitForEvent(std::min(wake, kLookEvery) - spent);
    // Events (a mouse moved over the window) wake it no more often than the frame rate.
    spent = seconds(frameStart_, SDL_GetPerformanceCounter());
    if (spent < kFrame) SDL_Delay(static_cast<Uint32>((kFrame - spent) * 1000.0));
    double idle = seconds(last_, SDL_GetPerformanceCounter());
    if (input && idle > 2 * kFrame) {
      // The world idles through the time slept first, in a frame of its own, so that the events
      // that woke it (a tap that kicks a ball) come in a frame of ordinary length.
      last_ = SDL_GetPerformanceCounter();
      frame(idle);
    } else {
      slept_ = idle;  // the next step's frame spans the whole sleep
    }
  }

 private:
  static double seconds(Uint64 from, Uint64 to) {
    return static_cast<double>(to - from) / static_cast<double>(SDL_GetPerformanceFrequency());
  }
  void frame(double dt) {
    Uint64 start = SDL_GetPerformanceCounter();
    world_.frame(static_cast<float>(dt));
    // A frame that would draw the picture already on screen is neither drawn nor swapped.
    if (renderer_.presented()) {
      renderer_.present();
      if (shown++ == 0 && onFirstShown) onFirstShown();
#ifdef __EMSCRIPTEN__
      web::onPresented(world_);
#endif
    }
    ++frames;
    longest = std::max(longest, seconds(start, SDL_GetPerformanceCounter()));
  }
  // The one place the loop sleeps: until an event arrives (left in the queue) or `timeout` seconds
  // pass. True when an event is waiting.
  static bool waitForEvent(double timeout) {
    int ms = static_cast<int>(std::ceil(std::max(0.0, timeout) * 1000.0));
    return SDL_WaitEventTimeout(nullptr, std::max(1, ms)) == 1;
  }

  engine::World& world_;
  engine::Input& input_;
  engine::AudioSystem& audio_;
  engine::Window& window_;
  engine::Renderer& renderer_;
  engine::DataFolderLock& lock_;
  bool focused_ = true;
  Uint64 last_ = 0, frameStart_ = 0, lastLook_ = 0;
  double slept_ = 0;  // seconds the loop slept since the last frame, with the world still
};

int runWindow(engine::World& world, engine::Input& input, engine::AudioSystem& audio, const Options& opt,
              engine::DataFolderLock& lock) {
  // The window, its renderer and its loop. In the browser they outlive this call (and main()):
  // the page calls their frames from then on until it is closed.
  struct WindowRun {
    engine::Window window;
    std::optional<engine::Renderer> renderer;
    std::optional<WindowLoop> loop;
  };
#ifdef __EMSCRIPTEN__
  WindowRun& run = *new WindowRun;
#else
  WindowRun run;
#endif
  engine::Window& window = run.window;
  engine::WindowConfig config;
  config.width = opt.width;
  config.height = opt.height;
  if (auto icon = engine::Assets::instance().resolve("icon/little-wishes.png")) config.icon = icon->string();
  std::string error;
  if (!window.open(config, &error)) {
    std::fprintf(stderr, "little-wishes: cannot open the window: %s\n", error.c_str());
    return 2;
  }
  engine::Renderer& renderer = run.renderer.emplace(window);
  world.addSystem(&renderer);
  renderer.onSceneLoaded();  // the first scene was loaded before the window: its pictures now
  WindowLoop& loop = run.loop.emplace(world, input, audio, window, renderer, lock);
  if (opt.timing)
    loop.onFirstShown = [] { std::fprintf(stderr, "timing: first frame shown %.1f ms after start\n", msSinceStart()); };
#ifdef __EMSCRIPTEN__
  // The browser calls one step a frame, at its display's rate, and does the waiting; this returns
  // at once.
  web::onWindowOpen(window, input, audio, loop.focused());
  emscripten_set_main_loop_arg(
      [](void* arg) {
        if (!static_cast<WindowLoop*>(arg)->step()) emscripten_cancel_main_loop();  // the game was quit
      },
      &loop, 0, 0);
#else
  auto sceneStart = std::chrono::steady_clock::now();
  std::size_t toured = 0;
  while (!gStop && loop.step()) {
    auto now = std::chrono::steady_clock::now();
    if (opt.seconds > 0 && std::chrono::duration<double>(now - sceneStart).count() >= opt.seconds) {
      if (opt.timing) {
        auto [rss, peak] = residentMiB();
        std::fprintf(stderr, "timing: scene %s resident %.1f MiB, peak %.1f MiB, longest frame %.1f ms\n",
                     world.sceneName().c_str(), rss, peak, loop.longest * 1000.0);
      }
      loop.longest = 0;
      if (toured == opt.tour.size()) break;
      world.loadScene(opt.tour[toured++]);
      sceneStart = now;
    }
    loop.pace();
  }
  if (opt.timing)
    std::fprintf(stderr, "timing: quitting %.1f ms after start, %ld frames, %ld pictures shown\n", msSinceStart(),
                 loop.frames, loop.shown);
  run.loop.reset();
  window.onFocusChanged = nullptr;
  world.removeSystem(&renderer);
#endif
  return 0;
}

}  // namespace

#ifdef __EMSCRIPTEN__
int gameMain(int argc, char** argv) {  // web.cpp has main(): the page's side
#else
int main(int argc, char** argv) {
#endif
  Options opt;
  bool done = false;
  if (int rc = parseOptions(argc, argv, opt, done); rc != 0 || done) return rc;
#ifndef __EMSCRIPTEN__
  if (!opt.headless) capSoftwareRasteriserThreads();
#endif

  // Assets: --assets, else $LW_ASSETS, else beside the binary (installed or built), else the source
  // tree of a binary still in its build folder; never whatever folder the game was started in.
  engine::Assets& assets = engine::Assets::instance();
  if (!opt.assets.empty()) assets.setRoot(fs::absolute(opt.assets));
  else assets.setRoot(engine::Assets::defaultRoot(sourceAssets()));
  if (assets.root().empty()) {
    std::string looked;
    for (auto& p : engine::Assets::searchedRoots(sourceAssets())) looked += "\n  " + p.string();
    std::fprintf(stderr, "little-wishes: no assets folder found; looked in:%s\n(use --assets DIR)\n", looked.c_str());
    return 2;
  }
  if (!fs::is_directory(assets.root())) {
    std::fprintf(stderr, "little-wishes: no assets folder at %s (use --assets DIR)\n", assets.root().c_str());
    return 2;
  }

  // The script is read before anything starts, so a malformed one fails fast.
  engine::play::Script script;
  if (!opt.script.empty()) {
    std::string error;
    if (!engine::play::parseFile(opt.script, script, error)) {
      std::cout << error << std::endl;
#ifdef __EMSCRIPTEN__
      web::setScriptOutput(error);
#endif
      return engine::play::kScriptError;
    }
  }

  if (!opt.lang.empty()) engine::setDeviceLanguage(opt.lang);

  // Preferences: a script run never touches the player's own. (The folder outlives the world.)
  std::optional<engine::TempDir> scratch;
  fs::path dataDir;
  if (!opt.data.empty()) dataDir = opt.data;
  else if (!opt.script.empty()) {
    scratch.emplace();
    if (scratch->path.empty()) {
      std::fprintf(stderr, "little-wishes: cannot make a temporary data folder\n");
      return 2;
    }
    dataDir = scratch->path;
  } else {
    dataDir = engine::defaultDataDir();
    if (dataDir.empty()) {
      std::fprintf(stderr, "little-wishes: no folder for the saved progress (set HOME or XDG_DATA_HOME, or use --data DIR)\n");
      return 2;
    }
  }

  // One game per data folder, held until the process ends.
#ifdef __EMSCRIPTEN__
  static engine::DataFolderLock lock;  // the page's frames use it after main() has returned
#else
  engine::DataFolderLock lock;
#endif
  std::string holder;
  switch (lock.acquire(dataDir, &holder)) {
    case engine::DataFolderLock::Result::Acquired: break;
    case engine::DataFolderLock::Result::HeldByAnother:
      std::fprintf(stderr, "little-wishes: Little Wishes is already running on the data folder %s (%s)%s\n",
                   dataDir.c_str(), holder.c_str(),
                   opt.headless || !engine::DataFolderLock::requestShow(dataDir) ? "" : "; its window is brought to the front");
      return 1;
    case engine::DataFolderLock::Result::Failed:
      engine::logWarn("data folder: cannot take the lock " + holder + "; another game on this folder would not be noticed");
      break;
  }

  auto ownRuntime = std::make_unique<engine::Runtime>(
      engine::RuntimeConfig{.dataDir = dataDir, .seed = opt.seed, .silent = opt.headless, .recordLinks = opt.headless});
  engine::Runtime& runtime = *ownRuntime;
  engine::World& world = runtime.world;
  // Only a play script reads the log of started clips; a long evening of play must not grow it.
  runtime.audio->setLogKept(!opt.script.empty());

  // A start that will open a window loads the GL driver on a worker meanwhile (made after the
  // runtime: its audio thread would otherwise wait for the driver's libraries to be mapped).
  // LW_GL_WARMUP=0 leaves the loading to the window, as on a driver that would mind it.
  std::optional<engine::GlDriverWarmup> driverWarmup;
  const char* warmup = std::getenv("LW_GL_WARMUP");
  if (!opt.headless && !(warmup && std::strcmp(warmup, "0") == 0)) driverWarmup.emplace();

  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);

  int rc = 0;
  if (!opt.script.empty()) {
    if (!opt.scene.empty() && !world.loadSceneNow(opt.scene)) {
      std::cout << opt.script << ": cannot load scene '" << opt.scene << "': " << world.lastSceneError() << std::endl;
      rc = engine::play::kScriptError;
    } else {
#ifdef __EMSCRIPTEN__
      std::ostringstream out;
      engine::play::Runner runner(world, out);
      rc = runner.run(script);
      std::cout << out.str() << std::flush;
      web::setScriptOutput(out.str());
#else
      engine::play::Runner runner(world, std::cout);
      rc = runner.run(script);
#endif
    }
  } else {
    std::string first = opt.scene.empty() ? "splash" : opt.scene;
    if (!world.loadSceneNow(first)) {
      std::fprintf(stderr, "little-wishes: cannot start scene '%s': %s%s\n", first.c_str(),
                   world.lastSceneError().c_str(), opt.scene.empty() ? " (pick one with --scene NAME)" : "");
      rc = 2;
    } else if (!opt.screenshot.empty()) {
      rc = takeScreenshot(world, opt);
    } else if (opt.headless) {
      while (!gStop && !engine::Window::quitWasRequested()) world.frame(1.0f / 60.0f);
    } else {
      rc = runWindow(world, runtime.input, *runtime.audio, opt, lock);
#ifdef __EMSCRIPTEN__
      // The game lives on in the page's frames.
      if (rc == 0) (void)ownRuntime.release();
#endif
    }
  }
#ifndef __EMSCRIPTEN__
  // The process ends with main: closing the audio device would only wait for its thread (the
  // progress is still saved as the runtime goes). (In the browser the game goes on after main.)
  runtime.audio->leaveDeviceAtExit();
#endif
  return rc;
}
