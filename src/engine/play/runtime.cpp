#include <stdlib.h>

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
