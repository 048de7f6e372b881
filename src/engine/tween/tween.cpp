// The tween timeline: plain tweens, sequences, loops, callbacks and the system that advances them.
#include "engine/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/colored.h"
#include "engine/core/log.h"

namespace engine {
namespace tween::detail {

// Changes object properties, colours or caller values over time, one at a time or grouped on a
// timeline. The factory functions near the end build a Core and hand it to the World's
// TweenSystem, and chained Tween calls configure it until it is killed or completes. On a frame,
// onAnimate adds the time step to the outer Core's position through goTo, which splits the move
// into loop passes. A leaf then writes an eased value, while a sequence forwards the move to its
// children in their own time. Start values are read when a step first applies, so steps can follow
// on from one another.
constexpr double kEndless = std::numeric_limits<double>::infinity();
// Passes played in one advance at most (a huge frame over a tiny looping tween).
constexpr int kMaxPassesPerAdvance = 1000;

// One timeline node. Leaves and sequences share the loop, delay and callback logic in goTo and
// differ in movePass, startPass and rewind. A child is owned by its sequence through a shared_ptr,
// while parent is a plain back pointer, so the two do not keep each other alive.
struct Core : std::enable_shared_from_this<Core> {
  enum class Kind { Leaf, Sequence };
  Kind kind = Kind::Leaf;

  TweenSystem* system = nullptr;
  Core* parent = nullptr;  // the sequence holding this one
  bool killed = false, paused = false, completed = false, began = false;
  // busy marks an advance or finish under way. completeAfter is a kill(true) made during an
  // advance, which onAnimate carries out once goTo has returned. finishing makes another
  // kill(true) do nothing.
  bool busy = false, completeAfter = false, finishing = false;

  float delay = 0;
  int loops = 1;
  LoopType loopType = LoopType::Restart;
  bool unscaled = false;
  Ease ease = Ease::Linear;
  bool relative = false;
  std::function<void()> onComplete, onStepComplete, onStep, onStart;
  std::function<void()> onKill, onEnd;  // each runs at most once

  ObjectRef target;
  bool hasTarget = false;
  std::vector<ObjectRef> linkObjects;
  std::vector<Ref<Component>> linkComponents;

  double pos = 0;  // seconds since the start, delay included

  // Leaf: one property step.
  float dur = 0;
  // Set by the first applyLeaf and left set by rewind, so later passes of a loop reuse the start
  // value read in the first one.
  bool captured = false;
  std::function<void(Core&)> capture;
  std::function<void(Core&, float eased, int increments)> apply;

  // Sequence.
  struct Child {
    // Seconds from the start of a sequence pass, not counting the sequence's own delay.
    float at = 0;
    std::shared_ptr<Core> tween;    // or
    std::function<void()> callback;
  };
  // Kept in the order added, not sorted by time. Forward moves visit it front to back, so of two
  // steps writing the same property the later entry wins.
  std::vector<Child> children;
  float seqDur = 0;
  // Start time of the tween placed last, which join reuses. Callbacks and appended intervals leave
  // it alone.
  float lastAt = 0;
  bool fresh = true;  // the current pass has not moved yet (callbacks at its start are due)

  Core* root() {
    Core* c = this;
    while (c->parent) c = c->parent;
    return c;
  }
  // Asks the outermost sequence, since a nested tween cannot be killed by itself. A kill from a
  // callback therefore halts the whole tree.
  bool stopped() { return root()->killed; }

  float passDuration() const { return kind == Kind::Leaf ? dur : seqDur; }
  // Endless looping counts as one pass inside a sequence, whose length must stay finite, and for a
  // zero-length pass, which could not use up any time.
  int effectiveLoops() const {
    if (loops < 0 && (parent || passDuration() <= 0)) return 1;
    return loops == 0 ? 1 : loops;
  }
  // The delay is counted once, not per pass: delay 1, duration 2 and 3 loops give 7 seconds.
  double total() const {
    int l = effectiveLoops();
    if (l < 0) return kEndless;
    return double(delay) + double(l) * passDuration();
  }

  // False once the target or a linked object or component is gone. With no target and no links
  // there is nothing to lose, so the tween counts as alive.
  bool alive() const {
    if (hasTarget && !target) return false;
    for (auto& l : linkObjects)
      if (!l) return false;
    for (auto& l : linkComponents)
      if (!l) return false;
    return true;
  }

  // Looks into nested steps too, so a sequence matches an object that one of its children moves.
  // Linked objects do not count as targets.
  bool targets(const SceneObject* obj) const {
    if (hasTarget && target.get() == obj) return true;
    for (auto& ch : children)
      if (ch.tween && ch.tween->targets(obj)) return true;
    return false;
  }

  // Pass index and time within it for a time since the start.
  std::pair<int, double> locate(double t) const {
    // With delay 1, duration 2 and 3 loops, t = 4 gives pass 1 at 1 second. A boundary inside the
    // run belongs to the next pass, so t = 3 gives {1, 0}, but the very end, t = 7, gives {2, 2}
    // and not the start of a fourth pass.
    double D = passDuration();
    double pt = std::max(0.0, t - delay);
    int l = effectiveLoops();
    if (D <= 0) return {0, 0.0};
    double k = std::floor(pt / D);
    if (l >= 0 && k >= l) return {l - 1, D};
    return {int(k), pt - k * D};
  }

