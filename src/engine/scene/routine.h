// Timed sequences ("routines"): C++20 coroutines owned by a component.
//
//   engine::Routine blink() {
//     for (;;) { show(); co_await engine::seconds(0.5f); hide(); co_await engine::nextFrame(); }
//   }
//   startRoutine("blink", blink());
//
// A routine runs synchronously up to its first co_await when started. It then resumes in the frame
// phase its wait names: `seconds` (game time, stands still at time scale 0) and `unscaledSeconds`
// resume with the update-phase routines, `nextFrame` on the next frame, `endOfFrame` after rendering.
// A routine ends when its body returns, when it is stopped by name or with all of its component's
// routines, when its component is destroyed, or when the component's object is deactivated. An ended
// routine's coroutine frame is destroyed, so locals are released; never keep references into one.
//
// Member coroutines capture `this`: that is safe because the owning component outlives its routines.
#pragma once

#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace engine::coro
#else
// The browser build's standard library has coroutines only under their pre-standard name.
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace engine::coro
#endif
#include <exception>
#include <functional>
#include <string>

namespace engine {

class Component;

enum class WaitKind { None, GameSeconds, UnscaledSeconds, NextFrame, EndOfFrame, Until };

// What a suspended routine waits for. Filled by the awaitables below.
struct WaitState {
  WaitKind kind = WaitKind::None;
  double until = 0;                 // absolute time to resume at (game or unscaled clock)
  long long frame = 0;              // frame number the wait was made in (NextFrame/EndOfFrame)
  std::function<bool()> predicate;  // WaitKind::Until
};

class Routine {
 public:
  struct promise_type {
    WaitState wait;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(coro::coroutine_handle<promise_type>::from_promise(*this)); }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) { reset(); handle_ = o.handle_; o.handle_ = {}; }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { reset(); }

  bool valid() const { return bool(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  Handle release() { Handle h = handle_; handle_ = {}; return h; }

 private:
  void reset() { if (handle_) { handle_.destroy(); handle_ = {}; } }
  Handle handle_;
};

// Awaitables. Each records its wait in the promise; the scheduler (in the scene module) reads it.
struct WaitAwaiter {
  WaitState state;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) noexcept;  // stamps times/frames from the running world
  void await_resume() const noexcept {}
};

WaitAwaiter seconds(float s);           // game time: follows the global time scale
WaitAwaiter unscaledSeconds(float s);   // real time, unaffected by the time scale
WaitAwaiter nextFrame();                // resume in the update phase of the next frame
WaitAwaiter endOfFrame();               // resume after this frame has been rendered
WaitAwaiter until(std::function<bool()> predicate);  // checked every frame in the update phase

}  // namespace engine
