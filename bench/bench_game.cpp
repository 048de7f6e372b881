// The real game drawn off screen (1280×720, Mesa llvmpipe where there is no GPU), through the same
// loop as the window: a frame of the world, a swap when the renderer presented a new picture.
//   BM_Level1Frame     level 1 in play (the girl and the props animate)
//   BM_Level1Paused    level 1 behind the pause panel
//   BM_MainMenuIdle    the main menu, standing after its opening animations
//   BM_SceneLoad/cold  from the level menu to a scene's first whole picture, nothing of it made
//                      before (texts, sprite sizes read, pictures rasterised; the disk cache empty)
//   BM_SceneLoad/warm  the same after the scene was visited once: its pictures on disk, none in
//                      memory
//                      (the first whole picture: what is in view; "allMadeMs" is the time until
//                      the pictures of sprites out of view are there too)
//   BM_SceneRestart    a scene opened again over itself (the restart button)
//   BM_HitTestLevel1   one UI hit test in level 1
// "processCpuMs" counts every thread of the process, per frame of the loop; "coreAt60fps" is that
// as a share of one core at 60 frames a second; "shownShare" is the share of frames that showed a
// new picture and "cpuPerShownMs" the process CPU per picture shown. The time column of the loads
// is wall time.
// Run with LW_ASSETS pointing at the assets (default: the source tree's).
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/play/play.h"
#include "engine/render/raster.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "process_cpu.h"

using namespace engine;

namespace {

// Every scene a player can reach.
const std::vector<std::string>& gameScenes() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"splash", "startCutScene", "mainMenu", "LevelMenu", "Level0"};
    for (int i = 1; i <= 20; ++i) n.push_back("level" + std::to_string(i));
    return n;
  }();
  return names;
}

// The game with its window: one per process (the audio and the preferences are process-wide).
struct Game {
  TempDir data;
  TempDir rasterCache;  // the benchmark's own, never the player's
  std::unique_ptr<Runtime> runtime;
  Window window;
  std::unique_ptr<Renderer> renderer;
  std::string error;

  Game() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const char* assets = std::getenv("LW_ASSETS");
    Assets::instance().setRoot(std::filesystem::absolute(assets && *assets ? assets : LW_BENCH_ASSETS));
    raster::DiskCache::instance().setDirectory(rasterCache.path / "raster");
    runtime = std::make_unique<Runtime>(RuntimeConfig{.dataDir = data.path, .seed = 6, .silent = true, .recordLinks = true});
    if (!window.open(WindowConfig::offscreen(), &error)) return;
    renderer = std::make_unique<Renderer>(window);
    runtime->world.addSystem(renderer.get());
    runtime->input.setScreenSize(window.size());
  }
  ~Game() {
    if (renderer) runtime->world.removeSystem(renderer.get());
    runtime.reset();  // the scene goes while the renderer is still there
  }
  World& world() { return runtime->world; }

  // One frame of the window loop; true when a new picture was shown.
  bool frame() {
    world().frame(1.0f / 60.0f);
    bool shown = renderer->presented();
    if (shown) renderer->present();
    glFinish();
    return shown;
  }
  bool open(const std::string& scene, benchmark::State& state) {
    if (!renderer) {
      state.SkipWithError(("no window: " + error).c_str());
      return false;
    }
    if (!world().loadSceneNow(scene)) {
      state.SkipWithError(("cannot open " + scene + ": " + world().lastSceneError()).c_str());
      return false;
    }
    return true;
  }
  // Frames until the picture holds everything it shows: what is still in preparation for the
  // screen is waited for (the frames here take no time, where a player's take a sixtieth of a
  // second each). Pictures of sprites out of view come in over the next frames.
  void frameUntilWhole() {
    for (int i = 0; i < 120; ++i) {
      if (frame() && renderer->shownWhole()) return;
      renderer->finishPicturesOnScreen();
    }
  }
  // The same, then every picture the scene asked for, those out of view too.
  void frameUntilAllMade() {
    frameUntilWhole();
    if (renderer->picturesInPreparation() > 0) {
      renderer->finishPreparing();
      frame();
    }
  }
  // A play-script command (a tap on a button, a wait) in the running game.
  bool command(const std::string& line, benchmark::State& state) {
    play::Script s;
    std::string err;
    std::ostringstream out;
    play::Runner runner(world(), out);
    if (!play::parse(line, "bench", s, err) || !runner.runCommand(s.commands.at(0)) || runner.failed()) {
      state.SkipWithError((line + ": " + err + out.str()).c_str());
      return false;
    }
    return true;
  }
};

Game& game() {
  static Game g;
  return g;
}

