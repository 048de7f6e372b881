// Running .play scripts against the world.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/play/play.h"
#include "engine/prefs/prefs.h"

namespace engine::play {

ItemSlotFinder& itemSlotFinder();  // hooks.cpp

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A text as a script would write it: in quotes, with \n, \t, \" and \\ escaped.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '\n') out += "\\n";
    else if (ch == '\t') out += "\\t";
    else if (ch == '"' || ch == '\\') (out += '\\') += ch;
    else out += ch;
  }
  return out + "\"";
}

std::string describe(const Prefs::Value& v) {
  if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&v)) {
    std::string s = number(*f);
    return s.find_first_of(".e") == std::string::npos ? s + ".0" : s;
  }
  return quote(std::get<std::string>(v));
}

Prefs::Value prefValue(const std::string& raw, bool quoted) {
  if (quoted) return raw;
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') return raw.substr(1, raw.size() - 2);
  if (raw.find('.') != std::string::npos) return static_cast<float>(std::strtod(raw.c_str(), nullptr));
  return static_cast<int>(std::strtol(raw.c_str(), nullptr, 10));
}

bool samePref(const Prefs::Value& a, const Prefs::Value& b) {
  if (a.index() != b.index()) return false;
  if (auto* f = std::get_if<float>(&a)) return std::fabs(*f - std::get<float>(b)) <= 1e-4f * std::max(1.0f, std::fabs(*f));
  return a == b;
}

