// Where the level scene's texts come from. The localization tables plug in here; until they do, a
// key shows as itself (the same thing a missing key shows).
#pragma once

#include <functional>
#include <string>

namespace game {

using TextSource = std::function<std::string(const std::string& key)>;
using LanguageSelector = std::function<void(int localeNum)>;

// The localized text of `key` in the selected language; the key itself when unknown.
std::string localizedText(const std::string& key);
// Selects the language of localizedText (GameData::LocaleNum).
void selectLanguage(int localeNum);

// Installed by the localization module at start-up. Passing an empty function restores the default.
void setTextSource(TextSource source);
void setLanguageSelector(LanguageSelector selector);

}  // namespace game