// Frames of a standing scene: `settle` seconds first, then the measured frames.
void measureFrames(benchmark::State& state, Game& g, double settle) {
  g.frameUntilWhole();
  for (int i = 0; i < int(settle * 60); ++i) g.frame();
  long shown = 0;
  double cpu = bench::processCpuSeconds();
  for (auto _ : state) shown += g.frame();
  double spent = bench::processCpuSeconds() - cpu;
  bench::reportProcessCpu(state, spent);
  state.counters["shownShare"] = state.iterations() ? double(shown) / double(state.iterations()) : 0;
  state.counters["cpuPerShownMs"] = shown ? spent * 1000.0 / double(shown) : 0;
  state.counters["drawCalls"] = g.renderer->stats().drawCalls;
}

void BM_Level1Frame(benchmark::State& state) {
  Game& g = game();
  if (!g.open("level1", state)) return;
  measureFrames(state, g, 1.5);
}
BENCHMARK(BM_Level1Frame)->Unit(benchmark::kMillisecond)->Iterations(600);  // 10 s of play

void BM_Level1Paused(benchmark::State& state) {
  Game& g = game();
  if (!g.open("level1", state)) return;
  g.frameUntilWhole();
  for (int i = 0; i < 60; ++i) g.frame();
  if (!g.command("tap btnPause", state) || !g.command("expect active PanelPause", state)) return;
  measureFrames(state, g, 1.0);  // the panel's opening tween is over
}
BENCHMARK(BM_Level1Paused)->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_MainMenuIdle(benchmark::State& state) {
  Game& g = game();
  if (!g.open("mainMenu", state)) return;
  measureFrames(state, g, 3.0);
}
BENCHMARK(BM_MainMenuIdle)->Unit(benchmark::kMillisecond)->Iterations(600);

// A UI hit test in level 1 (its interface and panels), at points over buttons and over the room.
void BM_HitTestLevel1(benchmark::State& state) {
  Game& g = game();
  if (!g.open("level1", state)) return;
  g.frameUntilWhole();
  for (int i = 0; i < 150; ++i) g.frame();  // the opening fade is over
  const Vec2 points[] = {{640, 360}, {60, 660}, {1220, 660}, {300, 120}, {1000, 500}};
  std::size_t hits = 0, i = 0;
  for (auto _ : state) hits += g.runtime->events.raycastUI(points[i++ % 5]) != nullptr;
  state.counters["hitShare"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_HitTestLevel1)->Unit(benchmark::kMicrosecond);

// From the level menu (already shown) to the first picture of `scene`.
void sceneLoad(benchmark::State& state, const std::string& scene, bool cold) {
  Game& g = game();
  if (!g.open("LevelMenu", state)) return;
  if (!cold) {  // visited once
    if (!g.open(scene, state)) return;
    g.frameUntilAllMade();
  }
  double cpu = 0, allMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!g.open("LevelMenu", state)) return;
    g.frameUntilAllMade();
    g.renderer->forgetPictures();
    if (cold) {
      Assets::instance().clearCache();
      sprites::clearCache();
      std::error_code ec;
      std::filesystem::remove_all(g.rasterCache.path / "raster", ec);
    }
    double before = bench::processCpuSeconds();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    if (!g.open(scene, state)) return;
    g.frameUntilWhole();
    cpu += bench::processCpuSeconds() - before;
    state.PauseTiming();
    g.frameUntilAllMade();
    allMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  bench::reportProcessCpu(state, cpu, false);
  // Until every picture the scene asked for is there, those of sprites out of view too.
  state.counters["allMadeMs"] = state.iterations() ? allMs / double(state.iterations()) : 0;
}

void BM_SceneRestart(benchmark::State& state, const std::string& scene) {
  Game& g = game();
  if (!g.open(scene, state)) return;
  g.frameUntilWhole();
  double cpu = bench::processCpuSeconds();
  for (auto _ : state) {
    if (!g.open(scene, state)) return;
    g.frameUntilWhole();
  }
  bench::reportProcessCpu(state, bench::processCpuSeconds() - cpu, false);
}

const bool registered = [] {
  for (const std::string& s : gameScenes()) {
    benchmark::RegisterBenchmark(("BM_SceneLoad/cold/" + s).c_str(), [s](benchmark::State& st) { sceneLoad(st, s, true); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
    benchmark::RegisterBenchmark(("BM_SceneLoad/warm/" + s).c_str(), [s](benchmark::State& st) { sceneLoad(st, s, false); })
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
  }
  for (const char* s : {"level1", "Level0"})
    benchmark::RegisterBenchmark((std::string("BM_SceneRestart/") + s).c_str(), BM_SceneRestart, std::string(s))
        ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
  return true;
}();

}  // namespace
