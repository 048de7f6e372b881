// Input: the pointer (mouse as touch), the first touch with its phases, the back key, keyboard keys
// and the device acceleration, sampled once per frame.
//
// Who feeds it. The window's event pump hands every SDL event to `handleEvent` between frames; the
// headless driver and tests call the `inject*` functions instead. Either way the events are queued,
// and `onInput` (the first phase of the frame; add Input to the world before the event system) turns
// the queue into this frame's state: what went down, what went up, where the pointer is. So a press
// and a release queued before the same frame are both seen in that frame, in order
// (`pointerEvents()`).
//
// Coordinates. Two spaces, both in pixels of the window:
//   - window pixels: origin top-left, y down, as SDL gives them; injection and `pointerWindow` use it;
//   - screen pixels: origin bottom-left, y up; cameras, the UI and PointerEvent use it.
// `windowToScreen` / `screenToWindow` convert with the current window height. Without a window the
// screen is 1280×720 (`kHeadlessScreen`); the Window calls `setScreenSize` when it opens or resizes.
//
// Acceleration is in g, device axes: x to the right, y up the screen, z out of the screen; a device
// lying flat reads (0, 0, -1). On the desktop it comes from a game controller's accelerometer when
// one is present, otherwise the arrow keys tilt it (left/right: x = ∓0.6, up/down: y = ±0.6) and the
// space bar gives a shake: a short jolt (kShakeSeconds of real time, so at least one physics step
// sees it) of kShakeJolt added to the resting value.
//
// Reach it with `Input::get()` (the current world's Input system; an idle stand-in that never reports
// anything when the world has none).
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"

union SDL_Event;

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended };

// One pointer change as it happened, in order, during the current frame.
struct PointerSample {
  TouchPhase phase = TouchPhase::Began;  // Began = press, Moved = move (held or not), Ended = release
  Vec2 window;                           // window pixels (top-left origin)
};

// The first touch (the mouse acts as a touch while its left button is held).
struct Touch {
  TouchPhase phase = TouchPhase::Stationary;
  Vec2 position;       // screen pixels (bottom-left origin)
  Vec2 deltaPosition;  // screen pixels moved since the previous frame
};

constexpr Vec2 kHeadlessScreen{1280, 720};
constexpr float kShakeSeconds = 0.05f;
constexpr Vec3 kShakeJolt{3.0f, 3.0f, 0.0f};
constexpr Vec3 kRestingAcceleration{0, 0, -1};

class Input : public System {
 public:
  Input();
  ~Input() override;

  // The current world's Input, or an idle stand-in (see the file comment).
  static Input& get();

  // ---- screen ----
  Vec2 screenSize() const { return screen_; }
  void setScreenSize(Vec2 pixels) { screen_ = pixels; }
  Vec2 windowToScreen(Vec2 w) const { return {w.x, screen_.y - w.y}; }
  Vec2 screenToWindow(Vec2 s) const { return {s.x, screen_.y - s.y}; }

  // ---- pointer (this frame) ----
  bool pointerDown() const { return down_; }   // went down this frame
  bool pointerUp() const { return up_; }       // went up this frame
  bool pointerHeld() const { return held_; }   // held at the end of this frame's events
  Vec2 pointerWindow() const { return pointer_; }
  Vec2 pointerScreen() const { return windowToScreen(pointer_); }
  const std::vector<PointerSample>& pointerEvents() const { return frameEvents_; }
  int touchCount() const { return touchActive_ ? 1 : 0; }
  Touch touch() const { return touch_; }  // meaningful when touchCount() == 1

  // ---- keys (SDL keycodes, SDLK_*) ----
  bool keyDown(int sdlKey) const { return keysDown_.count(sdlKey) != 0; }  // this frame
  bool keyHeld(int sdlKey) const { return keysHeld_.count(sdlKey) != 0; }
  bool backPressed() const { return back_; }  // Escape or the platform back key, this frame

  // ---- acceleration (g) ----
  Vec3 acceleration() const { return accel_; }

  // ---- feeding ----
  void injectPointer(TouchPhase phase, Vec2 windowPos);
  void injectKey(int sdlKey, bool down);
  void pressBack();
  // Sets the resting acceleration (as if the device were held so); stays until changed.
  void setAcceleration(Vec3 g);
  void shake();  // a jolt of kShakeJolt for kShakeSeconds of real time
  // Called by the window's event pump for every SDL event (mouse, touch, keys, controller sensor).
  void handleEvent(const SDL_Event& e);
  // Forget everything held (focus lost, scene reset by the driver).
  void reset();

  void onInput() override;
  // Busy while anything is held or queued, a touch has a phase still to report, or a shake runs;
  // otherwise only a new event (which ends a sleep by itself) changes anything.
  double nextWake() const override;

 private:
  struct Queued {
    enum Kind { Pointer, Key, Back } kind = Pointer;
    PointerSample pointer;
    int key = 0;
    bool down = false;
  };
  Vec3 keyboardTilt() const;

  Vec2 screen_ = kHeadlessScreen;
  std::vector<Queued> queue_;
  std::vector<PointerSample> frameEvents_;
  bool down_ = false, up_ = false, held_ = false;
  Vec2 pointer_;
  bool touchActive_ = false;
  bool touchEnding_ = false;   // Ended was reported this frame
  bool deferredEnd_ = false;   // began and ended before one frame: report Ended next frame
  Touch touch_;
  std::set<int> keysDown_, keysHeld_;
  bool back_ = false;
  Vec3 rest_ = kRestingAcceleration;
  bool controllerAccel_ = false;
  double shakeUntil_ = -1;      // real time the current jolt ends
  double clock_ = 0;            // real seconds seen by onInput
  bool shakeQueued_ = false;
  Vec3 accel_ = kRestingAcceleration;
  void* controller_ = nullptr;  // SDL_GameController*
  static constexpr long long kNoFinger = -1;
  long long activeFinger_ = kNoFinger;  // the touch-screen finger acting as the pointer
};

}  // namespace engine
