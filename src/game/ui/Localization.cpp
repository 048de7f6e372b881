/*
 * Loads the language tables and answers text lookups from the selected one. SetLanguage builds the
 * tables on first use, points `current_` into them and then raises onLocalize, so callbacks
 * already read the new language. Lookups fall back to the key itself, so a missing text stays
 * visible instead of failing.
 */
#include "game/ui/Localization.h"

#include "game/core/GameData.h"

#include <cctype>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/core/textfile.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

namespace game {


// ---- event ---------------------------------------------------------------------------------------

Localization::Event::Token Localization::Event::add(std::function<void()> fn) {
  // Tokens count upwards and are not reused on removal, so an old token cannot remove a later
  // callback.
  Token t = next_++;
  slots_.emplace_back(t, std::move(fn));
  return t;
}

void Localization::Event::remove(Token token) {
  std::erase_if(slots_, [token](const auto& s) { return s.first == token; });
}

void Localization::Event::raise() {
  // A callback may register or unregister others; run the ones registered when the event was raised
  // and still registered when their turn comes.
  auto tokens = slots_;
  for (auto& [token, fn] : tokens) {
    bool still = false;
    for (auto& s : slots_) still = still || s.first == token;
    if (still && fn) fn();
  }
}

std::string Localization::tableName(std::string_view resource) {
  std::size_t slash = resource.find_last_of("/\\");
  if (slash != std::string_view::npos) resource.remove_prefix(slash + 1);
  // Only the last dot counts, and a leading one is kept: "a.b.txt" gives "a.b", ".txt" stays
  // whole.
  std::size_t dot = resource.rfind('.');
  if (dot != std::string_view::npos && dot > 0) resource = resource.substr(0, dot);
  return std::string(resource);
}

// ---- tables and lookups --------------------------------------------------------------------------

void Localization::Generate() {
  // Replacing the map destroys the old tables, so `current_` must be cleared with it or it would
  // dangle.
  data.emplace();
  current_ = nullptr;
  currentIndex_ = -1;
  auto& assets = engine::Assets::instance();
  for (const std::string& name : languages) {
    // "lang/English" names the file lang/English.txt.
    std::string file = name;
    // Adds ".txt" only if the name has no extension, which shows when tableName removes nothing
    // but the folder.
    if (!assets.exists(file) && tableName(file) == file.substr(file.find_last_of("/\\") + 1)) file += ".txt";
    std::string error;
    auto text = assets.readText(file, &error);
    // An unreadable file still gets an empty table, so its language can be selected and shows
    // keys.
    if (!text) engine::logWarn("language file " + file + ": " + error);
    (*data)[tableName(name)] = text ? parse(*text, file) : Table{};
  }
}

void Localization::SetLanguage(int id) {
  if (!data) Generate();
  if (id < 0 || id >= static_cast<int>(languages.size())) return;
  auto it = data->find(tableName(languages[static_cast<std::size_t>(id)]));
  if (it == data->end()) return;
  current_ = &it->second;
  currentIndex_ = id;
  // Lines break by the rules of the language shown (LocaleNum order).
  static const char* const tags[] = {"en", "zh-Hans", "zh-Hant", "ja", "ko"};
  engine::setTextLanguage(id < 5 ? tags[id] : "");
  onLocalize.raise();
}

std::string Localization::GetString(std::string_view key) {
  // Selecting sets `current_` before raising the event, so a callback that looks up text does not
  // select again.
  if (!current_ && !languages.empty()) SetLanguage(0);
  if (current_)
    if (auto it = current_->find(key); it != current_->end()) return it->second;
  return std::string(key);
}

std::string Localization::Get(std::string_view key) {
  Localization* l = Instance();
  return l ? l->GetString(key) : std::string(key);
}

// ---- device language -----------------------------------------------------------------------------

int localeNumForLanguage(std::string_view code) { return GameData::localeFromLanguageTag(std::string(code)); }

LW_COMPONENT(Localization) { t.field("languages", &Localization::languages); }

}  // namespace game
