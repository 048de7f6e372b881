// The keyed form of the tween calls: settings by name, completion by named message.
#include <cctype>
#include <cmath>
#include <set>

#include "engine/core/colored.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"

namespace engine::tween::keyed {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// Reads settings for one call, remembering which keys were used so the rest can be reported.
class Reader {
 public:
  Reader(const char* call, SceneObject* obj, const Settings& s) : call_(call), obj_(obj), s_(s) {}

  // Scans all settings ignoring case and marks the key as used, even if its value later proves to
  // be of the wrong type; such a key is therefore warned about once, not also as unknown. The
  // pointer refers into the caller's Settings.
  const Value* find(std::string_view key) {
    std::string k = lower(key);
    for (auto& [name, v] : s_)
      if (lower(name) == k) {
        used_.insert(k);
        return &v;
      }
    return nullptr;
  }
  bool has(std::string_view key) { return find(key) != nullptr; }

  std::optional<float> number(std::string_view key) {
    const Value* v = find(key);
    if (!v) return std::nullopt;
    if (auto* d = v->number()) return float(*d);
    wrongType(key, "a number");
    return std::nullopt;
  }
  std::optional<bool> boolean(std::string_view key) {
    const Value* v = find(key);
    if (!v) return std::nullopt;
    if (auto* b = v->boolean()) return *b;
    // Numbers are accepted as flags: 0 is false, anything else is true.
    if (auto* d = v->number()) return *d != 0;
    wrongType(key, "true or false");
    return std::nullopt;
  }
  std::optional<std::string> text(std::string_view key) {
    const Value* v = find(key);
    if (!v) return std::nullopt;
    if (auto* t = v->text()) return *t;
    wrongType(key, "a name");
    return std::nullopt;
  }
  std::optional<Vec3> vec3(std::string_view key) {
    const Value* v = find(key);
    if (!v) return std::nullopt;
    if (auto* p = v->vec3()) return *p;
    // A single number fills all three axes, so "scale" = 2 means (2, 2, 2).
    if (auto* d = v->number()) return Vec3{float(*d), float(*d), float(*d)};
    wrongType(key, "a vector");
    return std::nullopt;
  }
  // Reads "x", "y", "z" (or a vector under `vecKey`) over `base`.
  Vec3 axes(std::string_view vecKey, Vec3 base) {
    // The vector is applied first and single axes override it. With base (1, 2, 3), a vector (5,
    // 5, 5) and "y" = 9, the result is (5, 9, 5); axes not given keep the base.
    if (auto v = vec3(vecKey)) base = *v;
    if (auto x = number("x")) base.x = *x;
    if (auto y = number("y")) base.y = *y;
    if (auto z = number("z")) base.z = *z;
    return base;
  }
  SceneObject* object(std::string_view key) {
    const Value* v = find(key);
    if (!v) return nullptr;
    if (auto* o = v->object()) return o->get();
    wrongType(key, "an object");
    return nullptr;
  }
  MessageArg arg(std::string_view key) {
    const Value* v = find(key);
    if (!v) return {};
    if (auto* t = v->text()) return *t;
    if (auto* d = v->number()) {
      // Whole numbers are sent as int and others as float: 3.0 arrives as int 3, 2.5 as float 2.5.
      // The limit of 1e9 keeps the cast within a 32-bit int.
      if (std::floor(*d) == *d && std::fabs(*d) < 1e9) return int(*d);
      return float(*d);
    }
    if (auto* o = v->object()) return o->get();
    wrongType(key, "a string, number or object");
    return {};
  }

  void wrongType(std::string_view key, const char* want) {
    logWarn(std::string("tween ") + call_ + " on \"" + where() + "\": \"" + std::string(key) + "\" should be " + want +
            "; ignored");
  }
  void reportUnknown() {
    // Correct only after every lookup has been made, since a key counts as known solely because
    // find() was asked for it.
    for (auto& [name, v] : s_)
      if (!used_.count(lower(name)))
        logWarn(std::string("tween ") + call_ + " on \"" + where() + "\": unknown key \"" + name + "\"; ignored");
  }
  std::string where() const { return obj_ ? obj_->path() : std::string("(none)"); }
  const char* call() const { return call_; }
  SceneObject* obj() const { return obj_; }

