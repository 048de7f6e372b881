// Running .play scripts against the world.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/play/play.h"
#include "engine/prefs/prefs.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace engine::play {

// Runs a script's commands in order against one world, in fixed frames. After each command the
// game's log is checked, so an error is reported at the command that caused it. The `expect`, `if`
// and `waitfor` commands share evaluate, which keeps a condition that does not hold apart from a
// script that is wrong. Verbs not handled here go on to runPlatformCommand. A wrong script returns
// false and stops the run; a failed expectation only sets failed_, and the run continues.
ItemSlotFinder& itemSlotFinder();  // hooks.cpp

namespace {

// The commands that wait turn seconds into frames by multiplying by 60, so this value and those
// factors must change together.
constexpr float kFrame = 1.0f / 60.0f;

// %g keeps six significant digits and drops trailing zeros: 2.0 prints as "2", 0.5 as "0.5".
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

// A whole float gets ".0" and a string gets quotes, so a mismatch of type alone shows in the
// message: 3, 3.0 and "3" are different preferences.
std::string describe(const Prefs::Value& v) {
  if (auto* i = std::get_if<int>(&v)) return std::to_string(*i);
  if (auto* f = std::get_if<float>(&v)) {
    std::string s = number(*f);
    return s.find_first_of(".e") == std::string::npos ? s + ".0" : s;
  }
  return quote(std::get<std::string>(v));
}

// The written form picks the type: 3 is an int, 3.0 a float, "3" a string. The size test keeps a
// lone quote mark from counting as both the opening and the closing one.
Prefs::Value prefValue(const std::string& raw, bool quoted) {
  if (quoted) return raw;
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') return raw.substr(1, raw.size() - 2);
  if (raw.find('.') != std::string::npos) return static_cast<float>(std::strtod(raw.c_str(), nullptr));
  return static_cast<int>(std::strtol(raw.c_str(), nullptr, 10));
}

// Types must match, so int 3 never equals float 3.0. The float tolerance grows with the value:
// 0.0001 up to 1, but 0.2 at 2000.
bool samePref(const Prefs::Value& a, const Prefs::Value& b) {
  if (a.index() != b.index()) return false;
  if (auto* f = std::get_if<float>(&a)) return std::fabs(*f - std::get<float>(b)) <= 1e-4f * std::max(1.0f, std::fabs(*f));
  return a == b;
}

double toNumber(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

// Sounds played before the runner was made are skipped. run() does not move this cursor, so a
// second script on the same runner continues from where the first left it.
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
  // Rejects "/B" and "A/"; only the part before the first slash is searched for in the whole
  // world.
  if (first.empty() || (slash != std::string_view::npos && rest.empty())) return nullptr;
  auto candidates = world.findAllByName(first, true);
  // The first pass takes active objects, the second inactive ones. A candidate without the wanted
  // child is passed over, so "A/B" can match a later A.
  for (int pass = 0; pass < 2; ++pass)
    for (SceneObject* c : candidates) {
      if (c->destroyed() || c->activeInHierarchy() != (pass == 0)) continue;
      if (rest.empty()) return c;
      if (SceneObject* found = c->findChild(rest)) return found;
    }
  return nullptr;
}

std::string Runner::where(const Command& c) const {
  return (c.file.empty() ? file_ : c.file) + ":" + std::to_string(c.line) + ": ";
}

// Returns false so callers can return its result directly. While errors are held, a newer message
// replaces the older one.
bool Runner::scriptError(const Command& c, const std::string& message) {
  if (holdErrors_) heldError_ = where(c) + message;
  else out_ << where(c) << message << "\n";
  return false;
}

void Runner::expectation(const Command& c, const std::string& expected, const std::string& got) {
  failed_ = true;
  out_ << where(c) << "expected " << expected << ", got " << got << "\n";
}

// The flag lets waitfor tell an object that may still appear from an error that waiting cannot
// cure.
SceneObject* Runner::object(const Command& c, const std::string& name) {
  SceneObject* o = findObject(world_, name);
  if (!o) {
    missingObject_ = true;
    scriptError(c, "no object '" + name + "' in scene '" + world_.sceneName() + "'");
  }
  return o;
}

// Looks in the same order as isVisible, so colour and visibility are read from the same component.
std::optional<Color> Runner::colorOf(SceneObject& obj) const {
  if (auto* sprite = obj.getComponent<SpriteRenderer>()) return sprite->color();
  if (auto* graphic = obj.getComponent<UIGraphic>()) return graphic->color();
  for (auto& comp : obj.components())
    if (auto* colored = dynamic_cast<Colored*>(comp.get()); colored && !comp->destroyed()) return colored->color();
  return std::nullopt;
}

bool parseColor(std::string_view text, Color* out) {
  if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
  float ch[4] = {1, 1, 1, 1};
  // Each pass reads two hex digits: "#ff8000" gives 1, 128/255 and 0, and alpha keeps its starting
  // 1. `out` is written only after every pair has parsed, so a failure leaves it untouched.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data() + 1 + i, text.data() + 3 + i, v, 16);
    if (ec != std::errc() || p != text.data() + 3 + i) return false;
    ch[i / 2] = static_cast<float>(v) / 255.0f;
  }
  if (out) *out = {ch[0], ch[1], ch[2], ch[3]};
  return true;
}

