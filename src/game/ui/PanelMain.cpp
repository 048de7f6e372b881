/*
 * Leads from the splash scene to the main menu and from there to the next scene. On start the menu
 * lets time run, clears the screen from black, then sets up language, title and bottom row. Button
 * taps arrive in one handler that goes by object name. Leaving darkens the mask first and loads
 * the scene when that fade ends. The mask's active state ties this together: while it is on, taps
 * are dropped and no new fade to black begins.
 */
#include "game/ui/PanelMain.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "engine/scene/registry.h"
#include "engine/services/services.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/Store.h"
#include "game/services/GameManager.h"
#include "game/ui/Localization.h"
#include "game/ui/MenuCommon.h"

namespace game {

void StartSplash::start() { world().loadScene("mainMenu"); }

void PanelMain::start() {
  // A menu starts with time running: its fades and slides must not wait on a pause left behind.
  world().time().timeScale = 1.0f;
  GameManager::getInstance().init();
  fadeOut();
  selectSystemLanguage();
  initView();
  arrangeStoreButtons();
  GameManager::getInstance().playMusic("bgmusic", false);
}

void PanelMain::arrangeStoreButtons() {
  auto& links = engine::LinkOpener::instance();
  // The bottom row, left to right; the places it had in the scene, kept for whoever stays.
  std::vector<engine::RectTransform*> row, shown;
  for (const char* name : {"btnSetting", "btnShop", "btnGC", "btnReview", "btnMore"}) {
    // The two store buttons come from the component's fields, the others are looked up by name.
    // One that is missing or has no RectTransform drops out along with its place.
    engine::SceneObject* b = name == std::string_view("btnReview") ? btnReview.get()
                             : name == std::string_view("btnMore") ? btnMore.get()
                                                                   : world().find(name);
    auto* rt = b ? b->getComponent<engine::RectTransform>() : nullptr;
    if (!rt) continue;
    row.push_back(rt);
    bool configured = true;
    if (b == btnReview.get()) configured = !links.url("review").empty();
    if (b == btnMore.get()) configured = !links.url("moreGames").empty();
    b->setActive(configured);
    if (configured) shown.push_back(rt);
  }
  // Places are read from hidden buttons too, and before any button moves, so the row keeps its
  // original spots.
  std::vector<engine::Vec2> places;
  for (auto* rt : row) places.push_back(rt->anchoredPosition());
  std::sort(places.begin(), places.end(), [](engine::Vec2 a, engine::Vec2 b) { return a.x < b.x; });
  // The leftmost places stay empty: with 5 buttons found and 3 shown, first is 5 - 3 = 2, and the
  // shown ones take places 2, 3 and 4 in the order of the name list.
  std::size_t first = places.size() - shown.size();
  for (std::size_t i = 0; i < shown.size(); ++i) shown[i]->setAnchoredPosition(places[first + i]);
}

// Switches the whole list off before choosing, because the settings panel calls this again after a
// language change and the old title must go.
void PanelMain::initView() {
  for (auto& t : titles)
    if (t) t->setActive(false);
  int lang = GameData::getInstance().GetSystemLaguage();
  // Languages 1 to 4 use the title of the same index, anything else title 0. The size check below
  // means a shorter list shows no title instead of being read past its end.
  std::size_t index = lang >= 1 && lang <= 4 ? static_cast<std::size_t>(lang) : 0;
  if (index < titles.size() && titles[index]) titles[index]->setActive(true);
}

void PanelMain::OnClick(engine::SceneObject* g) {
  if (!g) return;
  // While the screen fades (in from black, or out to the next scene) the buttons wait: a panel
  // opened now would stop game time and hold the fade half way, leaving the screen black.
  if (mask && mask->object().activeSelf()) return;
  auto& gm = GameManager::getInstance();
  const std::string& name = g->name();
  if (name == "btnStart") {
    gm.playSfx("click");
    fadeIn(store::getInt("StartCutPlayed", 0) == 1 ? "LevelMenu" : "startCutScene");
  } else if (name == "btnSetting") {
    gm.playSfx("click");
    if (panelSetting) panelSetting->setActive(true);
  } else if (name == "btnShop") {
    gm.playSfx("click");
    if (panelShop) {
      panelShop->setActive(true);
      panelShop->sendMessage("showMe");  // the shop slides itself in
    }
  } else if (name == "btnGC") {
    gm.playSfx("click");
    gm.ShowLeaderboard();
  } else if (name == "btnReview") {
    gm.playSfx("click");
    engine::LinkOpener::instance().open("review");
  } else if (name == "btnMore") {
    gm.playSfx("click");
    engine::LinkOpener::instance().open("moreGames");
  } else if (name == "btnRate") {
    // One tap uses canPop up, and PopupClosedMethod gives it back; until then further taps do
    // nothing.
    if (!canPop) return;
    gm.playSfx("click");
    canPop = false;
  }
}

void PanelMain::fadeOut() {
  // The fade runs on game time (unscaled is false), so start sets timeScale before calling this.
  fadeFromBlack(mask.get(), this, false, [this] { fadeOutOver(); });
}

void PanelMain::fadeIn(const std::string& sceneName) {
  // The next scene's pictures are made while the screen fades.
  if (fadeToBlack(mask.get(), this, false, [this, sceneName] { fadeInOver(sceneName); })) world().prepareScene(sceneName);
}

void PanelMain::OnUpdateTween(float value) { setMaskAlpha(mask.get(), value); }

void PanelMain::fadeOutOver() {
  // Frees the buttons, and lets a later fadeIn start.
  if (mask) mask->object().setActive(false);
}

void PanelMain::fadeInOver(const std::string& sceneName) { world().loadScene(sceneName); }

LW_COMPONENT(StartSplash) {}

LW_COMPONENT(PanelMain) {
  t.field("btnStart", &PanelMain::btnStart);
  t.field("btnMore", &PanelMain::btnMore);
  t.field("btnReview", &PanelMain::btnReview);
  t.field("btnRate", &PanelMain::btnRate);
  t.field("titles", &PanelMain::titles);
  t.field("toggleMusic", &PanelMain::toggleMusic);
  t.field("toggleSFX", &PanelMain::toggleSFX);
  t.field("mask", &PanelMain::mask);
  t.field("panelShop", &PanelMain::panelShop);
  t.field("panelFade", &PanelMain::panelFade);
  t.field("panelSetting", &PanelMain::panelSetting);
  t.field("canPop", &PanelMain::canPop);
  t.message("OnClick", &PanelMain::OnClick);
  t.message("PopupClosedMethod", &PanelMain::PopupClosedMethod);
  t.message("initView", &PanelMain::initView);
}

}  // namespace game