 private:
  const char* call_;
  SceneObject* obj_;
  // A reference, not a copy: a Reader must not outlive the call whose settings it reads.
  const Settings& s_;
  std::set<std::string> used_;
};

// A callback that sends a named message to an object held by Ref.
std::function<void()> messenger(Reader& r, const char* nameKey, const char* targetKey, const char* paramsKey) {
  // All three keys are read before the early return, so a target or parameter given without a
  // message name is not reported as unknown.
  auto name = r.text(nameKey);
  SceneObject* target = r.object(targetKey);
  MessageArg arg = r.arg(paramsKey);
  // An empty function tells common() that there is no callback to attach.
  if (!name || name->empty()) return {};
  if (!target) target = r.obj();
  // The callback may run long after this call, so it holds a Ref and sends nothing if the target
  // has gone by then.
  ObjectRef ref(target);
  return [ref, msg = *name, arg] {
    if (SceneObject* t = ref.get()) t->sendMessage(msg, arg);
  };
}

// Settings every keyed call shares: time, delay, ease, loops, time scale, callbacks.
Tween common(Reader& r, Tween t) {
  // Keyed calls start from OutExpo rather than defaultEase(); "easetype" then replaces it.
  t.ease(Ease::OutExpo);
  if (auto e = r.text("easetype")) t.ease(std::string_view(*e));
  if (auto d = r.number("delay")) t.delay(*d);
  if (auto l = r.text("looptype")) {
    std::string lt = lower(*l);
    // A recognised looptype repeats without end (-1); "none" and unknown names leave a single
    // pass.
    if (lt == "loop" || lt == "restart") t.loops(-1, LoopType::Restart);
    else if (lt == "pingpong" || lt == "yoyo") t.loops(-1, LoopType::Yoyo);
    else if (lt != "none")
      logWarn(std::string("tween ") + r.call() + " on \"" + r.where() + "\": unknown looptype \"" + *l +
              "\"; playing once");
  }
  if (auto u = r.boolean("ignoretimescale")) t.setUpdate(*u);
  auto done = messenger(r, "oncomplete", "oncompletetarget", "oncompleteparams");
  auto start = messenger(r, "onstart", "onstarttarget", "onstartparams");
  if (done) {
    // A looping keyed tween reports the end of every pass.
    if (r.has("looptype")) t.onStepComplete(done);
    else t.onComplete(done);
  }
  if (start) t.onStart(start);
  // Must stay last, and callers must read their own keys before calling common(), or valid keys
  // would be logged as unknown.
  r.reportUnknown();
  return t;
}

// A missing or mistyped time means 1, and a negative one becomes 0.
float timeOf(Reader& r) { return std::max(0.0f, r.number("time").value_or(1.0f)); }

}  // namespace

Tween moveTo(SceneObject* obj, const Settings& s) {
  Reader r("moveTo", obj, s);
  if (!obj) return Tween();
  bool local = r.boolean("islocal").value_or(false);
  Transform& tf = obj->transform();
  // Axes not given keep their present value in the chosen space, so "islocal" has to be read
  // first. At (1, 2, 0), "x" = 5 alone moves to (5, 2, 0).
  Vec3 to = r.axes("position", local ? tf.localPosition() : tf.position());
  float time = timeOf(r);
  return common(r, local ? tween::localMove(obj, to, time) : tween::move(obj, to, time));
}

Tween moveBy(SceneObject* obj, const Settings& s) {
  Reader r("moveBy", obj, s);
  if (!obj) return Tween();
  // The base is zero here because the values are offsets: an axis not given does not move.
  Vec3 by = r.axes("amount", Vec3{});
  float time = timeOf(r);
  return common(r, tween::moveBy(obj, by, time));
}

Tween scaleTo(SceneObject* obj, const Settings& s) {
  Reader r("scaleTo", obj, s);
  if (!obj) return Tween();
  Vec3 to = r.axes("scale", obj->transform().localScale());
  float time = timeOf(r);
  return common(r, tween::scale(obj, to, time));
}

