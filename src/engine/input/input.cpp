// Input: the per-frame pointer, key and acceleration state (see input.h).
#include "engine/input/input.h"

#include <SDL.h>

#include "engine/core/log.h"

namespace engine {

namespace {
constexpr float kStandardGravity = 9.80665f;
constexpr float kKeyTilt = 0.6f;
}  // namespace

Input::Input() = default;

Input::~Input() {
  // A controller that was kept stays open until it is unplugged or this object goes.
  if (controller_) SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
}

// One static object serves all callers that have no world or no Input system, so they need no null
// check. Look the reference up again instead of keeping it, since the answer changes with the
// current world.
Input& Input::get() {
  if (World* w = World::currentOrNull())
    if (Input* in = w->system<Input>()) return *in;
  static Input idle;
  return idle;
}

void Input::injectPointer(TouchPhase phase, Vec2 windowPos) {
  Queued q;
  q.kind = Queued::Pointer;
  q.pointer = {phase, windowPos};
  queue_.push_back(q);
}

void Input::injectKey(int sdlKey, bool down) {
  Queued q;
  q.kind = Queued::Key;
  q.key = sdlKey;
  q.down = down;
  queue_.push_back(q);
}

void Input::pressBack() {
  Queued q;
  q.kind = Queued::Back;
  queue_.push_back(q);
}

// Reaches acceleration() at the next onInput. A later controller reading overwrites it.
void Input::setAcceleration(Vec3 g) {
  rest_ = g;
}

// Only a flag, because the end time needs the clock that onInput refreshes. Several calls before
// one frame make one jolt.
void Input::shake() { shakeQueued_ = true; }

// The pointer position, the resting acceleration and an open controller are kept; a running jolt
// is cut short.
void Input::reset() {
  activeFinger_ = kNoFinger;
  queue_.clear();
  frameEvents_.clear();
  down_ = up_ = held_ = false;
  touchActive_ = false;
  keysDown_.clear();
  keysHeld_.clear();
  back_ = false;
  shakeUntil_ = -1;
  shakeQueued_ = false;
}

void Input::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      // SDL also makes mouse events out of touches and marks them SDL_TOUCH_MOUSEID. Without this
      // test a touch would be queued twice, here and by the finger cases.
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        injectPointer(TouchPhase::Began, {float(e.button.x), float(e.button.y)});
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
        injectPointer(TouchPhase::Ended, {float(e.button.x), float(e.button.y)});
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID)
        injectPointer(TouchPhase::Moved, {float(e.motion.x), float(e.motion.y)});
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // Touch screens: normalised coordinates; the first finger down acts as the pointer until it
      // lifts, other fingers are ignored.
      long long id = static_cast<long long>(e.tfinger.fingerId);
      // Scales 0..1 to window pixels: x = 0.5 on a 1280-wide screen is 640.
      Vec2 p{e.tfinger.x * screen_.x, e.tfinger.y * screen_.y};
      if (e.type == SDL_FINGERDOWN) {
        if (activeFinger_ != kNoFinger) break;
        activeFinger_ = id;
        injectPointer(TouchPhase::Began, p);
      } else if (id == activeFinger_) {
        // Frees the place for the next finger that goes down. One already resting on the screen
        // does not take over, since it sends no new FINGERDOWN.
        if (e.type == SDL_FINGERUP) activeFinger_ = kNoFinger;
        injectPointer(e.type == SDL_FINGERUP ? TouchPhase::Ended : TouchPhase::Moved, p);
      }
      break;
    }
    case SDL_KEYDOWN:
      // Without this, holding Escape would press back again and again.
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) pressBack();
      if (e.key.keysym.sym == SDLK_SPACE) shake();
      // Escape and space are queued as ordinary keys too, so keyDown() reports them beside
      // backPressed() and the shake.
      injectKey(e.key.keysym.sym, true);
      break;
    case SDL_KEYUP:
      injectKey(e.key.keysym.sym, false);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      if (!controller_) {
        // Here `which` is a device index, while in the removal event it is an instance id; hence
        // the different lookup there.
        SDL_GameController* gc = SDL_GameControllerOpen(e.cdevice.which);
        // A controller is kept only if its accelerometer could be switched on. Others are closed,
        // which leaves `controller_` free for a later one.
        if (gc && SDL_GameControllerHasSensor(gc, SDL_SENSOR_ACCEL) &&
            SDL_GameControllerSetSensorEnabled(gc, SDL_SENSOR_ACCEL, SDL_TRUE) == 0) {
          controller_ = gc;
          logInfo(std::string("input: tilt from controller ") + (SDL_GameControllerName(gc) ? SDL_GameControllerName(gc) : "?"));
        } else if (gc) {
          SDL_GameControllerClose(gc);
        }
      }
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      if (controller_ && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(controller_))) == e.cdevice.which) {
        SDL_GameControllerClose(static_cast<SDL_GameController*>(controller_));
        controller_ = nullptr;
        controllerAccel_ = false;
        // Otherwise the last reading would stay as a permanent tilt.
        rest_ = kRestingAcceleration;
      }
      break;
    case SDL_CONTROLLERSENSORUPDATE:
      if (e.csensor.sensor == SDL_SENSOR_ACCEL) {
        // SDL: m/s², x right, y up, z towards the player; held like a phone face up the reading of
        // gravity matches our device axes.
        rest_ = Vec3{e.csensor.data[0], e.csensor.data[1], e.csensor.data[2]} * (-1.0f / kStandardGravity);
        // From now on onInput takes `rest_` as it is and the arrow keys no longer tilt.
        controllerAccel_ = true;
      }
      break;
    default:
      break;
  }
}