  // The tween is over, completed or not: onEnd, once.
  void ended() {
    // The member is emptied before the call, so a callback that ends the tween again cannot run it
    // twice.
    if (auto fn = std::exchange(onEnd, nullptr)) fn();
  }
  // The tween (and the steps of a sequence still under way) ended without completing.
  void endedKilled() {
    // A completed tween has already run onEnd and must not report a kill. Children are told before
    // their sequence, including those that had not started yet.
    if (completed) return;
    for (auto& ch : children)
      if (ch.tween) ch.tween->endedKilled();
    onComplete = nullptr;
    if (auto fn = std::exchange(onKill, nullptr)) fn();
    ended();
  }

  void fire(const std::function<void()>& fn) {
    // Once the root is killed, the remaining callbacks of the same advance stay silent.
    if (fn && !stopped()) {
      auto keep = fn;  // the callback may replace itself
      keep();
    }
  }

  // Playhead of the timeline (0..D) for a pass and a time within it.
  float playhead(int k, double p) const {
    double D = passDuration();
    // Odd yoyo passes run back: with D = 2, 0.5 seconds into pass 1 the playhead is at 1.5.
    bool back = loopType == LoopType::Yoyo && (k % 2 == 1);
    double h = back ? D - p : p;
    // A sequence's ease bends its time, so all its steps speed up or slow down together. A leaf's
    // ease is applied to its value in applyLeaf instead.
    if (kind == Kind::Sequence && D > 0 && ease != Ease::Linear) h = D * evaluate(ease, float(h / D));
    return float(h);
  }

  void applyLeaf(float h, int increments) {
    if (hasTarget && !target) return;
    // Capturing at the first apply, not at creation, lets a second move in a sequence start from
    // where the first one left the object.
    if (!captured) {
      captured = true;
      if (capture) capture(*this);
    }
    // A zero-length step has no fraction to compute and goes straight to its end value.
    float e = dur > 0 ? evaluate(ease, h / dur) : 1.0f;
    if (apply) apply(*this, e, increments);
  }

  // Moves the playhead from ha to hb, firing the callbacks crossed and moving the steps that
  // overlap the range. Under an ease or in a yoyo pass hb may lie before ha.
  void moveSequence(float ha, float hb) {
    bool forward = hb >= ha;
    float lo = std::min(ha, hb), hi = std::max(ha, hb);
    bool wasFresh = fresh;
    // Cleared before the visits, with the old value kept in wasFresh, so callbacks at the start
    // are due for this one move.
    fresh = false;
    auto visit = [&](Child& ch) {
      if (ch.callback) {
        // The starting point is left out and the end point included, so a callback on the border
        // of two advances fires once: at 1.0 it fires for 0.8 to 1.0 but not for 1.0 to 1.2. A
        // callback at 0 has no earlier move to catch it and relies on wasFresh.
        bool due = forward ? ((ch.at > ha && ch.at <= hb) || (wasFresh && ch.at == ha)) : (ch.at < ha && ch.at >= hb);
        if (due) fire(ch.callback);
        return;
      }
      Core& c = *ch.tween;
      double len = c.total();
      // Steps wholly outside the range are left untouched, so they do not write over values set by
      // the steps now playing.
      if (ch.at > hi || ch.at + len < lo) return;
      // A step that starts exactly here begins on a later advance (unless the timeline ends here).
      if (!c.began && (!forward || (ch.at >= hb && hb < seqDur))) return;
      // Turns sequence time into the step's own time. The clamp lets a long frame finish a step it
      // jumps past: a 1 second step at 3 gets 1 when the playhead lands on 5.
      c.goTo(std::clamp(double(hb) - ch.at, 0.0, len));
    };
    if (forward) {
      // An index stays valid if a callback adds children and the vector reallocates, where an
      // iterator would not.
      for (std::size_t i = 0; i < children.size() && !stopped(); ++i) visit(children[i]);
    } else {
      // Going backwards reverses the order too, so where steps write the same property the earlier
      // one has the last word.
      for (std::size_t i = children.size(); i-- > 0 && !stopped();) visit(children[i]);
    }
  }

  void movePass(int k, double a, double b) {
    float ha = playhead(k, a), hb = playhead(k, b);
    if (kind == Kind::Leaf) {
      // A leaf needs just the end of the move, whereas a sequence needs both ends to find what it
      // crossed. The pass number goes to leaves alone, so an Incremental sequence plays like
      // Restart.
      int inc = loopType == LoopType::Incremental ? k : 0;
      applyLeaf(hb, inc);
    } else {
      moveSequence(ha, hb);
    }
  }

  // Puts every step back to its start values (a sequence restarting a pass).
  void rewind() {
    // began stays set, so onStart does not fire again in later passes and moveSequence treats the
    // step as already started.
    pos = 0;
    completed = false;
    fresh = true;
    if (kind == Kind::Leaf) {
      // A step that has not run has no start value to restore and must not touch its object.
      if (captured && began) applyLeaf(playhead(0, 0), 0);
    } else {
      // Last to first, so the earliest start value is written last. For x going 0 to 5 and then 5
      // to 8, this writes 5 and then 0.
      for (std::size_t i = children.size(); i-- > 0;)
        if (children[i].tween) children[i].tween->rewind();
    }
  }

  void startPass(int k) {
    if (kind == Kind::Sequence) {
      bool yoyo = loopType == LoopType::Yoyo;
      // A yoyo pass continues from where the steps stand, so rewinding them would make the object
      // jump.
      if (!yoyo) {
        for (std::size_t i = children.size(); i-- > 0;)
          if (children[i].tween) children[i].tween->rewind();
      }
      // An odd yoyo pass begins at the timeline's end, where the previous pass has already fired
      // its callbacks.
      fresh = !yoyo || k % 2 == 0;
    }
  }

