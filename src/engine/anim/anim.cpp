// SpriteAnimator: frame states and trigger transitions over child objects.
#include "engine/anim/anim.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/log.h"
#include "engine/scene/registry.h"

namespace engine {
namespace {

// Plays picture sequences by switching child objects on and off, one shown at a time. The JSON
// loaders fill the state and transition lists and throw on malformed data, while names that lead
// nowhere are logged once the fields are loaded. Enabling the component restarts it; from then on
// restart, play and setTrigger change state through enter, which resets the clock and shows the
// first frame. update derives the frame from the time spent in the state, and nextWake uses the
// same arithmetic to tell how long nothing will change.
[[noreturn]] void bad(const std::string& where, const std::string& what) {
  throw std::runtime_error(where + ": " + what);
}

// An absent optional key gives an empty string, but a value of the wrong type throws even when the
// key is optional.
std::string text(const nlohmann::json& j, const char* key, const std::string& where, bool required) {
  auto it = j.find(key);
  if (it == j.end()) {
    if (required) bad(where, std::string("missing \"") + key + "\"");
    return {};
  }
  if (!it->is_string()) bad(where + "." + key, "expected a string");
  return it->get<std::string>();
}

// currentState returns a reference, so its "no state" answer needs a string that outlives the
// call.
const std::string kNone;

}  // namespace

// States are collected in a local list and moved into place at the end, so a throw halfway leaves
// the previous list untouched.
void SpriteAnimator::loadStates(const nlohmann::json& j) {
  if (!j.is_array()) bad("states", "expected an array of states");
  std::vector<State> out;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const auto& s = j[i];
    std::string where = "states[" + std::to_string(i) + "]";
    if (!s.is_object()) bad(where, "expected an object");
    State st;
    st.name = text(s, "name", where, true);
    if (st.name.empty()) bad(where + ".name", "must not be empty");
    // find returns the first match, so a second state of the same name could never be reached.
    for (auto& o : out)
      if (o.name == st.name) bad(where + ".name", "\"" + st.name + "\" is named twice");
    if (auto it = s.find("frames"); it != s.end()) {
      if (!it->is_array()) bad(where + ".frames", "expected an array of child paths");
      for (std::size_t k = 0; k < it->size(); ++k) {
        if (!(*it)[k].is_string()) bad(where + ".frames[" + std::to_string(k) + "]", "expected a child path");
        st.frames.push_back((*it)[k].get<std::string>());
      }
    }
    if (auto it = s.find("fps"); it != s.end()) {
      if (!it->is_number() || !(it->get<double>() > 0)) bad(where + ".fps", "expected a number above 0");
      st.fps = it->get<float>();
    }
    if (auto it = s.find("loop"); it != s.end()) {
      if (!it->is_boolean()) bad(where + ".loop", "expected true or false");
      st.loop = it->get<bool>();
    }
    // Kept as a name and looked up when needed, so it may refer to a state further down the list.
    st.next = text(s, "next", where, false);
    // A misspelt key is an error here; otherwise the state would quietly run with a default.
    for (auto it = s.begin(); it != s.end(); ++it)
      if (it.key() != "name" && it.key() != "frames" && it.key() != "fps" && it.key() != "loop" && it.key() != "next")
        bad(where, "unknown key \"" + it.key() + "\"");
    out.push_back(std::move(st));
  }
  states = std::move(out);
}

void SpriteAnimator::loadTransitions(const nlohmann::json& j) {
  if (!j.is_array()) bad("transitions", "expected an array of transitions");
  std::vector<Transition> out;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const auto& t = j[i];
    std::string where = "transitions[" + std::to_string(i) + "]";
    if (!t.is_object()) bad(where, "expected an object");
    // The values are positional and must follow the member order of Transition.
    Transition tr{text(t, "from", where, true), text(t, "trigger", where, true), text(t, "to", where, true)};
    for (auto it = t.begin(); it != t.end(); ++it)
      if (it.key() != "from" && it.key() != "trigger" && it.key() != "to") bad(where, "unknown key \"" + it.key() + "\"");
    out.push_back(std::move(tr));
  }
  transitions = std::move(out);
}