// Opposite arrows cancel out. The sum is not normalised: left alone, from the default rest, gives
// (-0.6, 0, -1).
Vec3 Input::keyboardTilt() const {
  Vec3 t = rest_;
  if (keysHeld_.count(SDLK_LEFT)) t.x -= kKeyTilt;
  if (keysHeld_.count(SDLK_RIGHT)) t.x += kKeyTilt;
  if (keysHeld_.count(SDLK_UP)) t.y += kKeyTilt;
  if (keysHeld_.count(SDLK_DOWN)) t.y -= kKeyTilt;
  return t;
}

double Input::nextWake() const {
  // One-frame results such as `down_`, `keysDown_` and `frameEvents_` count as busy because it
  // takes another onInput to clear them.
  bool busy = !queue_.empty() || !frameEvents_.empty() || down_ || up_ || held_ || back_ || touchActive_ ||
              touchEnding_ || deferredEnd_ || !keysDown_.empty() || !keysHeld_.empty() || shakeQueued_ ||
              clock_ < shakeUntil_;
  return busy ? 0 : kNoWake;
}

void Input::onInput() {
  World* w = World::currentOrNull();
  // Unscaled time lets a jolt run out even while game time is slowed or paused.
  clock_ = w ? w->time().unscaledTime : clock_;

  frameEvents_.clear();
  down_ = up_ = false;
  back_ = false;
  keysDown_.clear();
  bool touchBegan = false, touchEnded = false;
  Vec2 before = pointer_;

  // Replays the queue in order. A press and release in one batch set both `down_` and `up_`, while
  // `held_` keeps the state after the last event.
  for (const Queued& q : queue_) {
    switch (q.kind) {
      case Queued::Pointer: {
        PointerSample s = q.pointer;
        // A stray release without a press, or a second press while held, is folded into a move.
        if (s.phase == TouchPhase::Began && held_) s.phase = TouchPhase::Moved;
        if (s.phase == TouchPhase::Ended && !held_) s.phase = TouchPhase::Moved;
        if (s.phase == TouchPhase::Stationary) s.phase = TouchPhase::Moved;
        pointer_ = s.window;
        if (s.phase == TouchPhase::Began) { held_ = true; down_ = true; touchBegan = true; }
        if (s.phase == TouchPhase::Ended) { held_ = false; up_ = true; touchEnded = true; }
        frameEvents_.push_back(s);
        break;
      }
      case Queued::Key:
        if (q.down) {
          // A second key-down without a release is not a new press. A key pressed and released in
          // one batch is in `keysDown_` but not in `keysHeld_`.
          if (!keysHeld_.count(q.key)) keysDown_.insert(q.key);
          keysHeld_.insert(q.key);
        } else {
          keysHeld_.erase(q.key);
        }
        break;
      case Queued::Back:
        back_ = true;
        break;
    }
  }
  queue_.clear();

  // The first touch: Began, then Moved/Stationary, then Ended for one frame. A touch that began
  // and ended before the same frame reports Began, and Ended on the next frame.
  Vec2 screenNow = pointerScreen();
  // Ended was reported last frame, so the touch goes now, before this frame's events are judged; a
  // new press below can revive it.
  if (touchEnding_) { touchActive_ = false; touchEnding_ = false; }
  // If a new press arrives on the frame owed to the deferred end, its Began wins and the older
  // Ended is not reported.
  if (deferredEnd_ && !touchBegan) {
    deferredEnd_ = false;
    touch_.phase = TouchPhase::Ended;
    touch_.deltaPosition = {};
    touchEnding_ = true;
  } else if (touchBegan) {
    deferredEnd_ = false;
    touchActive_ = true;
    touch_.phase = TouchPhase::Began;
    touch_.deltaPosition = {};
    touch_.position = screenNow;
    // Press, release, press in one batch leaves `held_` true, so no end is owed.
    if (touchEnded && !held_) deferredEnd_ = true;
  } else if (touchActive_) {
    touch_.deltaPosition = screenNow - touch_.position;
    touch_.position = screenNow;
    if (touchEnded) { touch_.phase = TouchPhase::Ended; touchEnding_ = true; }
    else touch_.phase = (pointer_ == before) ? TouchPhase::Stationary : TouchPhase::Moved;
  }

  // Acceleration: controller or injected rest value, keyboard tilt, shake jolt.
  if (shakeQueued_) {
    // A shake during a running jolt restarts its full length.
    shakeUntil_ = clock_ + kShakeSeconds;
    shakeQueued_ = false;
  }
  accel_ = controllerAccel_ ? rest_ : keyboardTilt();
  // Added to the tilt, not put in its place: a device lying flat reads (3, 3, -1) during the jolt.
  if (clock_ < shakeUntil_) accel_ += kShakeJolt;
}

}  // namespace engine
