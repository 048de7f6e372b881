// The game in a browser page (see web.h). The page (web/shell.html) hands the command line over in
// Module.arguments; web/pre.js loads the stored preferences into /data before main() runs and
// copies them back after each save.
#include "web.h"

#include <emscripten.h>

#include <string>

#include "engine/audio/audio.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/scene/scene.h"

namespace {

engine::Input* gInput = nullptr;
engine::AudioSystem* gAudio = nullptr;
const bool* gFocused = nullptr;
bool gHidden = false;
bool gLevelFrameSeen = false;
long gSavesSynced = 0;
std::string gScriptOutput;

// level1 ... level20, and the tutorial's Level0.
bool isLevelScene(const std::string& name) {
  return name.size() > 5 && (name.rfind("level", 0) == 0 || name.rfind("Level", 0) == 0) &&
         name.find_first_not_of("0123456789", 5) == std::string::npos;
}

}  // namespace

EM_JS(void, lwJsSyncStorage, (), { Module.lwSyncStorage(); });
EM_JS(void, lwJsFirstLevelFrame, (), { window.lwFirstLevelFrameMs = performance.now(); });
EM_JS(void, lwJsScriptDone, (int rc, const char* output), { Module.lwScriptDone(rc, UTF8ToString(output)); });
EM_JS(void, lwJsStartFailed, (int rc), { Module.lwStartFailed(rc); });

extern "C" {

// The page's visibility: a hidden tab makes no frames and plays no sound.
EMSCRIPTEN_KEEPALIVE void lwWebSetHidden(int hidden) {
  bool h = hidden != 0;
  if (h == gHidden) return;
  gHidden = h;
  if (!gAudio || !gInput) return;
  if (h) {
    gAudio->pauseAll();
    gInput->reset();
  } else if (!gFocused || *gFocused) {
    gAudio->resumeAll();
  }
}

// The device's acceleration in g, device axes (see engine/input/input.h), from the page's motion
// sensor; the arrow keys tilt on top of it and the space bar still shakes.
EMSCRIPTEN_KEEPALIVE void lwWebMotion(float x, float y, float z) {
  if (gInput) gInput->setAcceleration({x, y, z});
}

}  // extern "C"

namespace web {

void onWindowOpen(engine::Window&, engine::Input& input, engine::AudioSystem& audio, const bool& focused) {
  gInput = &input;
  gAudio = &audio;
  gFocused = &focused;
  gSavesSynced = engine::Prefs::instance().saveCount();
}

bool pageHidden() { return gHidden; }

void onPresented(engine::World& world) {
  if (gLevelFrameSeen || !isLevelScene(world.sceneName())) return;
  gLevelFrameSeen = true;
  lwJsFirstLevelFrame();
}

void afterFrame() {
  long saves = engine::Prefs::instance().saveCount();
  if (saves == gSavesSynced) return;
  gSavesSynced = saves;
  lwJsSyncStorage();
}

void setScriptOutput(std::string text) { gScriptOutput = std::move(text); }

}  // namespace web

int main(int argc, char** argv) {
  bool script = false;
  for (int i = 1; i < argc; ++i) script = script || std::string(argv[i]) == "--script";
  // A window run comes back at once, its game left running in the frames the browser calls.
  int rc = gameMain(argc, argv);
  // A script run is over, its world gone and its preferences saved: they are copied to the
  // browser's storage before the page hears the result.
  if (script) lwJsScriptDone(rc, gScriptOutput.c_str());
  else if (rc != 0) lwJsStartFailed(rc);
  return rc;
}
