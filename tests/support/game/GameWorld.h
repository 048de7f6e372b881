// A world with every engine system the game needs, headless, and the scene loader on the real
// assets: unit tests load real scenes (coretest) and drive them frame by frame.
#pragma once

#include <memory>
#include <string>

#include "engine/assets/assets.h"
#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"

namespace lwtest {

// A set but empty LW_ASSETS counts as unset and falls back to the source tree.
inline std::string assetRoot() {
  const char* env = std::getenv("LW_ASSETS");
  return env && *env ? env : std::string(LW_SOURCE_DIR) + "/assets";
}

struct GameWorld {
  engine::World world;
  engine::Input input;
  // Takes the address of world, so world has to be declared above it.
  engine::EventSystem events{&world};
  std::unique_ptr<engine::Physics2D> physics;
  std::unique_ptr<engine::TweenSystem> tweens;
  std::unique_ptr<engine::AudioSystem> audio;
  engine::SceneLoader loader;

  GameWorld() {
    world.makeCurrent();
    engine::Assets::instance().setRoot(assetRoot());
    // Prefs is one instance for the whole process, so values left by an earlier test are cleared
    // here.
    engine::Prefs::instance().deleteAll();
    world.addSystem(&engine::Prefs::instance());
    world.addSystem(&input);
    world.addSystem(&events);
    physics = engine::installPhysics(world);
    tweens = engine::installTweens(world);
    audio = std::make_unique<engine::AudioSystem>(world, engine::AudioConfig{.assetRoot = assetRoot(), .silent = true});
    loader.install(world);
  }
  // The scene is unloaded first, while the systems its objects may use still exist. Prefs outlives
  // this world and must be unregistered; audio, tweens and physics then go in reverse order of
  // creation, before world itself is destroyed.
  ~GameWorld() {
    world.unloadScene();
    world.removeSystem(&events);
    world.removeSystem(&input);
    world.removeSystem(&engine::Prefs::instance());
    audio.reset();
    tweens.reset();
    physics.reset();
  }

  bool load(const std::string& scene) { return world.loadSceneNow(scene); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame(1.0f / 60.0f);
  }
  // Rounds to the nearest whole frame: 0.5 s runs 30 frames, 0.01 s (0.6 of a frame) runs 1, and
  // 0.005 s runs none.
  void seconds(float s) { frames(static_cast<int>(s * 60.0f + 0.5f)); }
  engine::SceneObject* find(const std::string& path) { return world.findAny(path); }
  int starts(const std::string& clip) const {
    int n = 0;
    for (auto& e : audio->log()) n += e.clip == clip;
    return n;
  }
};

}  // namespace lwtest
