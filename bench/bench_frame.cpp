// One frame's update of a busy scene: 200 objects in a shallow hierarchy, 50 running tweens
// (moves, scales, fades and a sequence, looping so the load stays constant) and 20 routines
// waking every few frames.
#include <benchmark/benchmark.h>

#include "engine/core/colored.h"
#include "engine/scene/routine.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"

namespace {

class Tinted : public engine::Component, public engine::Colored {
 public:
  engine::Color c;
  engine::Color color() const override { return c; }
  void setColor(engine::Color v) override { c = v; }
};

class Ticker : public engine::Component {
 public:
  int ticks = 0;
  void start() override { startRoutine("tick", tick()); }
  engine::Routine tick() {
    for (;;) {
      co_await engine::seconds(0.05f);
      ++ticks;
      co_await engine::nextFrame();
    }
  }
};

void BM_Frame(benchmark::State& state) {
  engine::World w;
  w.makeCurrent();
  engine::TweenSystem tweens(w);
  std::vector<engine::SceneObject*> objects;
  for (int r = 0; r < 20; ++r) {
    auto* root = w.createObject("group" + std::to_string(r));
    objects.push_back(root);
    for (int i = 0; i < 9; ++i) {
      auto* o = w.createObject("item" + std::to_string(i), root);
      o->transform().setLocalPosition({float(i), float(r) * 0.5f, 0});
      o->addComponent<Tinted>();
      objects.push_back(o);
    }
  }
  for (int i = 0; i < 20; ++i) objects[std::size_t(i) * 10]->addComponent<Ticker>();
  namespace tw = engine::tween;
  for (int i = 0; i < 49; ++i) {
    auto* o = objects[std::size_t(i) * 4 + 1];
    switch (i % 3) {
      case 0: tw::moveY(o, 2.0f, 1.0f + 0.01f * float(i)).loops(-1, tw::LoopType::Yoyo); break;
      case 1: tw::scale(o, 1.3f, 0.5f).ease(tw::Ease::OutBack).loops(-1, tw::LoopType::Yoyo); break;
      default: tw::fade(o, 0.2f, 0.8f).loops(-1, tw::LoopType::Restart); break;
    }
  }
  auto seq = tw::sequence();
  seq.append(tw::shakePosition(objects[3], 0.5f, 0.3f, 10, 90))
      .append(tw::localRotate(objects[3], 30, 0.3f))
      .appendInterval(0.2f)
      .loops(-1);
  for (int i = 0; i < 120; ++i) w.frame(1 / 60.f);  // warm up: everything started and running
  for (auto _ : state) w.frame(1 / 60.f);
  state.counters["tweens"] = double(tweens.count());
  state.counters["objects"] = double(objects.size());
}
BENCHMARK(BM_Frame);

}  // namespace
