// The hooks the game registers: startup hooks, conditions, values, the item-bar slot finder, and
// the device language.
#include <cstdlib>
#include <map>

#include "engine/play/play.h"

namespace engine {

namespace {

// Keeps callbacks and a language setting that other code hands over, and gives them back on
// request. Each store is a static inside an accessor function, built on first use, so registering
// works even from another file's static initialisers. Startup hooks run together against a World,
// while conditions and values are looked up by name and evaluated at each request.
std::vector<StartupHook>& startupHooks() {
  static std::vector<StartupHook> hooks;
  return hooks;
}

std::string& languageOverride() {
  static std::string code;
  return code;
}

}  // namespace

bool addStartupHook(StartupHook hook) {
  startupHooks().push_back(std::move(hook));
  return true;
}

// Hooks run in the order they were added and stay in the list, so a second call runs them again.
void runStartupHooks(World& world) {
  for (auto& h : startupHooks()) h(world);
}

void setDeviceLanguage(std::string code) { languageOverride() = std::move(code); }

std::string languageFromLocale(std::string_view locale) {
  // language[_TERRITORY][.codeset][@modifier]
  std::string_view lang = locale.substr(0, locale.find_first_of("_.@"));
  if (lang.empty() || lang == "C" || lang == "POSIX") return "en";
  std::string out;
  for (char c : lang) out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (out == "zh") {
    std::string_view rest = locale.substr(lang.size());
    std::string_view territory;
    // For "zh_TW.UTF-8", rest is "_TW.UTF-8" and the dot is at 3, so two characters from index 1
    // give "TW". With no suffix the huge count is clamped to the end.
    if (!rest.empty() && rest[0] == '_') territory = rest.substr(1, rest.find_first_of(".@") - 1);
    if (territory == "TW" || territory == "HK" || territory == "MO" || rest.find("Hant") != std::string_view::npos ||
        rest.find("hant") != std::string_view::npos)
      return "zh-Hant";
  }
  return out;
}

// An override is returned as given, without languageFromLocale. Unset or empty variables are
// skipped, but LC_ALL set to "C" gives "en" without consulting LANG.
std::string deviceLanguage() {
  if (!languageOverride().empty()) return languageOverride();
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return languageFromLocale(v);
  }
  return "en";
}

namespace play {

namespace {

struct Hooks {
  std::map<std::string, std::function<bool()>, std::less<>> conditions;
  std::map<std::string, std::function<double()>, std::less<>> values;
  ItemSlotFinder slotFinder;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace

void registerCondition(std::string name, std::function<bool()> fn) { hooks().conditions[std::move(name)] = std::move(fn); }
void registerValue(std::string name, std::function<double()> fn) { hooks().values[std::move(name)] = std::move(fn); }
// Finders chain: the newest is asked first, and earlier ones only when it returns null. An empty
// finder leaves the current one in place.
void setItemSlotFinder(ItemSlotFinder finder) {
  ItemSlotFinder previous = std::move(hooks().slotFinder);
  if (!previous || !finder) {
    hooks().slotFinder = finder ? std::move(finder) : std::move(previous);
    return;
  }
  hooks().slotFinder = [latest = std::move(finder), previous = std::move(previous)](SceneObject* item) {
    SceneObject* slot = latest(item);
    return slot ? slot : previous(item);
  };
}

// An unknown name or an empty function gives nullopt, which callers can tell apart from a false
// result.
std::optional<bool> condition(std::string_view name) {
  auto it = hooks().conditions.find(name);
  if (it == hooks().conditions.end() || !it->second) return std::nullopt;
  return it->second();
}

std::optional<double> value(std::string_view name) {
  auto it = hooks().values.find(name);
  if (it == hooks().values.end() || !it->second) return std::nullopt;
  return it->second();
}

ItemSlotFinder& itemSlotFinder() { return hooks().slotFinder; }

}  // namespace play
}  // namespace engine
