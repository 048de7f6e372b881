// The level scene's controller and panels read their texts through game/core's localizedText and
// select the language through selectLanguage; both are served by the scene's Localization tables.
#include "game/core/Texts.h"
#include "game/ui/Localization.h"

namespace game {
namespace {

[[maybe_unused]] const bool wired = [] {
  setTextSource([](const std::string& key) { return Localization::Get(key); });
  setLanguageSelector([](int localeNum) {
    if (Localization* l = Localization::Instance()) l->SetLanguage(localeNum);
  });
  return true;
}();

}  // namespace
}  // namespace game