namespace {

std::string hexColor(Color c, bool alpha) {
  // Clamping keeps each channel to two hex digits even when a colour lies outside 0 to 1; 0.5
  // rounds to 128, printed as 80.
  auto byte = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  char buf[16];
  if (alpha) std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
  else std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

}  // namespace

// The condition word is at a[first] and its arguments follow. A false result with `scriptWrong`
// unset means the condition was tested and did not hold.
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
    // A win takes precedence over a loss. A registered "playing" that is true then overrides both,
    // so `expect won` fails while it holds; when false it changes nothing.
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
  if (k == "logged") {
    // Picks up lines logged since the last command ended, so `waitfor logged` can see a line while
    // it is still polling.
    checkLogLines();
    got = "no such line";
    for (const auto& line : logged_)
      if (line.find(arg(1)) != std::string::npos) {
        got = line;
        return true;
      }
    return false;
  }
  if (k == "exists" || k == "missing") {
    // Calls findObject directly because absence is a valid answer here, where object() would
    // report a script error.
    bool found = findObject(world_, arg(1)) != nullptr;
    got = found ? "it exists" : "no such object";
    return found == (k == "exists");
  }
  if (k == "color") {
    SceneObject* o = object(c, arg(1));
    if (!o) {
      scriptWrong = true;
      return false;
    }
    auto col = colorOf(*o);
    if (!col) {
      got = "no sprite, image or other coloured component on '" + arg(1) + "'";
      return false;
    }
    Color want;
    parseColor(arg(2), &want);
    bool alpha = arg(2).size() == 9;
    double tolerance = a.size() > first + 3 ? toNumber(arg(3)) : 2.0;  // in steps of 1/255
    got = hexColor(*col, alpha);
    // The extra 1e-3 absorbs float rounding: with the default tolerance of 2, channel values 128
    // and 126 match, 128 and 125 do not.
    auto near = [&](float x, float y) { return std::fabs(x - y) * 255.0 <= tolerance + 1e-3; };
    return near(col->r, want.r) && near(col->g, want.g) && near(col->b, want.b) && (!alpha || near(col->a, want.a));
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
    // Hears what was logged since the cursor; min() covers a log that is now shorter. An `expect`
    // uses up everything heard, found or not, so a second `expect sound` needs sounds played after
    // it.
    for (std::size_t i = std::min(soundCursor_, log.size()); i < log.size(); ++i) {
      if (log[i].clip == arg(1)) found = true;
      heard += (heard.empty() ? "" : ", ") + log[i].clip;
    }
    // An `if` only looks; `waitfor` uses the sounds up once it heard the one it waits for.
    if (c.verb == "expect" || (c.verb == "waitfor" && found)) soundCursor_ = log.size();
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
      // Splits at the first '=', so the value may contain more of them; the type prefValue finds
      // then picks the setter.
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
    // Gives the new scene one frame to run before the next command looks at it.
    frames(1);
    return true;
  }
  if (v == "wait") {
    // Rounds to the nearest frame: 0.5 s is 30 frames, 0.01 s is 1, and 0.005 s is none.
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
    // A condition that does not hold is no failure. The inner command's result is passed up, so a
    // script error inside it still stops the run.
    return ok ? runCommand(*c.then) : true;
  }
  if (v == "waitfor") return waitfor(c);
  if (v == "allow") {
    // Applies to errors logged from this command on, until the next run() clears the list.
    allowedErrors_.push_back(a[1]);
    return true;
  }
  return runPlatformCommand(c);
}