// The pointer leads into the states vector and lasts until that list is replaced. restart and play
// subtract states.data() from it to get the index.
const SpriteAnimator::State* SpriteAnimator::find(std::string_view name) const {
  for (auto& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

SceneObject* SpriteAnimator::frameObject(const std::string& path) const { return object().findChild(path); }

const std::string& SpriteAnimator::currentState() const {
  return state_ >= 0 && state_ < int(states.size()) ? states[std::size_t(state_)].name : kNone;
}

SceneObject* SpriteAnimator::currentFrame() const { return shown_.get(); }

void SpriteAnimator::onFieldsLoaded() {
  // Report what a scene names but does not have; the animator still runs with the rest.
  std::string here = object().path();
  for (auto& s : states) {
    for (auto& f : s.frames)
      if (!frameObject(f)) logError(here + ": SpriteAnimator state \"" + s.name + "\" names a frame \"" + f + "\" that is not a child");
    if (!s.next.empty() && !find(s.next))
      logError(here + ": SpriteAnimator state \"" + s.name + "\" goes to an unknown state \"" + s.next + "\"");
  }
  for (auto& t : transitions) {
    // "*" is the wildcard that setTrigger matches against, not a state name.
    if (t.from != "*" && !find(t.from))
      logError(here + ": SpriteAnimator transition \"" + t.trigger + "\" starts from an unknown state \"" + t.from + "\"");
    if (!find(t.to))
      logError(here + ": SpriteAnimator transition \"" + t.trigger + "\" leads to an unknown state \"" + t.to + "\"");
  }
  if (!initial.empty() && !find(initial))
    logError(here + ": SpriteAnimator initial state \"" + initial + "\" is unknown");
}

void SpriteAnimator::onEnable() { restart(); }

void SpriteAnimator::restart() {
  // Every frame object starts hidden; entering a state shows its first frame.
  shown_.reset();
  // Covers the frames of every state, since a scene may have left several of them active. With
  // shown_ already cleared, show then has no earlier picture to hide.
  for (auto& s : states)
    for (auto& f : s.frames)
      if (SceneObject* o = frameObject(f)) o->setActive(false);
  // An empty or unknown initial name falls back to the first state. With no states at all, state_
  // stays -1, which update and nextWake treat as nothing to do.
  const State* init = initial.empty() ? nullptr : find(initial);
  if (!init && !states.empty()) init = &states.front();
  state_ = -1;
  if (init) enter(int(init - states.data()));
}

// Entering the state that is already running starts it again from its first frame.
void SpriteAnimator::enter(int stateIndex) {
  state_ = stateIndex;
  time_ = 0;
  show(0);
}

void SpriteAnimator::show(int frame) {
  // Recorded even if the child is missing, so update does not retry the same frame each time.
  frame_ = frame;
  const State& s = states[std::size_t(state_)];
  SceneObject* next = frame < int(s.frames.size()) ? frameObject(s.frames[std::size_t(frame)]) : nullptr;
  SceneObject* prev = shown_.get();
  // Two successive frames may name the same child; it then stays on instead of being switched off
  // and on. A missing child or a state without frames hides the previous picture and leaves none
  // shown.
  if (prev && prev != next) prev->setActive(false);
  if (next && !next->activeSelf()) next->setActive(true);
  shown_ = ObjectRef(next);
}

bool SpriteAnimator::play(std::string_view state) {
  const State* s = find(state);
  if (!s) return false;
  enter(int(s - states.data()));
  return true;
}

// A transition from the current state beats a "*" one wherever they stand in the list; among
// equals the first wins. In "idle", an idle transition is taken even if a "*" one for the same
// trigger is listed above it. A trigger without a match does nothing.
void SpriteAnimator::setTrigger(const std::string& trigger) {
  const std::string& cur = currentState();
  const Transition* hit = nullptr;
  for (auto& t : transitions)
    if (t.trigger == trigger && t.from == cur && !cur.empty()) {
      hit = &t;
      break;
    }
  if (!hit)
    for (auto& t : transitions)
      if (t.trigger == trigger && t.from == "*") {
        hit = &t;
        break;
      }
  if (hit) play(hit->to);
}

void SpriteAnimator::update() {
  if (state_ < 0) return;
  const Time& t = world().time();
  time_ += unscaledTime ? t.unscaledDeltaTime : t.deltaTime;
  const State& s = states[std::size_t(state_)];
  int n = int(s.frames.size());
  // Must come before the modulo, which would divide by zero. A state without frames stays until
  // play or setTrigger leaves it.
  if (n == 0) return;
  // A little slack so that frames land on the expected update despite float time steps.
  int f = int(std::floor(time_ * s.fps + 1e-4f));
  if (s.loop) {
    f %= n;
  } else if (f >= n) {
    if (!s.next.empty() && find(s.next)) {
      // enter sets the clock to 0, so time past the end of this state is not carried into the
      // next.
      play(s.next);
      return;
    }
    f = n - 1;
  }
  if (f != frame_) show(f);
}

// Gives the real seconds until the next frame is due. At 10 fps and 0.25 s the current frame is 2,
// the next starts at 0.3 s, so 0.05 s are left. The slack must equal the one in update, or the two
// would disagree about the current frame.
double SpriteAnimator::nextWake() const {
  if (state_ < 0) return kNoWake;  // no state: nothing to show
  const State& s = states[std::size_t(state_)];
  int n = int(s.frames.size());
  if (n == 0 || !(s.fps > 0)) return kNoWake;
  float f = std::floor(time_ * s.fps + 1e-4f);
  // With a known next state the last frame still needs a wake, because update changes state when
  // it ends.
  if (!s.loop && f >= float(n - 1) && (s.next.empty() || !find(s.next))) return kNoWake;  // holds its last picture
  double left = std::max(0.0, double(f + 1) / double(s.fps) - double(time_));
  if (unscaledTime) return left;
  const Time& t = world().time();
  // The time left is in game time here, which need not run at the speed of real time, so the world
  // converts it.
  return world().realSecondsUntil(t.time + left);
}

LW_COMPONENT(SpriteAnimator) {
  auto custom = [&t](const char* name, void (SpriteAnimator::*load)(const nlohmann::json&)) {
    FieldInfo f;
    f.name = name;
    f.read = [load](Component& c, const Json& j) { (static_cast<SpriteAnimator&>(c).*load)(j); };
    // Either entry copies both lists, so copying the two fields repeats the work with the same
    // result. Frames are stored as paths and looked up under the copy's own object, so the object
    // mapping is not needed.
    f.copy = [](const Component& from, Component& to, const std::function<SceneObject*(SceneObject*)>&) {
      auto& a = static_cast<const SpriteAnimator&>(from);
      auto& b = static_cast<SpriteAnimator&>(to);
      b.states = a.states;
      b.transitions = a.transitions;
    };
    t.type().fields.push_back(std::move(f));
  };
  custom("states", &SpriteAnimator::loadStates);
  custom("transitions", &SpriteAnimator::loadTransitions);
  t.field("initial", &SpriteAnimator::initial);
  t.field("unscaledTime", &SpriteAnimator::unscaledTime);
  t.message("setTrigger", &SpriteAnimator::setTrigger);
}

}  // namespace engine