double toNumber(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

Runner::Runner(World& world, std::ostream& out) : world_(world), out_(out) {
  if (auto* audio = AudioSystem::of(world_)) soundCursor_ = audio->log().size();
}

void Runner::frames(int n) {
  for (int i = 0; i < n; ++i) world_.frame(kFrame);
}

SceneObject* Runner::findObject(World& world, std::string_view path) {
  if (path.empty()) return nullptr;
  std::size_t slash = path.find('/');
  std::string_view first = path.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  if (first.empty() || (slash != std::string_view::npos && rest.empty())) return nullptr;
  auto candidates = world.findAllByName(first, true);
  for (int pass = 0; pass < 2; ++pass)
    for (SceneObject* c : candidates) {
      if (c->destroyed() || c->activeInHierarchy() != (pass == 0)) continue;
      if (rest.empty()) return c;
      if (SceneObject* found = c->findChild(rest)) return found;
    }
  return nullptr;
}

bool Runner::scriptError(const Command& c, const std::string& message) {
  out_ << file_ << ":" << c.line << ": " << message << "\n";
  return false;
}

void Runner::expectation(const Command& c, const std::string& expected, const std::string& got) {
  failed_ = true;
  out_ << file_ << ":" << c.line << ": expected " << expected << ", got " << got << "\n";
}

SceneObject* Runner::object(const Command& c, const std::string& name) {
  SceneObject* o = findObject(world_, name);
  if (!o) scriptError(c, "no object '" + name + "' in scene '" + world_.sceneName() + "'");
  return o;
}

bool Runner::evaluate(const Command& c, const std::vector<std::string>& a, const std::vector<bool>& quoted,
                      std::size_t first, std::string& expected, std::string& got, bool& scriptWrong) {
  scriptWrong = false;
  const std::string& k = a[first];
  auto arg = [&](std::size_t i) -> const std::string& { return a[first + i]; };
  expected = k;
  for (std::size_t i = first + 1; i < a.size(); ++i) expected += " " + (quoted[i] ? quote(a[i]) : a[i]);

  auto gameCondition = [&](const char* name) -> std::optional<bool> {
    auto v = condition(name);
    if (!v) {
      scriptWrong = true;
      scriptError(c, std::string("the game registers no condition '") + name + "'");
    }
    return v;
  };

  if (k == "won" || k == "failed" || k == "playing") {
    std::optional<bool> won = gameCondition("won");
    if (!won) return false;
    std::optional<bool> lost = gameCondition("failed");
    if (!lost) return false;
    std::string state = *won ? "won" : *lost ? "failed" : "playing";
    std::optional<bool> playing = condition("playing");
    if (playing && *playing) state = "playing";
    got = state;
    return state == k;
  }
  if (k == "locked" || k == "unlocked") {
    std::optional<bool> locked = gameCondition("locked");
    if (!locked) return false;
    got = *locked ? "locked" : "unlocked";
    return got == k;
  }
  if (k == "scene") {
    got = world_.sceneName().empty() ? "no scene" : world_.sceneName();
    // Two names of one scene (an alias and its target) are the same scene.
    return world_.resolveSceneName(world_.sceneName()) == world_.resolveSceneName(arg(1));
  }
  if (k == "active" || k == "inactive" || k == "visible" || k == "hidden" || k == "text") {
    SceneObject* o = object(c, arg(1));
    if (!o) {
      scriptWrong = true;
      return false;
    }
    if (k == "active" || k == "inactive") {
      bool active = o->activeInHierarchy();
      got = active ? "active" : "inactive";
      return active == (k == "active");
    }
    if (k == "text") {
      auto t = textOf(*o);
      if (!t) {
        got = "no text on '" + arg(1) + "'";
        return false;
      }
      got = quote(*t);
      return *t == arg(2);
    }
    std::string why;
    bool visible = isVisible(*o, why);
    got = (visible ? "visible" : "hidden") + (visible ? std::string() : why);
    return visible == (k == "visible");
  }
  if (k == "pref") {
    const auto& values = Prefs::instance().values();
    Prefs::Value want = prefValue(arg(2), quoted[first + 2]);
    auto it = values.find(arg(1));
    if (it == values.end()) {
      got = "not set";
      return false;
    }
    got = describe(it->second);
    return samePref(want, it->second);
  }
  if (k == "sound") {
    AudioSystem* audio = AudioSystem::of(world_);
    if (!audio) {
      scriptWrong = true;
      scriptError(c, "no audio system in this run");
      return false;
    }
    const auto& log = audio->log();
    bool found = false;
    std::string heard;
    for (std::size_t i = std::min(soundCursor_, log.size()); i < log.size(); ++i) {
      if (log[i].clip == arg(1)) found = true;
      heard += (heard.empty() ? "" : ", ") + log[i].clip;
    }
    if (c.verb == "expect") soundCursor_ = log.size();  // an `if` only looks
    got = heard.empty() ? "no sound" : "sounds " + heard;
    return found;
  }
  if (k == "stars" || k == "score") {
    std::optional<double> v = value(k);
    if (!v) {
      scriptWrong = true;
      scriptError(c, "the game registers no value '" + k + "'");
      return false;
    }
    got = number(*v);
    return std::fabs(*v - toNumber(arg(1))) < 1e-6;
  }
  scriptWrong = true;
  scriptError(c, "unknown condition '" + k + "'");
  return false;
}

bool Runner::runCommand(const Command& c) {
  const std::string& v = c.verb;
  const auto& a = c.args;
  if (v == "seed") {
    world_.random().seed(std::strtoull(a[0].c_str(), nullptr, 10));
    return true;
  }
  if (v == "lang") {
    setDeviceLanguage(a[0]);
    return true;
  }
  if (v == "pref") {
    for (const auto& kv : a) {
      auto eq = kv.find('=');
      Prefs::Value val = prefValue(kv.substr(eq + 1), false);
      std::string key = kv.substr(0, eq);
      if (auto* i = std::get_if<int>(&val)) Prefs::instance().setInt(key, *i);
      else if (auto* f = std::get_if<float>(&val)) Prefs::instance().setFloat(key, *f);
      else Prefs::instance().setString(key, std::get<std::string>(val));
    }
    return true;
  }
  if (v == "scene") {
    if (!world_.loadSceneNow(a[0])) {
      std::string why = world_.lastSceneError();
      return scriptError(c, "cannot load scene '" + a[0] + "'" + (why.empty() ? "" : ": " + why));
    }
    frames(1);
    return true;
  }
  if (v == "wait") {
    frames(static_cast<int>(std::lround(toNumber(a[0]) * 60.0)));
    return true;
  }
  if (v == "frames") {
    frames(static_cast<int>(std::strtol(a[0].c_str(), nullptr, 10)));
    return true;
  }
  if (v == "expect") {
    std::string expected, got;
    bool wrong = false;
    bool ok = evaluate(c, a, c.quoted, 0, expected, got, wrong);
    if (wrong) return false;
    if (!ok) expectation(c, expected, got);
    return true;
  }
  if (v == "if") {
    std::string expected, got;
    bool wrong = false;
    bool ok = evaluate(c, a, c.quoted, 0, expected, got, wrong);
    if (wrong) return false;
    return ok ? runCommand(*c.then) : true;
  }
  return runPlatformCommand(c);
}

int Runner::run(const Script& script) {
  file_ = script.file;
  failed_ = false;
  for (const Command& c : script.commands)
    if (!runCommand(c)) return kScriptError;
  return failed_ ? kFailed : kPassed;
}

}  // namespace engine::play