  // Moves this tween to `t` seconds since its start, applying values and firing the callbacks
  // it passes.
  void goTo(double t) {
    double tot = total();
    t = std::clamp(t, 0.0, tot);
    double prev = pos;
    // Stored even while the delay is running, since onAnimate builds the next time from it.
    pos = t;
    if (!began) {
      // Waits until the delay has passed. The second test lets a tween with a total of 0 begin at
      // t = 0.
      if (!(t > delay || t >= tot)) return;
      began = true;
      fresh = true;
      // The first move starts where the delay ends, so the first pass is played from its beginning
      // even when the frame overshoots.
      prev = delay;
      fire(onStart);
      if (stopped()) return;
    }
    auto [k0, p0] = locate(prev);
    auto [k1, p1] = locate(t);
    double D = passDuration();
    if (D <= 0) {
      movePass(0, 0, 0);
    } else if (k1 == k0) {
      movePass(k0, p0, p1);
    } else if (k1 > k0) {
      // Finishes the old pass, plays the whole ones between and enters the new one. With duration
      // 1, going from 0.8 to 2.3 runs pass 0 to its end, all of pass 1 and pass 2 up to 0.3,
      // firing onStepComplete twice.
      movePass(k0, p0, D);
      fire(onStepComplete);
      int passes = 0;
      // Passes beyond the cap are skipped along with their callbacks. The final position is still
      // right, because k1 and p1 come from the time and not from counting passes.
      for (int k = k0 + 1; k < k1 && !stopped() && passes < kMaxPassesPerAdvance; ++k, ++passes) {
        startPass(k);
        movePass(k, 0, D);
        fire(onStepComplete);
      }
      if (stopped()) return;
      startPass(k1);
      movePass(k1, 0, p1);
    } else {
      // Backwards across passes (a yoyo sequence playing this one in reverse).
      startPass(k1);
      // Jumps straight to the target time without playing the passes in between.
      movePass(k1, p1, p1);
    }
    if (stopped()) return;
    fire(onStep);
    if (t >= tot && !completed && !stopped()) {
      // Set before the callbacks, so a kill made from one of them does not count as an
      // interruption and chained setters no longer change this tween.
      completed = true;
      if (k1 >= k0) fire(onStepComplete);
      fire(onComplete);
      // A completed tween must not report a kill later, so the callback and whatever it holds are
      // dropped here.
      onKill = nullptr;
      ended();
    }
  }

  // Kill with completion: end values, then onComplete.
  void finish() {
    double tot = total();
    if (tot == kEndless) {
      // An endless tween completes where its current pass ends.
      auto [k, p] = locate(pos);
      (void)p;
      tot = double(delay) + double(k + 1) * passDuration();
      // Makes total() finite, so goTo can see the end. With duration 2 and no delay, position 5 is
      // in pass 2, which gives a total of 6 and 3 loops.
      loops = k + 1;
    }
    // Plays the remaining time rather than jumping, so a tween still in its delay gets onStart
    // first and a sequence fires its remaining callbacks.
    goTo(tot);
  }

