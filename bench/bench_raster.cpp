// Sprite pictures of the game's real scenes in a 1280x720 offscreen window (Mesa llvmpipe here).
//   BM_ScenePictures/SCENE/0  cold: empty disk cache and nothing in memory; every picture the scene
//                             asks for (also its hidden sprites) is rasterised on the workers and
//                             uploaded (World::prepareScene, then Renderer::finishPreparing)
//   BM_ScenePictures/SCENE/1  warm: the same with the disk cache filled (nothing in memory)
//   BM_SceneChange/SCENE/1    from the level menu into SCENE as the game does it, cold: the fade
//                             starts the preparation, the load follows a second later, frames run
//                             (at most 60 a second) until the new scene is shown. Counters: the
//                             longest frame (wall ms) and the frames the new scene waited for its
//                             pictures (0: shown at once), and the draw calls of its first picture.
//   BM_SceneChange/SCENE/0    the same without a fade (nothing prepared: the load asks for it all)
// Run with LW_ASSETS=assets. Wall time: the work is spread over threads.
#include <SDL.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/play/play.h"
#include "engine/render/raster.h"
#include "engine/render/render.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string>& sceneNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{"splash", "mainMenu", "LevelMenu", "startCutScene", "Level0"};
    for (int i = 1; i <= 20; ++i) n.push_back("level" + std::to_string(i));
    return n;
  }();
  return names;
}

struct Game {
  engine::TempDir data, cache;
  engine::Window window;
  std::unique_ptr<engine::Renderer> renderer;
  std::unique_ptr<engine::Runtime> runtime;
  bool ok = false;
  Game() {
    engine::Assets::instance().setRoot(engine::Assets::defaultRoot());
    engine::raster::DiskCache::instance().setDirectory(cache.path / "raster");
    if (!window.open(engine::WindowConfig::offscreen())) return;
    runtime = std::make_unique<engine::Runtime>(engine::RuntimeConfig{.dataDir = data.path, .silent = true});
    renderer = std::make_unique<engine::Renderer>(window);
    runtime->world.addSystem(renderer.get());
    engine::Input::get().setScreenSize(window.size());
    ok = true;
  }
  ~Game() {
    if (runtime && renderer) runtime->world.removeSystem(renderer.get());
  }
  void emptyDiskCache() {
    std::error_code ec;
    fs::remove_all(cache.path / "raster", ec);
  }
};

Game& game() {
  static Game g;
  return g;
}

void BM_ScenePictures(benchmark::State& state) {
  Game& g = game();
  if (!g.ok) return state.SkipWithError("no offscreen GL window");
  const std::string& name = sceneNames()[std::size_t(state.range(0))];
  const bool warm = state.range(1) != 0;
  state.SetLabel(name + (warm ? " warm" : " cold"));
  if (warm) {  // fill the cache once
    g.renderer->forgetPictures();
    g.runtime->world.prepareScene(name);
    g.renderer->finishPreparing();
  }
  std::size_t pictures = 0;
  for (auto _ : state) {
    state.PauseTiming();
    g.renderer->forgetPictures();
    if (!warm) g.emptyDiskCache();
    state.ResumeTiming();
    g.runtime->world.prepareScene(name);
    g.renderer->finishPreparing();
    pictures = g.renderer->cachedSpriteTextures();
  }
  state.counters["pictures"] = double(pictures);
}

void scenePictureArgs(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < int(sceneNames().size()); ++i) {
    b->Args({i, 0});
    b->Args({i, 1});
  }
}
BENCHMARK(BM_ScenePictures)->Apply(scenePictureArgs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SceneChange(benchmark::State& state) {
  Game& g = game();
  if (!g.ok) return state.SkipWithError("no offscreen GL window");
  const std::string& name = sceneNames()[std::size_t(state.range(0))];
  const bool fade = state.range(1) != 0;
  state.SetLabel(name + (fade ? " cold, after a fade" : " cold, at once"));
  engine::World& w = g.runtime->world;
  const double freq = double(SDL_GetPerformanceFrequency());
  double worst = 0;
  int held = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.loadSceneNow("LevelMenu");
    g.renderer->finishPreparing();
    for (int i = 0; i < 5; ++i) w.frame(1.0f / 60.0f);
    g.renderer->forgetPictures();
    g.emptyDiskCache();
    w.frame(1.0f / 60.0f);
    g.renderer->finishPreparing();  // the menu itself is drawn: only the change is measured
    w.frame(1.0f / 60.0f);
    state.ResumeTiming();
    worst = 0;
    held = 0;
    // Frames at most 60 a second, as the game's loop runs them.
    auto timed = [&](auto&& fn) {
      Uint64 t0 = SDL_GetPerformanceCounter();
      fn();
      double ms = double(SDL_GetPerformanceCounter() - t0) * 1000.0 / freq;
      worst = std::max(worst, ms);
      if (ms < 1000.0 / 60.0) SDL_Delay(Uint32(1000.0 / 60.0 - ms));
    };
    if (fade) {
      timed([&] { w.prepareScene(name); w.frame(1.0f / 60.0f); });
      for (int i = 0; i < 59; ++i) timed([&] { w.frame(1.0f / 60.0f); });
    }
    w.loadScene(name);
    timed([&] { w.frame(1.0f / 60.0f); });
    for (int i = 0; i < 120; ++i) {  // the frames after the load, until one is shown
      timed([&] { w.frame(1.0f / 60.0f); });
      if (g.renderer->presented()) break;
      ++held;
    }
  }
  state.counters["worstFrameMs"] = worst;
  state.counters["heldFrames"] = held;
  state.counters["drawCalls"] = g.renderer->stats().drawCalls;  // of the new scene's first picture
}
void sceneChangeArgs(benchmark::internal::Benchmark* b) {
  for (int i = 0; i < int(sceneNames().size()); ++i) {
    b->Args({i, 1});
    b->Args({i, 0});
  }
}
BENCHMARK(BM_SceneChange)->Apply(sceneChangeArgs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