Tween rotateTo(SceneObject* obj, const Settings& s) {
  Reader r("rotateTo", obj, s);
  if (!obj) return Tween();
  bool local = r.boolean("islocal").value_or(false);
  Transform& tf = obj->transform();
  // Only z is used for the turn; x and y are accepted without a warning but have no effect.
  Vec3 to = r.axes("rotation", {0, 0, local ? tf.localRotation() : tf.rotation()});
  float time = timeOf(r);
  return common(r, local ? tween::localRotate(obj, to.z, time) : tween::rotate(obj, to.z, time));
}

Tween fadeTo(SceneObject* obj, const Settings& s) {
  Reader r("fadeTo", obj, s);
  if (!obj) return Tween();
  // Without "alpha" the object fades to 0, fully transparent.
  float alpha = r.number("alpha").value_or(0.0f);
  float time = timeOf(r);
  return common(r, tween::fade(obj, alpha, time));
}

Tween colorTo(SceneObject* obj, const Settings& s) {
  Reader r("colorTo", obj, s);
  if (!obj) return Tween();
  Colored* c = obj->getComponent<Colored>();
  // Starts from the current colour, so giving only "a" leaves red, green and blue as they are.
  // Single channels below also override a full "color".
  Color to = c ? c->color() : Color{};
  if (const Value* v = r.find("color")) {
    if (auto* col = v->color()) to = *col;
    else r.wrongType("color", "a colour");
  }
  if (auto x = r.number("r")) to.r = *x;
  if (auto x = r.number("g")) to.g = *x;
  if (auto x = r.number("b")) to.b = *x;
  if (auto x = r.number("a")) to.a = *x;
  float time = timeOf(r);
  return common(r, tween::color(obj, to, time));
}

Tween shakePosition(SceneObject* obj, const Settings& s) {
  Reader r("shakePosition", obj, s);
  if (!obj) return Tween();
  Vec3 amount = r.axes("amount", Vec3{});
  float time = timeOf(r);
  // A random displacement within the amount at every advance, shrinking to nothing.
  struct State {
    Vec3 origin;
    bool captured = false;
  };
  // Shared so that every copy of the update callback sees the same captured origin.
  auto st = std::make_shared<State>();
  ObjectRef ref(obj);
  Tween t = tween::value(1.0f, 0.0f, time, [st, ref, amount](float k) {
    SceneObject* o = ref.get();
    if (!o) return;
    Transform& tf = o->transform();
    // The origin is taken at the first update, not when the call is made, so a move made in
    // between is respected.
    if (!st->captured) {
      st->captured = true;
      st->origin = tf.localPosition();
    }
    Random& rnd = o->world().random();
    // k runs from 1 to 0 and scales the reach: with amount.x = 0.5 and k = 0.4 the x offset lies
    // within 0.2 either way.
    Vec3 off{amount.x * k * rnd.range(-1.0f, 1.0f), amount.y * k * rnd.range(-1.0f, 1.0f),
             amount.z * k * rnd.range(-1.0f, 1.0f)};
    // The offset is added to the origin, not to the current position, so shakes do not add up; the
    // last step restores the origin exactly.
    tf.setLocalPosition(k <= 0 ? st->origin : st->origin + off);
  });
  t.link(obj).ease(Ease::Linear);
  common(r, t);
  // Set again because common() applies OutExpo or the "easetype"; the shake fades linearly
  // whatever the settings say.
  return t.ease(Ease::Linear);
}

Tween valueTo(SceneObject* obj, const Settings& s) {
  Reader r("valueTo", obj, s);
  // No early return for a null object here: a value can be tweened without one, with messages
  // going to "onupdatetarget".
  float from = r.number("from").value_or(0.0f);
  float to = r.number("to").value_or(0.0f);
  float time = timeOf(r);
  auto name = r.text("onupdate");
  SceneObject* target = r.object("onupdatetarget");
  if (!target) target = obj;
  ObjectRef ref(target);
  Tween t = tween::value(from, to, time, [ref, msg = name.value_or(std::string())](float v) {
    // Without "onupdate" the tween still runs, but sends no message per step.
    if (SceneObject* o = ref.get(); o && !msg.empty()) o->sendMessage(msg, v);
  });
  if (obj) t.link(obj);
  if (target) t.link(target);
  return common(r, t);
}

}  // namespace engine::tween::keyed
