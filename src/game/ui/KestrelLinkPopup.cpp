/*
 * Dresses and shows the link popup, and rewards following its link. OpenKestrelLinkPopup picks a
 * sprite folder from the device language and activates the object; OpenUrl raises the stored tip
 * counter and messages the tips panel; close only hides the object, so the same popup can be
 * opened again.
 */
#include "game/ui/KestrelLinkPopup.h"

#include "engine/scene/registry.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/core/Store.h"
#include "game/services/GameManager.h"
#include "game/ui/PanelTips.h"

namespace game {

// Both sprites are set before activation, so the popup never appears with the pictures of an
// earlier opening.
void KestrelLinkPopup::OpenKestrelLinkPopup() {
  const std::string folder = kestrelFolderFor(GameData::localeFromLanguageTag(deviceLanguageTag()));
  if (auto* img = object().getComponent<engine::UIImage>()) img->sprite = folder + "cpbb";
  const int k = world().random().range(1, 7);
  if (auto* inner = object().findChild("Image"))
    if (auto* img = inner->getComponent<engine::UIImage>()) img->sprite = folder + std::to_string(k);
  object().setActive(true);
}

void KestrelLinkPopup::OpenUrl() {
  engine::LinkOpener::instance().open(kLinkKey);
  const std::string key = panels::tipCounterKey();
  // Stored before refreshTips is sent, so the redraw can find the new count.
  store::setInt(key, store::getInt(key, 0) + 1);
  if (auto* tips = world().find("PanelTips")) tips->sendMessage("refreshTips");
}

void KestrelLinkPopup::close() {
  GameManager::getInstance().playSfx("click");
  object().setActive(false);
}

KestrelLinkPopup* KestrelLinkPopup::find(engine::World& w) {
  engine::SceneObject* o = w.findAny("KestrelLinkPopup");
  return o ? o->getComponent<KestrelLinkPopup>() : nullptr;
}

LW_COMPONENT(KestrelLinkPopup) {
  t.message("OpenKestrelLinkPopup", &KestrelLinkPopup::OpenKestrelLinkPopup);
  t.message("OpenUrl", &KestrelLinkPopup::OpenUrl);
  t.message("close", &KestrelLinkPopup::close);
}

}  // namespace game