// Checks once before any frame passes, then after each frame, up to the limit. An object that
// does not exist yet may still appear (a clone, a loaded scene): that is a script error only when
// it is still missing at the limit.
bool Runner::waitfor(const Command& c) {
  double seconds = c.maxSeconds.value_or(kDefaultWaitforSeconds);
  // 2 s gives 120 frames and up to 121 checks, since the first check comes before any frame.
  long limit = std::lround(seconds * 60.0);
  std::string expected, got;
  bool wrong = false;
  for (long n = 0;; ++n) {
    // Without holding, a missing object would print an error on every poll.
    holdErrors_ = true;
    missingObject_ = false;
    heldError_.clear();
    bool ok = evaluate(c, c.args, c.quoted, 0, expected, got, wrong);
    holdErrors_ = false;
    // Anything but a missing object, such as an unregistered condition, will not be cured by
    // waiting, so it ends the command at once.
    if (wrong && !missingObject_) {
      out_ << heldError_ << "\n";
      return false;
    }
    if (ok && !wrong) return true;
    if (n >= limit) break;
    frames(1);
  }
  if (wrong) {
    out_ << heldError_ << " (waited " << number(seconds) << " s)\n";
    return false;
  }
  expectation(c, expected + " within " + number(seconds) + " s", got);
  return true;
}

// Keeps the warnings and errors logged so far (for `logged`).
void Runner::checkLogLines() {
  if (!log_) return;
  // This cursor is separate from logSeen_ because `logged` may read lines in the middle of a
  // command, before checkLog gets to them. It keeps a line from being stored twice.
  for (std::size_t i = loggedSeen_; i < log_->lines.size(); ++i) {
    const std::string& line = log_->lines[i];
    if (line.rfind("error: ", 0) == 0) logged_.push_back("[error] " + line.substr(7));
    else if (line.rfind("warn: ", 0) == 0) logged_.push_back("[warn] " + line.substr(6));
  }
  loggedSeen_ = log_->lines.size();
}

void Runner::checkLog(const Command& c) {
  if (!log_) return;
  // Must come before the lines are cleared below, or `logged` would lose them.
  checkLogLines();
  for (; logSeen_ < log_->lines.size(); ++logSeen_) {
    const std::string& line = log_->lines[logSeen_];
    if (line.rfind("error: ", 0) != 0) continue;
    std::string message = line.substr(7);
    bool allowed = false;
    // An allowed text may match any part of the message, and is compared without the "error: "
    // prefix.
    for (const auto& text : allowedErrors_)
      if (message.find(text) != std::string::npos) allowed = true;
    if (allowed) continue;
    expectation(c, "no error in the game's log (or 'allow error TEXT')", "[error] " + message);
  }
  log_->lines.clear();  // seen: a long run does not keep every line
  logSeen_ = 0;
  loggedSeen_ = 0;
}

int Runner::run(const Script& script) {
  file_ = script.file;
  failed_ = false;
  allowedErrors_.clear();
  LogCapture capture;
  log_ = &capture;
  logSeen_ = 0;
  loggedSeen_ = 0;
  logged_.clear();
  int rc = kPassed;
  for (const Command& c : script.commands) {
    bool ok = runCommand(c);
    // Runs even when the command failed, so errors the game logged during it are still printed
    // before the run stops.
    checkLog(c);
    if (!ok) {
      rc = kScriptError;
      break;
    }
  }
  // The capture is local to this call, so the pointer must not outlive it; a null log_ also turns
  // log checks off for commands run outside run().
  log_ = nullptr;
  // A script error outranks failed expectations: the exit code is 2 even if some had failed before
  // it.
  if (rc == kScriptError) return rc;
  return failed_ ? kFailed : kPassed;
}

}  // namespace engine::play
