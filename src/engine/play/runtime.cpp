#include <stdlib.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/play/play.h"
#include "engine/prefs/prefs.h"
#include "engine/services/services.h"

namespace engine {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "little-wishes-XXXXXX").string();
  if (char* p = ::mkdtemp(tmpl.data())) path = p;
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path.empty()) fs::remove_all(path, ec);
}

Runtime::Runtime(const RuntimeConfig& config) {
#if defined(__GLIBC__)
  // Pictures are rasterised into buffers of megabytes: with a fixed threshold each one is mapped
  // and unmapped on its own (by default the threshold grows after the first such free, and later
  // buffers then stay in the heap, scattered, after their scene is gone).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  world.makeCurrent();
  if (config.seed) world.random().seed(*config.seed);
  Prefs& prefs = Prefs::instance();
  prefs.open(config.dataDir);
  world.addSystem(&prefs);
  // Input comes first: the event system reads what it sampled.
  world.addSystem(&input);
  world.addSystem(&events);
  physics = installPhysics(world);
  tweens = installTweens(world);
  audio = std::make_unique<AudioSystem>(world, AudioConfig{.assetRoot = Assets::instance().root().string(),
                                                           .silent = config.silent});
  loader.install(world);
  world.addSceneAlias("MainMenu", "mainMenu");
  world.setFallbackScenes({"LevelMenu", "mainMenu"});
  LinkOpener& links = LinkOpener::instance();
  links.setRecording(config.recordLinks);
  links.loadFromAssets();
  runStartupHooks(world);
}

Runtime::~Runtime() {
  world.unloadScene();
  Prefs::instance().flush();
  world.removeSystem(&events);
  world.removeSystem(&input);
  world.removeSystem(&Prefs::instance());
  audio.reset();
  tweens.reset();
  physics.reset();
}

}  // namespace engine
