/*
 * Routes text lookups and language changes through two replaceable callbacks.
 */
#include "game/core/Texts.h"

namespace game {
namespace {
// Built on first use, so a setter may run during another file's static initialization.
TextSource& source() {
  static TextSource s;
  return s;
}
LanguageSelector& selector() {
  static LanguageSelector s;
  return s;
}
}  // namespace

std::string localizedText(const std::string& key) { return source() ? source()(key) : key; }
void selectLanguage(int localeNum) {
  if (selector()) selector()(localeNum);
}
void setTextSource(TextSource s) { source() = std::move(s); }
void setLanguageSelector(LanguageSelector s) { selector() = std::move(s); }

}  // namespace game
