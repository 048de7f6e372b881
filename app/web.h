// The game in a browser page: the page's side of the app (web.cpp, web/shell.html, web/pre.js).
#pragma once

#include <string>

namespace engine {
class AudioSystem;
class Input;
class Window;
class World;
}  // namespace engine

// The app's own main(), which the page calls once the stored preferences have been loaded.
int gameMain(int argc, char** argv);

namespace web {

// The window is open and the browser is about to call the frames: the page's hooks (hidden tab,
// device motion) are connected to it.
void onWindowOpen(engine::Window& window, engine::Input& input, engine::AudioSystem& audio, const bool& focused);
// True while the tab is hidden: no frames are made and the sound is paused.
bool pageHidden();
// A frame was put on screen.
void onPresented(engine::World& world);
// After every frame: saved preferences are copied to the browser's storage.
void afterFrame();
// What a play script wrote, for the page's result.
void setScriptOutput(std::string text);

}  // namespace web
