// Rendering: one 1280×720 frame of a busy scene (150 sprites, 40 UI images, 20 texts), and start to
// first frame (window, context, renderer, first picture). Offscreen: run with SDL_VIDEODRIVER=offscreen
// (set here when no driver is given) and LW_ASSETS pointing at the assets.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "process_cpu.h"

using namespace engine;

namespace {

void offscreen() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
}

double processCpuSeconds() { return bench::processCpuSeconds(); }

// Reports the process CPU per iteration since `start` as "processCpuMs".
void reportProcessCpu(benchmark::State& state, double start) {
  bench::reportProcessCpu(state, processCpuSeconds() - start);
}

std::vector<std::string> spriteNames() {
  std::vector<std::string> out;
  std::error_code ec;
  for (const char* dir : {"girl", "ui"}) {
    auto root = Assets::instance().root() / "sprites" / dir;
    for (auto& e : std::filesystem::directory_iterator(root, ec))
      if (e.path().extension() == ".svg") out.push_back(std::string(dir) + "/" + e.path().stem().string());
  }
  std::sort(out.begin(), out.end());
  if (out.empty()) out.push_back("missing");
  return out;
}

void buildScene(World& w, int sprites, int images, int texts) {
  auto names = spriteNames();
  auto* cam = w.createObject("Main Camera")->addComponent<Camera>();
  cam->object().setTag("MainCamera");
  for (int i = 0; i < sprites; ++i) {
    auto* o = w.createObject("sprite" + std::to_string(i));
    o->transform().setPosition({-8.0f + float(i % 15) * 1.15f, -4.0f + float(i / 15) * 0.9f, 0});
    o->transform().setLocalRotation(float(i * 7 % 360));
    o->transform().setLocalScale({0.4f, 0.4f, 1});
    auto* s = o->addComponent<SpriteRenderer>();
    s->sprite = names[std::size_t(i) % names.size()];
    s->sortingOrder = i % 5;
  }
  auto* canvas = w.createObject("Canvas");
  canvas->addComponent<Canvas>();
  for (int i = 0; i < images; ++i) {
    auto* o = w.createObject("image" + std::to_string(i), canvas);
    auto* rt = o->addComponent<RectTransform>();
    rt->sizeDelta = {80, 80};
    rt->setAnchoredPosition({-600.0f + float(i % 10) * 130, -320.0f + float(i / 10) * 90});
    auto* img = o->addComponent<UIImage>();
    img->sprite = names[std::size_t(i * 3) % names.size()];
    if (i % 4 == 0) { img->fillMethod = FillMethod::Radial360; img->setFillAmount(0.7f); }
  }
  const char* samples[] = {"Level complete!", "关卡完成了", "關卡完成了", "レベルクリア", "레벨 완료"};
  for (int i = 0; i < texts; ++i) {
    auto* o = w.createObject("text" + std::to_string(i), canvas);
    auto* rt = o->addComponent<RectTransform>();
    rt->sizeDelta = {300, 60};
    rt->setAnchoredPosition({-450.0f + float(i % 4) * 300, 40.0f + float(i / 4) * 60});
    auto* t = o->addComponent<UIText>();
    t->setText(samples[i % 5]);
    t->fontSize = 28;
  }
}

// The busy scene in an offscreen window with its renderer; `r` is null (the benchmark skipped)
// when no window opens.
struct BusyScene {
  World w;
  Input in;
  Window win;
  std::unique_ptr<Renderer> r;
  explicit BusyScene(benchmark::State& state) {
    offscreen();
    w.makeCurrent();
    w.addSystem(&in);
    std::string err;
    if (!win.open(WindowConfig::offscreen(), &err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    r = std::make_unique<Renderer>(win);
    buildScene(w, 150, 40, 20);
  }
};

void BM_RenderFrame(benchmark::State& state) {
  BusyScene scene(state);
  if (!scene.r) return;
  World& w = scene.w;
  Renderer& r = *scene.r;
  r.render(w);  // textures rasterised once, as when a scene loads
  glFinish();
  double cpu = processCpuSeconds();
  for (auto _ : state) {
    r.render(w);
    glFinish();
  }
  reportProcessCpu(state, cpu);
  state.counters["drawCalls"] = r.stats().drawCalls;
  state.counters["quads"] = r.stats().quads;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

// The same scene standing still, through the window loop's path: the first frame draws, every
// later one finds the picture unchanged and draws nothing (a paused game, a menu between moves).
void BM_StillFrame(benchmark::State& state) {
  BusyScene scene(state);
  if (!scene.r) return;
  Renderer& r = *scene.r;
  r.onRender();
  glFinish();
  int presented = 0;
  double cpu = processCpuSeconds();
  for (auto _ : state) {
    r.onRender();
    presented += r.presented();
    glFinish();
  }
  reportProcessCpu(state, cpu);
  state.counters["presented"] = presented;
}
BENCHMARK(BM_StillFrame)->Unit(benchmark::kMillisecond);

void BM_StartToFirstFrame(benchmark::State& state) {
  offscreen();
  for (auto _ : state) {
    World w;
    w.makeCurrent();
    Input in;
    w.addSystem(&in);
    Window win;
    std::string err;
    if (!win.open(WindowConfig::offscreen(), &err)) { state.SkipWithError(err.c_str()); return; }
    Renderer r(win);
    buildScene(w, 30, 10, 4);
    r.render(w);
    glFinish();
    win.swap();
    state.PauseTiming();
    sprites::clearCache();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
