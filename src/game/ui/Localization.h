// Localization: the language tables of a scene and the choice of the current language.
//
// Every scene that shows text holds one Localization (a scene singleton). Its `languages` name the
// five language files in LocaleNum order, as resource names below the asset root ("lang/English";
// ".txt" is added when the name has no file of its own). The first SetLanguage reads and parses all of
// them (Generate); each table is stored under its file's name without folder and extension.
//
// Language files: one entry per line, `key=value`; key and value are the trimmed texts before and
// after the first "="; a line without "=" is skipped; "\n" (backslash, n) in a value is a line break.
// A carriage return before the line feed is trimmed away. Data faults (a missing or unreadable file,
// a repeated key, a line that is not UTF-8) are logged with the file and the line; the rest of the
// file is read normally and the first value of a repeated key is kept.
//
// Looking up a key before any language was selected selects English first. A key missing from the
// selected table reads as the key itself.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ui/Singleton.h"

namespace game {

class Localization : public Singleton<Localization> {
 public:
  static constexpr const char* kTypeName = "Localization";
  using Table = std::map<std::string, std::string, std::less<>>;

  // Callbacks raised after every language selection, in order of registration.
  class Event {
   public:
    using Token = int;
    Token add(std::function<void()> fn);
    void remove(Token token);
    void raise();
    std::size_t size() const { return slots_.size(); }

   private:
    std::vector<std::pair<Token, std::function<void()>>> slots_;
    Token next_ = 1;
  };

  Event onLocalize;
  std::vector<std::string> languages;  // resource names, in LocaleNum order
  // Built by the first SetLanguage: file name -> table.
  std::optional<std::map<std::string, Table, std::less<>>> data;

  // The text of `key` in the scene's current language (the key itself without a Localization).
  static std::string Get(std::string_view key);
  std::string GetString(std::string_view key);
  // Selects language `id`; an id at or beyond the number of files changes nothing.
  void SetLanguage(int id);
  void Generate();
  // The selected table; nullptr before a selection.
  const Table* CurrentData() const { return current_; }
  // The index last selected, -1 before a selection.
  int currentLanguage() const { return currentIndex_; }

  // Parses the text of one language file; `fileName` names it in log lines.
  static Table parse(std::string_view text, const std::string& fileName);
  // The name a language file's table is stored under: "lang/English.txt" -> "English".
  static std::string tableName(std::string_view resource);

 private:
  const Table* current_ = nullptr;
  int currentIndex_ = -1;
};

// The language index (LocaleNum) for a device language code or locale: "zh", "zh_CN", "zh-SG",
// "zh-Hans" -> 1; "zh_TW", "zh-HK", "zh_MO", "zh-Hant" -> 2; "ja" -> 3; "ko" -> 4; anything else -> 0.
// Case and the separator ("_" or "-") do not matter; a codeset or modifier (".UTF-8", "@euro") is
// ignored.
int localeNumForLanguage(std::string_view code);

}  // namespace game