  // finish() from outside an advance; a kill(true) from its own callbacks is then ignored.
  void finishNow() {
    busy = finishing = true;
    finish();
    busy = finishing = false;
  }
};

}  // namespace tween::detail

using tween::detail::Core;

// ---- TweenSystem ------------------------------------------------------------------------------

TweenSystem::TweenSystem(World& world) : world_(world) { world_.addSystem(this); }

TweenSystem::~TweenSystem() {
  // Handles may keep a Core alive longer than the system. With the pointer cleared, isActive turns
  // false and kill does not call into a destroyed system.
  for (auto& t : tweens_) t->system = nullptr;
  world_.removeSystem(this);
}

std::unique_ptr<TweenSystem> installTweens(World& world) { return std::make_unique<TweenSystem>(world); }

std::size_t TweenSystem::count() const {
  std::size_t n = 0;
  for (auto& t : tweens_)
    if (!t->killed && !t->parent && t->alive()) ++n;
  return n;
}

void TweenSystem::add(std::shared_ptr<Core> core) {
  core->system = this;
  tweens_.push_back(std::move(core));
}

void TweenSystem::remove(const Core* core) {
  // Erasing now would shift the entries under the index loop in onAnimate.
  if (advancing_) return;  // swept after the advance (the core is marked killed or nested)
  std::erase_if(tweens_, [core](auto& t) { return t.get() == core; });
}

void TweenSystem::onAnimate() {
  const Time& time = world_.time();
  advancing_ = true;
  std::size_t n = tweens_.size();  // tweens started by callbacks wait for the next frame
  for (std::size_t i = 0; i < n; ++i) {
    // A copy, because a callback may start a tween and reallocate tweens_, or drop the last handle
    // to this one.
    std::shared_ptr<Core> c = tweens_[i];
    if (c->killed || c->parent) continue;
    if (!c->alive()) {
      // Marked first, so a kill from its own onKill or onEnd returns at once.
      c->killed = true;
      c->endedKilled();
      continue;
    }
    if (c->paused) continue;
    float dt = c->unscaled ? time.unscaledDeltaTime : time.deltaTime;
    // With time standing still, a tween with a total of 0 may still run and complete.
    if (dt <= 0 && c->total() > 0) continue;
    c->busy = true;
    c->goTo(c->pos + dt);
    c->busy = false;
    if (c->completeAfter && !c->completed) {
      // kill(true) set killed to silence the rest of the advance. It has to be cleared here or
      // finishNow would fire no callbacks, and is then set again for the sweep below.
      c->killed = false;
      c->finishNow();
      c->killed = true;
    }
    if (c->completed) c->killed = true;
  }
  advancing_ = false;
  // Also drops tweens that a callback placed into a sequence during the loop, since the sequence
  // moves them from now on.
  std::erase_if(tweens_, [](auto& t) { return t->killed || t->parent; });
}

// Real seconds until an advance is needed: 0 for the next frame, kNoWake when nothing is waiting.
double TweenSystem::nextWake() const {
  const Time& time = world_.time();
  double wake = kNoWake;
  for (const auto& c : tweens_) {
    if (c->killed || c->parent) continue;
    if (!c->alive() || c->completeAfter || c->pos <= 0) return 0;  // to end, or never advanced yet
    if (c->paused) continue;
    if (!c->unscaled && time.stopped() && c->total() > 0) continue;  // stands still
    double left = double(c->delay) - c->pos;  // still in its delay?
    if (left <= 0) return 0;
    // Scaled time is converted to real time: 3 seconds of delay left at a time scale of 0.5 take
    // 6.
    wake = std::min(wake, c->unscaled ? left : left / double(time.timeScale));
  }
  return wake;
}

// Tweens with a target or links are kept and end through alive() instead. A sequence that took
// over a target from one of its steps counts as having one.
void TweenSystem::onSceneUnloaded() {
  // Targetless tweens belong to the scene that made them.
  std::vector<std::shared_ptr<Core>> ending;
  for (auto& t : tweens_)
    if (!t->killed && !t->parent && !t->hasTarget && t->linkObjects.empty() && t->linkComponents.empty()) {
      t->killed = true;
      ending.push_back(t);
    }
  // Callbacks run after the scan, since they may start or kill tweens and so change tweens_.
  for (auto& t : ending) t->endedKilled();
  if (!advancing_) std::erase_if(tweens_, [](auto& t) { return t->killed; });
}

// Collects the matches before killing, because kill erases from tweens_. A match killed meanwhile
// by another one's callback is ignored by kill but still counted in the result.
int TweenSystem::killMatching(const std::function<bool(const Core&)>& pred, bool complete) {
  std::vector<std::shared_ptr<Core>> hits;
  for (auto& t : tweens_)
    if (!t->killed && !t->parent && pred(*t)) hits.push_back(t);
  for (auto& t : hits) tween::Tween(t).kill(complete);
  return int(hits.size());
}

// Paused and still delayed tweens count as well.
bool TweenSystem::any(const std::function<bool(const Core&)>& pred) const {
  for (auto& t : tweens_)
    if (!t->killed && !t->parent && !t->completed && t->alive() && pred(*t)) return true;
  return false;
}

namespace tween {

// ---- handle -----------------------------------------------------------------------------------

namespace {

// Gate for the chained setters: on an empty handle, or after a kill or completion, they do nothing
// and still return the handle.
bool usable(const std::shared_ptr<Core>& c) { return c && !c->killed && !c->completed; }

}  // namespace

Tween& Tween::ease(Ease e) {
  if (usable(core_)) core_->ease = e;
  return *this;
}

Tween& Tween::ease(std::string_view name) {
  if (!usable(core_)) return *this;
  if (auto e = easeFromName(name)) core_->ease = *e;
  else logWarn("tween: unknown ease \"" + std::string(name) + "\", keeping " + std::string(easeName(core_->ease)));
  return *this;
}

Tween& Tween::delay(float seconds) {
  if (usable(core_)) core_->delay = std::max(0.0f, seconds);
  return *this;
}

Tween& Tween::loops(int count, LoopType type) {
  if (usable(core_)) {
    // Any negative count means endless, and 0 is raised to one pass.
    core_->loops = count < 0 ? -1 : std::max(1, count);
    core_->loopType = type;
  }
  return *this;
}

Tween& Tween::setUpdate(bool unscaledTime) {
  // Read by onAnimate for outer tweens. A nested step follows the clock of its sequence.
  if (usable(core_)) core_->unscaled = unscaledTime;
  return *this;
}

Tween& Tween::relative(bool byValue) {
  // Read when a property tween captures its start, so setting it after the first apply has no
  // effect. Value tweens and shakes do not use it.
  if (usable(core_)) core_->relative = byValue;
  return *this;
}

Tween& Tween::onComplete(std::function<void()> fn) {
  // There is one slot per event, so setting a callback again replaces the earlier one.
  if (usable(core_)) core_->onComplete = std::move(fn);
  return *this;
}
Tween& Tween::onStepComplete(std::function<void()> fn) {
  if (usable(core_)) core_->onStepComplete = std::move(fn);
  return *this;
}
Tween& Tween::onStep(std::function<void()> fn) {
  if (usable(core_)) core_->onStep = std::move(fn);
  return *this;
}
Tween& Tween::onKill(std::function<void()> fn) {
  if (usable(core_)) core_->onKill = std::move(fn);
  return *this;
}
Tween& Tween::onEnd(std::function<void()> fn) {
  if (usable(core_)) core_->onEnd = std::move(fn);
  return *this;
}
Tween& Tween::onStart(std::function<void()> fn) {
  if (usable(core_)) core_->onStart = std::move(fn);
  return *this;
}

Tween& Tween::link(SceneObject* object) {
  if (usable(core_) && object) core_->linkObjects.emplace_back(object);
  return *this;
}
Tween& Tween::link(Component* component) {
  if (usable(core_) && component) core_->linkComponents.emplace_back(component);
  return *this;
}

namespace {

bool asSequence(const std::shared_ptr<Core>& c, const char* op) {
  if (!usable(c)) return false;
  if (c->kind != Core::Kind::Sequence) {
    logWarn(std::string("tween: ") + op + " works on sequences only; ignored");
    return false;
  }
  return true;
}

// Takes `t` out of the system's list and places it at `at` on the sequence.
void place(Core& seq, float at, const Tween& t) {
  auto& c = t.core();
  // Refuses a sequence placed into itself and a tween that already has a parent, as a step can
  // follow just one timeline.
  if (!usable(c) || c.get() == &seq || c->parent) {
    if (c && c->parent) logWarn("tween: a tween can be placed in one sequence only; ignored");
    return;
  }
  if (c->system) c->system->remove(c.get());
  // Must come before total() below: with a parent, endless loops count as one pass and the
  // sequence length stays finite.
  c->parent = &seq;
  c->system = nullptr;
  Core::Child ch;
  ch.at = std::max(0.0f, at);
  ch.tween = c;
  seq.children.push_back(ch);
  seq.lastAt = ch.at;
  // The length is read once, here. Delay and loops of a step should be set before it is placed, as
  // later changes do not lengthen the sequence.
  seq.seqDur = std::max(seq.seqDur, float(ch.at + c->total()));
  // The sequence takes the first target it is given, so it ends when that object goes away.
  if (!seq.hasTarget && c->hasTarget) {
    seq.hasTarget = true;
    seq.target = c->target;
  }
}

void shiftAll(Core& seq, float by) {
  for (auto& ch : seq.children) ch.at += by;
  seq.seqDur += by;
  seq.lastAt += by;
}

}  // namespace

Tween& Tween::append(Tween t) {
  if (asSequence(core_, "append")) place(*core_, core_->seqDur, t);
  return *this;
}
Tween& Tween::join(Tween t) {
  // Starts together with the tween placed last. After steps of 2 and 1 seconds are appended, a
  // joined 3 second step also starts at 2 and stretches the sequence to 5.
  if (asSequence(core_, "join")) place(*core_, core_->lastAt, t);
  return *this;
}
Tween& Tween::insert(float at, Tween t) {
  if (asSequence(core_, "insert")) place(*core_, at, t);
  return *this;
}
Tween& Tween::prepend(Tween t) {
  // Turns away an unusable or already nested tween before shiftAll moves the timeline.
  if (!asSequence(core_, "prepend") || !usable(t.core()) || t.core()->parent) return *this;
  float lastAt = core_->lastAt;
  shiftAll(*core_, float(t.core()->total()));
  place(*core_, 0, t);
  // place() has set lastAt to 0. This restores the old value, moved by the new step's length, so a
  // following join still pairs with the same step as before.
  core_->lastAt = lastAt + float(t.core()->total());
  // Keep the prepended step first, so it applies before later steps at equal times.
  std::rotate(core_->children.rbegin(), core_->children.rbegin() + 1, core_->children.rend());
  return *this;
}
Tween& Tween::appendInterval(float seconds) {
  if (asSequence(core_, "appendInterval")) core_->seqDur += std::max(0.0f, seconds);
  return *this;
}
Tween& Tween::prependInterval(float seconds) {
  if (asSequence(core_, "prependInterval")) shiftAll(*core_, std::max(0.0f, seconds));
  return *this;
}
Tween& Tween::appendCallback(std::function<void()> fn) {
  if (asSequence(core_, "appendCallback")) core_->children.push_back({core_->seqDur, nullptr, std::move(fn)});
  return *this;
}
Tween& Tween::insertCallback(float at, std::function<void()> fn) {
  if (asSequence(core_, "insertCallback")) {
    at = std::max(0.0f, at);
    core_->children.push_back({at, nullptr, std::move(fn)});
    // Lengthens the sequence if needed, as the playhead would otherwise stop before reaching the
    // callback.
    core_->seqDur = std::max(core_->seqDur, at);
  }
  return *this;
}

void Tween::kill(bool complete) {
  if (!core_ || core_->killed) return;
  Core* r = core_->root();
  // Ending one step would leave its sequence with a hole, so a nested tween is refused with a
  // warning.
  if (r != core_.get()) {
    logWarn("tween: a tween inside a sequence is killed with its sequence; ignored");
    return;
  }
  if (complete && !core_->completed) {
    if (core_->finishing) return;  // already on its way to the end
    if (core_->busy) {             // from one of its own callbacks: complete after this advance
      // goTo is still on the stack here. killed silences the rest of that advance, and onAnimate
      // finishes the tween afterwards.
      core_->completeAfter = true;
      core_->killed = true;
      return;
    }
    core_->finishNow();
  }
  // Set before the callbacks in endedKilled, so a kill made from them returns at the top. After a
  // finish, completed is set and endedKilled does nothing.
  core_->killed = true;
  auto keep = core_;  // the callbacks may drop the last handle
  if (core_->system) core_->system->remove(core_.get());
  keep->endedKilled();
}

void Tween::pause() {
  // onAnimate checks this flag on outer tweens, so pausing a nested step does not hold it back.
  if (usable(core_)) core_->paused = true;
}
void Tween::play() {
  if (usable(core_)) core_->paused = false;
}
bool Tween::isActive() const { return usable(core_) && core_->root()->system && !core_->root()->killed; }
bool Tween::isPlaying() const { return isActive() && !core_->root()->paused; }
// Length of one pass, without delay or loops.
float Tween::duration() const { return core_ ? core_->passDuration() : 0; }
// Includes the delay and the passes already played, so it can exceed duration().
float Tween::elapsed() const { return core_ ? float(core_->pos) : 0; }

// ---- making tweens ----------------------------------------------------------------------------

namespace {

TweenSystem* systemFor(World* w, const char* what) {
  // Targetless tweens belong to the current World. With no system there the tween is still built
  // but not advanced, though kill(true) can complete it.
  if (!w) w = World::currentOrNull();
  TweenSystem* s = w ? w->system<TweenSystem>() : nullptr;
  if (!s) logError(std::string("tween: ") + what + " started in a World without a TweenSystem; it will not run");
  return s;
}

std::shared_ptr<Core> newCore(SceneObject* target, float duration, const char* what) {
  auto c = std::make_shared<Core>();
  c->dur = std::max(0.0f, duration);
  c->ease = defaultEase();
  if (target) {
    c->target = ObjectRef(target);
    c->hasTarget = true;
  }
  // The tween is registered at once and needs no start call. Chained setters take effect as long
  // as they run before the next onAnimate.
  if (TweenSystem* s = systemFor(target ? &target->world() : nullptr, what)) s->add(c);
  return c;
}

Tween inert(const char* what) {
  logWarn(std::string("tween: ") + what + " without a target object; ignored");
  // An empty handle, on which the chained setters do nothing, so callers need no null check.
  return Tween();
}

Vec3 add(Vec3 a, Vec3 b) { return a + b; }
float add(float a, float b) { return a + b; }
Color add(Color a, Color b) { return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a}; }
// from + (to - from) * t, exact at the ends of the first pass.
template <class T>
T mix(const T& from, const T& to, float e, int inc) {
  // Returning the ends directly avoids rounding, which could leave the object slightly off its
  // goal.
  if (inc == 0 && e == 1.0f) return to;
  if (inc == 0 && e == 0.0f) return from;
  // Incremental passes go on past the end: from 0 to 10, pass 1 at e = 0.5 gives t = 1.5 and the
  // value 15.
  float t = float(inc) + e;
  if constexpr (std::is_same_v<T, Color>) {
    return {lerp(from.r, to.r, t), lerp(from.g, to.g, t), lerp(from.b, to.b, t), lerp(from.a, to.a, t)};
  } else {
    return from + (to - from) * t;
  }
}

// State shared by the capture and apply closures of one tween. end is what the caller asked for,
// while from and to are worked out at capture.
template <class T>
struct Property {
  std::function<T(SceneObject&)> get;
  std::function<void(SceneObject&, const T&)> set;
  std::function<T(const T& from, const T& end)> resolveTo;  // optional (shortest rotation)
  T end{};
  T from{};
  T to{};
};

template <class T>
Tween property(SceneObject* obj, T end, float duration, std::function<T(SceneObject&)> get,
               std::function<void(SceneObject&, const T&)> set, const char* what,
               std::function<T(const T&, const T&)> resolveTo = {}) {
  if (!obj) return inert(what);
  auto p = std::make_shared<Property<T>>();
  p->get = std::move(get);
  p->set = std::move(set);
  p->resolveTo = std::move(resolveTo);
  p->end = end;
  auto c = newCore(obj, duration, what);
  // The Core comes in as an argument. Holding c in a closure stored on c itself would form a
  // shared_ptr cycle that is not freed.
  c->capture = [p](Core& core) {
    SceneObject* o = core.target.get();
    if (!o) return;
    p->from = p->get(*o);
    // A relative end skips resolveTo, so turning by 720 degrees really makes two full turns
    // instead of none.
    if (core.relative) p->to = add(p->from, p->end);
    else p->to = p->resolveTo ? p->resolveTo(p->from, p->end) : p->end;
  };
  c->apply = [p](Core& core, float e, int inc) {
    if (SceneObject* o = core.target.get()) p->set(*o, mix(p->from, p->to, e, inc));
  };
  return Tween(c);
}

float shortestTo(const float& from, const float& to) {
  // The remainder lies between -180 and 180. From 350 to 10 it is 20, so the end becomes 370 and
  // the turn goes forward through 0.
  float d = std::remainder(to - from, 360.0f);
  // When no wrap was needed, returns the requested angle itself, free of rounding.
  return std::fabs(from + d - to) < 1e-4f ? to : from + d;
}

}  // namespace

Tween move(SceneObject* obj, Vec3 to, float duration) {
  return property<Vec3>(obj, to, duration, [](SceneObject& o) { return o.transform().position(); },
                        [](SceneObject& o, const Vec3& v) { o.transform().setPosition(v); }, "move");
}

Tween localMove(SceneObject* obj, Vec3 to, float duration) {
  return property<Vec3>(obj, to, duration, [](SceneObject& o) { return o.transform().localPosition(); },
                        [](SceneObject& o, const Vec3& v) { o.transform().setLocalPosition(v); }, "localMove");
}

namespace {

template <int Axis>
float axisOf(Vec3 v) {
  return Axis == 0 ? v.x : Axis == 1 ? v.y : v.z;
}
template <int Axis>
Vec3 withAxis(Vec3 v, float a) {
  (Axis == 0 ? v.x : Axis == 1 ? v.y : v.z) = a;
  return v;
}

// The setter reads the vector afresh and replaces one axis, so moveX and moveY can run on the same
// object together.
template <int Axis>
Tween moveAxis(SceneObject* obj, float to, float duration, bool local) {
  if (local)
    return property<float>(
        obj, to, duration, [](SceneObject& o) { return axisOf<Axis>(o.transform().localPosition()); },
        [](SceneObject& o, const float& v) { o.transform().setLocalPosition(withAxis<Axis>(o.transform().localPosition(), v)); },
        "localMove");
  return property<float>(
      obj, to, duration, [](SceneObject& o) { return axisOf<Axis>(o.transform().position()); },
      [](SceneObject& o, const float& v) { o.transform().setPosition(withAxis<Axis>(o.transform().position(), v)); },
      "move");
}

template <int Axis>
Tween scaleAxis(SceneObject* obj, float to, float duration) {
  return property<float>(
      obj, to, duration, [](SceneObject& o) { return axisOf<Axis>(o.transform().localScale()); },
      [](SceneObject& o, const float& v) { o.transform().setLocalScale(withAxis<Axis>(o.transform().localScale(), v)); },
      "scale");
}

}  // namespace

Tween moveX(SceneObject* obj, float to, float duration) { return moveAxis<0>(obj, to, duration, false); }
Tween moveY(SceneObject* obj, float to, float duration) { return moveAxis<1>(obj, to, duration, false); }
Tween moveZ(SceneObject* obj, float to, float duration) { return moveAxis<2>(obj, to, duration, false); }
Tween localMoveX(SceneObject* obj, float to, float duration) { return moveAxis<0>(obj, to, duration, true); }
Tween localMoveY(SceneObject* obj, float to, float duration) { return moveAxis<1>(obj, to, duration, true); }
Tween localMoveZ(SceneObject* obj, float to, float duration) { return moveAxis<2>(obj, to, duration, true); }
// relative() turns the end value into an offset from the position at the first apply, not from the
// one at this call.
Tween moveBy(SceneObject* obj, Vec3 offset, float duration) { return move(obj, offset, duration).relative(); }
Tween localMoveBy(SceneObject* obj, Vec3 offset, float duration) {
  return localMove(obj, offset, duration).relative();
}

Tween scale(SceneObject* obj, Vec3 to, float duration) {
  return property<Vec3>(obj, to, duration, [](SceneObject& o) { return o.transform().localScale(); },
                        [](SceneObject& o, const Vec3& v) { o.transform().setLocalScale(v); }, "scale");
}
Tween scale(SceneObject* obj, float uniform, float duration) {
  return scale(obj, Vec3{uniform, uniform, uniform}, duration);
}
Tween scaleX(SceneObject* obj, float to, float duration) { return scaleAxis<0>(obj, to, duration); }
Tween scaleY(SceneObject* obj, float to, float duration) { return scaleAxis<1>(obj, to, duration); }

Tween rotate(SceneObject* obj, float degrees, float duration) {
  return property<float>(obj, degrees, duration, [](SceneObject& o) { return o.transform().rotation(); },
                         [](SceneObject& o, const float& v) { o.transform().setRotation(v); }, "rotate", shortestTo);
}
Tween localRotate(SceneObject* obj, float degrees, float duration) {
  return property<float>(obj, degrees, duration, [](SceneObject& o) { return o.transform().localRotation(); },
                         [](SceneObject& o, const float& v) { o.transform().setLocalRotation(v); }, "localRotate",
                         shortestTo);
}

// ---- shakes -----------------------------------------------------------------------------------

namespace {

enum class ShakeKind { Position, Rotation, Scale };

// Shared by both closures of a shake. vibrato is the number of offsets per second, and randomness
// is how far, in degrees, the direction may stray from a straight reversal.
struct Shake {
  ShakeKind kind;
  float strength;
  int vibrato;
  float randomness;
  bool snapping;
  bool fadeOut;
  Vec3 origin;
  std::vector<Vec2> points;  // offsets at equal steps; first and last are zero
};

Tween shake(SceneObject* obj, float duration, float strength, int vibrato, float randomness, bool snapping,
            bool fadeOut, ShakeKind kind, const char* what) {
  if (!obj) return inert(what);
  auto s = std::make_shared<Shake>(Shake{kind, strength, std::max(1, vibrato), std::clamp(randomness, 0.0f, 180.0f),
                                         snapping, fadeOut, {}, {}});
  auto c = newCore(obj, duration, what);
  // Replaces the default ease, so the offsets follow one another at an even pace.
  c->ease = Ease::Linear;
  c->capture = [s](Core& core) {
    SceneObject* o = core.target.get();
    if (!o) return;
    Transform& t = o->transform();
    s->origin = s->kind == ShakeKind::Position ? t.localPosition()
                : s->kind == ShakeKind::Rotation ? t.localEulerAngles()
                                                 : t.localScale();
    Random& rnd = o->world().random();
    // Number of segments, at least 2 so that one real offset lies between the two zero ends. A
    // duration of 0.5 and vibrato 10 give 5 segments and 6 points.
    int n = std::max(2, int(std::lround(core.dur * float(s->vibrato))));
    s->points.assign(1, Vec2{});
    float angle = rnd.range(0.0f, 360.0f);
    for (int i = 1; i < n; ++i) {
      // Swings to the opposite side, give or take randomness. With 0 the shake stays on one line.
      if (i > 1) angle = angle - 180.0f + rnd.range(-s->randomness, s->randomness);
      // Fades linearly: with n = 5 the offsets have 0.8, 0.6, 0.4 and 0.2 of the strength.
      float k = s->fadeOut ? float(n - i) / float(n) : 1.0f;
      float r = angle * kDegToRad;
      s->points.push_back(Vec2{std::cos(r), std::sin(r)} * (s->strength * k));
    }
    s->points.push_back(Vec2{});
  };
  c->apply = [s](Core& core, float e, int) {
    SceneObject* o = core.target.get();
    if (!o || s->points.size() < 2) return;
    float seg = e * float(s->points.size() - 1);
    // Capped so that points[i + 1] exists at e = 1. With 6 points, e = 0.5 gives seg 2.5, halfway
    // between points 2 and 3.
    auto i = std::min(std::size_t(seg), s->points.size() - 2);
    float f = seg - float(i);
    Vec2 off = s->points[i] + (s->points[i + 1] - s->points[i]) * f;
    if (e >= 1) off = {};
    Transform& t = o->transform();
    switch (s->kind) {
      case ShakeKind::Position: {
        Vec3 p = s->origin + Vec3{off.x, off.y, 0};
        if (s->snapping) p = {std::round(p.x), std::round(p.y), p.z};
        // Snapping may have rounded the position, so the end restores the captured origin itself.
        if (e >= 1) p = s->origin;
        t.setLocalPosition(p);
        break;
      }
      // Rotates about z, using just the x part of the offset as degrees.
      case ShakeKind::Rotation: t.setLocalEulerAngles({s->origin.x, s->origin.y, s->origin.z + off.x}); break;
      case ShakeKind::Scale: t.setLocalScale({s->origin.x + off.x, s->origin.y + off.y, s->origin.z}); break;
    }
  };
  return Tween(c);
}

}  // namespace

Tween shakePosition(SceneObject* obj, float duration, float strength, int vibrato, float randomness, bool snapping,
                    bool fadeOut) {
  return shake(obj, duration, strength, vibrato, randomness, snapping, fadeOut, ShakeKind::Position, "shakePosition");
}
Tween shakeRotation(SceneObject* obj, float duration, float strength, int vibrato, float randomness, bool fadeOut) {
  return shake(obj, duration, strength, vibrato, randomness, false, fadeOut, ShakeKind::Rotation, "shakeRotation");
}
Tween shakeScale(SceneObject* obj, float duration, float strength, int vibrato, float randomness, bool fadeOut) {
  return shake(obj, duration, strength, vibrato, randomness, false, fadeOut, ShakeKind::Scale, "shakeScale");
}

// ---- colours ----------------------------------------------------------------------------------

namespace {

Colored* coloredOf(SceneObject& o) { return o.getComponent<Colored>(); }

Tween colorTween(SceneObject* obj, Color to, float duration, bool alphaOnly, const char* what) {
  if (!obj) return inert(what);
  // The tween is still made, so its callbacks and its place in a sequence keep their timing.
  if (!coloredOf(*obj))
    logWarn(std::string("tween: ") + what + " on \"" + obj->path() + "\", which has nothing coloured; it only keeps time");
  return property<Color>(
      obj, to, duration,
      [](SceneObject& o) {
        Colored* c = coloredOf(o);
        return c ? c->color() : Color{};
      },
      [alphaOnly](SceneObject& o, const Color& v) {
        Colored* c = coloredOf(o);
        if (!c) return;
        if (alphaOnly) {
          // Rereads the current colour and changes just the alpha, so a fade can run alongside
          // something else changing the rgb channels.
          Color now = c->color();
          now.a = v.a;
          c->setColor(now);
        } else {
          c->setColor(v);
        }
      },
      what);
}

}  // namespace

Tween color(SceneObject* obj, Color to, float duration) { return colorTween(obj, to, duration, false, "color"); }
Tween fade(SceneObject* obj, float alpha, float duration) {
  return colorTween(obj, Color{0, 0, 0, alpha}, duration, true, "fade");
}

// ---- values, sequences, delayed calls ---------------------------------------------------------

namespace {

template <class T>
Tween valueTween(T from, T to, float duration, std::function<void(T)> onValue) {
  // Both ends are known, so there is no capture. Having no target, the tween ends when a scene
  // unloads unless it is linked to something.
  auto c = newCore(nullptr, duration, "value tween");
  c->apply = [from, to, fn = std::move(onValue)](Core&, float e, int inc) {
    if (fn) fn(mix(from, to, e, inc));
  };
  return Tween(c);
}

}  // namespace

Tween value(float from, float to, float duration, std::function<void(float)> onValue) {
  return valueTween<float>(from, to, duration, std::move(onValue));
}
Tween value(Vec3 from, Vec3 to, float duration, std::function<void(Vec3)> onValue) {
  return valueTween<Vec3>(from, to, duration, std::move(onValue));
}
Tween value(Color from, Color to, float duration, std::function<void(Color)> onValue) {
  return valueTween<Color>(from, to, duration, std::move(onValue));
}

Tween sequence() {
  auto c = newCore(nullptr, 0, "sequence");
  c->kind = Core::Kind::Sequence;
  // A sequence's ease warps its whole timeline, so the default ease for single steps must not
  // carry over.
  c->ease = Ease::Linear;
  return Tween(c);
}

Tween delayedCall(float seconds, std::function<void()> fn) {
  // An empty sequence of the given length whose completion makes the call. At 0 seconds or less it
  // runs on the next advance, and a scene unload drops it without calling fn.
  return sequence().appendInterval(seconds).onComplete(std::move(fn));
}

// ---- stopping and asking ----------------------------------------------------------------------

int killTweensOf(SceneObject* obj, bool complete) {
  if (!obj) return 0;
  TweenSystem* s = obj->world().system<TweenSystem>();
  // Kills the whole sequence when one of its steps targets the object, and searches the object's
  // own World, whereas killAll uses the current one.
  return s ? s->killMatching([obj](const Core& c) { return c.targets(obj); }, complete) : 0;
}

int killAll(bool complete) {
  World* w = World::currentOrNull();
  TweenSystem* s = w ? w->system<TweenSystem>() : nullptr;
  return s ? s->killMatching([](const Core&) { return true; }, complete) : 0;
}

bool isTweening(SceneObject* obj) {
  if (!obj) return false;
  TweenSystem* s = obj->world().system<TweenSystem>();
  return s && s->any([obj](const Core& c) { return c.targets(obj); });
}

}  // namespace tween
}  // namespace engine
