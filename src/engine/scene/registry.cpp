/*
 * Keeps the component types a program has registered, and turns JSON text into values in their
 * declared fields. Text passes the depth check and the parser in `parseJsonText`; `readFields`
 * then looks up each key along a type's base chain and runs that field's reader, which for plain
 * values ends in a `readValue` overload. Those overloads report a wrong value by throwing, and
 * `readFields` turns the exception into a `FieldError` naming the key. Object references are only
 * collected here, for the caller to resolve later, while `bindFieldsByName` fills them from the
 * names of scene objects instead.
 */
#include "engine/scene/registry.h"

#include "engine/core/textfile.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace engine {

// The registry is built on the first call, so registrations that run as static initialisers can
// use it whatever order their files start in.
ComponentRegistry& ComponentRegistry::instance() {
  static ComponentRegistry registry;
  return registry;
}

// `byName_` owns the type and `byType_` only points at it. The type lives on the heap, so the
// returned reference stays good while other names are added, and the caller fills in fields and
// messages through it.
ComponentType& ComponentRegistry::add(std::string name, std::type_index type,
                                      std::function<std::shared_ptr<Component>()> create) {
  auto t = std::make_unique<ComponentType>();
  t->name = name;
  t->type = type;
  t->create = std::move(create);
  ComponentType* raw = t.get();
  byName_[name] = std::move(t);
  byType_[type] = raw;
  return *raw;
}

const ComponentType* ComponentRegistry::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

// The order is by name, since the map is sorted. The registry keeps ownership of the types.
std::vector<const ComponentType*> ComponentRegistry::all() const {
  std::vector<const ComponentType*> out;
  for (auto& [n, t] : byName_) out.push_back(t.get());
  return out;
}

// `void` stands for "no base". A base that is not registered also gives null, which simply ends
// the chain. The comparison with `this` stops a type declared as its own base from making the
// lookups loop forever.
const ComponentType* ComponentType::base() const {
  if (baseType == std::type_index(typeid(void))) return nullptr;
  const ComponentType* b = ComponentRegistry::instance().find(baseType);
  return b == this ? nullptr : b;
}

// The search runs from the most derived type upwards, so a field hides one of the same name in a
// base. The result points into the type's `fields` vector, so it holds only until another field is
// added to that type.
const FieldInfo* ComponentType::findField(std::string_view n) const {
  for (const ComponentType* t = this; t; t = t->base())
    for (auto& f : t->fields)
      if (f.name == n) return &f;
  return nullptr;
}

const std::function<void(Component&, const MessageArg&)>* ComponentType::findMessage(std::string_view n) const {
  for (const ComponentType* t = this; t; t = t->base()) {
    auto it = t->messages.find(n);
    if (it != t->messages.end()) return &it->second;
  }
  return nullptr;
}

// Stops at the first bad key, and fields read before it keep their new values, so a component that
// failed is partly filled.
bool readFields(Component& c, const Json& fields, std::vector<std::pair<const FieldInfo*, Json>>& deferredRefs,
                FieldError& error) {
  if (!fields.is_object()) {
    error = {"", "component must be a JSON object"};
    return false;
  }
  const ComponentType* type = c.type();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const std::string& key = it.key();
    // Keys starting with an underscore are skipped, so a file can carry notes without an "unknown
    // field" error.
    if (key == "type" || key == "enabled" || (!key.empty() && key[0] == '_')) continue;
    const FieldInfo* f = type ? type->findField(key) : nullptr;
    if (!f) {
      error = {key, "unknown field of " + (type ? type->name : std::string("an unregistered component"))};
      return false;
    }
    try {
      // Plain values now (a record's too); references once the whole scene exists.
      if (f->read) f->read(c, it.value());
      // The JSON value is copied, so the list does not need `fields` to stay alive. A record field
      // has both functions: it is read above and queued here too.
      if (f->resolveRef) deferredRefs.emplace_back(f, it.value());
    } catch (const std::exception& e) {
      error = {key, e.what()};
      return false;
    }
  }
  return true;
}

std::string textPlace(std::string_view text, std::size_t pos) {
  if (pos > text.size()) pos = text.size();
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < pos; ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

namespace {

// The library's parse_error text without its own prefix and place.
std::string parseReason(const std::exception& e) {
  std::string what = e.what();
  auto col = what.find("column");
  auto colon = col == std::string::npos ? std::string::npos : what.find(": ", col);
  if (colon != std::string::npos) return what.substr(colon + 2);
  auto bracket = what.find("] ");
  return bracket != std::string::npos ? what.substr(bracket + 2) : what;
}

// Where the literal quoted in the library's out-of-range message stands in the text.
std::string overflowPlace(std::string_view text, const std::exception& e) {
  std::string what = e.what();
  auto open = what.find('\'');
  auto close = open == std::string::npos ? std::string::npos : what.find('\'', open + 1);
  if (close != std::string::npos) {
    auto pos = text.find(std::string_view(what).substr(open + 1, close - open - 1));
    if (pos != std::string_view::npos) return textPlace(text, pos);
  }
  return "somewhere";
}

}  // namespace

namespace {

// The offset of the first bracket that opens a level deeper than `maxDepth`, or npos. Brackets inside
// strings do not count; text that is not JSON is left to the parser to report.
std::size_t tooDeepAt(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // Skips the escaped character, so `\"` does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 1, "[[" returns 1, the offset of the second bracket.
      if (++depth > maxDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool readJsonFile(const std::filesystem::path& file, std::size_t maxBytes, Json& out, std::string& error) {
  std::string text;
  if (readTextFile(file, maxBytes, text, error) != ReadStatus::Ok) return false;
  std::string place, reason;
  if (parseJsonText(text, out, place, reason)) return true;
  error = place + ": " + reason;
  return false;
}

// Invalid UTF-8 is replaced instead of making `dump` throw, which matters because this runs while
// an error message is being built.
std::string jsonExcerpt(const Json& j, std::size_t maxBytes) {
  return excerpt(j.dump(-1, ' ', false, Json::error_handler_t::replace), maxBytes);
}

bool parseJsonText(std::string_view text, Json& out, std::string& place, std::string& reason, int maxDepth) {
  if (std::size_t at = tooDeepAt(text, maxDepth); at != std::string_view::npos) {
    place = textPlace(text, at);
    reason = "arrays and objects nested more than " + std::to_string(maxDepth) + " deep";
    return false;
  }
  try {
    // `out` is assigned only after the whole text has parsed, so a failure leaves it as it was.
    out = Json::parse(text.begin(), text.end());
    return true;
  } catch (const Json::parse_error& e) {
    // e.byte is the 1-based index of the last character read.
    place = textPlace(text, e.byte > 0 ? e.byte - 1 : 0);
    reason = excerpt(parseReason(e), 200);  // the library quotes the text it last read
  } catch (const Json::exception& e) {
    // `parse_error` derives from `Json::exception`, so this broader handler has to come second.
    place = overflowPlace(text, e);
    reason = "a number too large";
  }
  return false;
}

// Covers inherited fields too. A field whose name matches an object without the needed component
// is neither changed nor counted.
int bindFieldsByName(Component& c) {
  int bound = 0;
  for (const ComponentType* t = c.type(); t; t = t->base())
    for (auto& f : t->fields) {
      if (!f.bindObject) continue;
      if (SceneObject* o = c.world().find(f.name))
        if (f.bindObject(c, o)) ++bound;
    }
  return bound;
}

namespace detail {

namespace {
// Never returns, so the readers below can use it as a final branch and leave `v` unchanged on a
// bad value.
[[noreturn]] void typeError(const char* expected, const Json& j) {
  throw std::runtime_error(std::string("expected ") + expected + ", got " + jsonExcerpt(j));
}
float number(const Json& j, const char* expected) {
  if (!j.is_number()) typeError(expected, j);
  return j.get<float>();
}
}  // namespace

// The integers 0 and 1 are accepted as well; 2 and 1.0 are refused.
void readValue(const Json& j, bool& v) {
  if (j.is_boolean()) v = j.get<bool>();
  else if (j.is_number_integer() && (j.get<long long>() == 0 || j.get<long long>() == 1)) v = j.get<long long>() == 1;
  else typeError("true or false", j);
}

// Whole numbers written as floats are accepted: 1e3 gives 1000, while 2.5 is refused, not rounded.
void readValue(const Json& j, int& v) {
  if (j.is_number_integer()) {
    long long x = j.get<long long>();
    if (x < INT32_MIN || x > INT32_MAX) typeError("a 32-bit integer", j);
    v = static_cast<int>(x);
  } else if (j.is_number_float() && std::fabs(j.get<double>()) < 2147483647.0 &&
             j.get<double>() == std::trunc(j.get<double>())) {
    // The range is checked first: casting a double outside it to an integer is undefined.
    v = static_cast<int>(j.get<double>());
  } else {
    typeError("an integer", j);
  }
}

void readValue(const Json& j, float& v) { v = number(j, "a number"); }
void readValue(const Json& j, double& v) {
  if (!j.is_number()) typeError("a number", j);
  v = j.get<double>();
}

void readValue(const Json& j, std::string& v) {
  if (!j.is_string()) typeError("a string", j);
  v = j.get<std::string>();
}

// Both keys are checked first because `[]` on a const JSON object requires the key to exist.
void readValue(const Json& j, Vec2& v) {
  if (j.is_array() && j.size() == 2) v = {number(j[0], "a number"), number(j[1], "a number")};
  else if (j.is_object() && j.contains("x") && j.contains("y")) v = {number(j["x"], "a number"), number(j["y"], "a number")};
  else typeError("[x, y]", j);
}

// A missing z becomes 0, so [1, 2] gives (1, 2, 0).
void readValue(const Json& j, Vec3& v) {
  if (j.is_array() && (j.size() == 2 || j.size() == 3))
    v = {number(j[0], "a number"), number(j[1], "a number"), j.size() == 3 ? number(j[2], "a number") : 0.0f};
  else if (j.is_object() && j.contains("x") && j.contains("y"))
    v = {number(j["x"], "a number"), number(j["y"], "a number"), j.contains("z") ? number(j["z"], "a number") : 0.0f};
  else typeError("[x, y] or [x, y, z]", j);
}

// Array components are stored as given, without scaling or clamping; alpha defaults to 1.
// "#ff8000" gives 1, 128/255 (about 0.5), 0 and alpha 1.
void readValue(const Json& j, Color& v) {
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    v = {number(j[0], "a number"), number(j[1], "a number"), number(j[2], "a number"),
         j.size() == 4 ? number(j[3], "a number") : 1.0f};
    return;
  }
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (!s.empty() && s[0] == '#' && (s.size() == 7 || s.size() == 9)) {
      // Reads the two digits at `i` and `i + 1`; the length check above keeps both inside the
      // string.
      auto hex = [&](std::size_t i) -> float {
        int val = 0;
        for (std::size_t k = i; k < i + 2; ++k) {
          char ch = s[k];
          int d = (ch >= '0' && ch <= '9') ? ch - '0'
                  : (ch >= 'a' && ch <= 'f') ? ch - 'a' + 10
                  : (ch >= 'A' && ch <= 'F') ? ch - 'A' + 10
                                             : -1;
          if (d < 0) typeError("a colour \"#rrggbb\" or \"#rrggbbaa\"", j);
          val = val * 16 + d;
        }
        return static_cast<float>(val) / 255.0f;
      };
      v = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
      return;
    }
  }
  typeError("a colour [r, g, b(, a)] or \"#rrggbb(aa)\"", j);
}

// Only the four-number array is accepted; unlike the vectors, there is no object form.
void readValue(const Json& j, Rect& v) {
  if (j.is_array() && j.size() == 4)
    v = {number(j[0], "a number"), number(j[1], "a number"), number(j[2], "a number"), number(j[3], "a number")};
  else typeError("[x, y, w, h]", j);
}

}  // namespace detail
}  // namespace engine
