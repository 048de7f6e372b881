/*
 * Runs a level's hint panel and holds the helpers for its panels. A click on a PanelButton finds
 * an operation by name on the panel's components and calls it directly. When PanelTips is enabled
 * it locks the game, wires its rows on the first opening, slides down and draws the rows from the
 * stored tip counter. Closing goes the other way: the slide up ends in a deactivation, and
 * onDisable gives the lock back.
 */
#include "game/ui/PanelTips.h"

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/core/Store.h"
#include "game/services/GameManager.h"
#include "game/ui/Localization.h"

namespace game {

namespace tw = engine::tween;

// ---- shared pieces of the level's panels ---------------------------------------------------------

namespace panels {

tw::Tween slideY(engine::Component& owner, engine::SceneObject* part, float y, float seconds,
                 std::function<void()> done) {
  // With no part there is no slide to wait for, so `done` runs at once, inside this call, and the
  // caller gets an empty tween.
  if (!part) {
    if (done) done();
    return {};
  }
  tw::killTweensOf(part);
  auto t = tw::localMoveY(part, y, seconds).ease(tw::Ease::OutExpo).setUpdate(true).link(&owner);
  if (done) t.onComplete(std::move(done));
  return t;
}

engine::UIText* textAt(engine::SceneObject* root, std::string_view path) {
  engine::SceneObject* o = root ? root->findChild(path) : nullptr;
  return o ? o->getComponent<engine::UIText>() : nullptr;
}

// A missing root, path or text component leaves everything as it is, so a panel may lack some of
// its texts.
void setTextKey(engine::SceneObject* root, std::string_view path, const std::string& key) {
  if (auto* t = textAt(root, path)) t->setText(Localization::Get(key));
}

void setCaptionKey(engine::SceneObject* root, std::string_view path, const std::string& key) {
  engine::SceneObject* o = root ? root->findChild(path) : nullptr;
  if (auto* t = o ? o->getComponentInChildren<engine::UIText>(true) : nullptr) t->setText(Localization::Get(key));
}

void showCoins() {
  auto& gd = GameData::getInstance();
  if (auto* m = gd.main.get())
    if (m->txtCoin) m->txtCoin->setText(std::to_string(gd.coin));
}

// Level 7 gives "level7tips"; refreshTips adds the row number to the same prefix for the text
// keys, as in "level7tips0".
std::string tipCounterKey() { return "level" + std::to_string(GameData::getInstance().cLevel) + "tips"; }

bool levelAcceptsPanels() {
  auto& gd = GameData::getInstance();
  return !gd.islock && !gd.isWin && !gd.isFail;
}

}  // namespace panels

// ---- PanelButton ---------------------------------------------------------------------------------

void PanelButton::awake() {
  // The listener holds a weak handle, because the button may still call it after this component
  // has gone.
  engine::Ref<PanelButton> self(this);
  if (auto* b = object().getComponent<engine::Button>())
    b->addListener([self](engine::SceneObject* g) { if (self) self->open(g); });
}

void PanelButton::open(engine::SceneObject* pressed) {
  if (!panel) return;
  // Each component whose type registers `message` is called, not just the first; the others are
  // passed over.
  for (auto* c : panel->getComponents<engine::Component>()) {
    const engine::ComponentType* type = c->type();
    if (auto* fn = type ? type->findMessage(message) : nullptr) (*fn)(*c, pressed);
  }
}

// ---- PanelTips -----------------------------------------------------------------------------------

void PanelTips::onEnable() {
  GameData::getInstance().lockGame(true, true);
  // This must come before the slide: it looks up `bg` when none is set and reads the closed
  // position while the part still rests there.
  if (!filled_) firstOpen();
  closing_ = false;
  if (bg) {
    tw::killTweensOf(bg.get());
    tw::localMoveY(bg.get(), kOpenY, kSlideSeconds).setUpdate(true).link(this);
  }
  GameManager::getInstance().playSfx("menuDrop");
  // The rows are redrawn on each opening, because the counter may have grown while the panel was
  // closed.
  refreshTips();
}

// The lock is released here and not in clickClose, so hiding the panel in another way gives the
// game back too.
void PanelTips::onDisable() {
  closing_ = false;
  GameData::getInstance().lockGame(false, true);
}

// Runs once per component, guarded by `filled_`; a second run would add the listeners again, and
// one click would then act twice.
void PanelTips::firstOpen() {
  filled_ = true;
  if (!bg) bg = object().findChild("bg");
  engine::SceneObject* b = bg.get();
  if (!b) return;
  panels::setTextKey(b, "Header/Text 1", "tipTitle");
  panels::setTextKey(b, "Header/Text 2", "tipTitle");
  startPos = b->transform().localPosition();
  tipTexts.clear();
  tipButtons.clear();
  locked.clear();
  engine::Ref<PanelTips> self(this);
  // Each row adds one entry to all three lists, an empty one where a part is missing, so that
  // index i means the same row in each of them.
  for (int i = 0; i < 3; ++i) {
    engine::SceneObject* row = b->findChild("bar" + std::to_string(i));
    tipTexts.emplace_back(panels::textAt(row, "Text"));
    engine::SceneObject* button = row ? row->findChild("btnOpenTip") : nullptr;
    tipButtons.emplace_back(button);
    locked.emplace_back(row ? row->findChild("locked") : nullptr);
    if (auto* btn = button ? button->getComponent<engine::Button>() : nullptr)
      btn->addListener([self](engine::SceneObject* g) { if (self) self->clickTipDetail(g); });
  }
  if (!btnClose) btnClose = b->findChild("btnClose");
  if (auto* btn = btnClose ? btnClose->getComponent<engine::Button>() : nullptr)
    btn->addListener([self](engine::SceneObject*) { if (self) self->clickClose(); });
}

// With level 5 and a counter of 1, row 0 shows "level5tips0", row 1 shows "tipAds" with its
// button, and row 2 shows "tipLocked" with its picture. From a counter of 3 on, all three tips are
// readable and no button is left.
void PanelTips::refreshTips() {
  const int level = GameData::getInstance().cLevel;
  const int opened = store::getInt(panels::tipCounterKey(), 0);
  for (std::size_t i = 0; i < tipTexts.size(); ++i) {
    const int row = static_cast<int>(i);
    std::string key = row < opened ? "level" + std::to_string(level) + "tips" + std::to_string(row)
                      : row == opened ? "tipAds"
                                      : "tipLocked";
    if (auto* t = tipTexts[i].get()) t->setText(Localization::Get(key));
    if (i < tipButtons.size() && tipButtons[i]) tipButtons[i]->setActive(row == opened);
    if (i < locked.size() && locked[i]) locked[i]->setActive(row > opened);
  }
}

void PanelTips::noReward() {
  if (panelNoTip) panelNoTip->setActive(true);
}

void PanelTips::rewardError() {
  if (panelNoTip) panelNoTip->setActive(true);
}

void PanelTips::clickClose() {
  // Further clicks during the slide are dropped, so it neither restarts nor sounds twice. onEnable
  // and onDisable clear the flag.
  if (closing_) return;
  closing_ = true;
  GameManager::getInstance().playSfx("menuUp");
  engine::Ref<PanelTips> self(this);
  auto hide = [self] { if (self) self->object().setActive(false); };
  if (!bg) {
    hide();
    return;
  }
  tw::killTweensOf(bg.get());
  tw::localMoveY(bg.get(), startPos.y, kSlideSeconds).setUpdate(true).link(this).onComplete(hide);
}

// The counter is not changed here, so the rows stay as they are until refreshTips runs.
void PanelTips::clickTipDetail(engine::SceneObject* /*g*/) {
  GameManager::getInstance().playSfx("click");
  if (auto* m = GameData::getInstance().main.get()) m->OpenKestrelLinkPopup();
}

LW_COMPONENT(PanelButton) {
  t.field("panel", &PanelButton::panel);
  t.field("message", &PanelButton::message);
}

LW_COMPONENT(PanelTips) {
  t.field("bg", &PanelTips::bg);
  t.field("btnClose", &PanelTips::btnClose);
  t.field("panelNoTip", &PanelTips::panelNoTip);
  t.message("refreshTips", &PanelTips::refreshTips);
  t.message("noReward", &PanelTips::noReward);
  t.message("rewardError", &PanelTips::rewardError);
  t.message("clickClose", &PanelTips::clickClose);
  t.message("clickTipDetail", &PanelTips::clickTipDetail);
}

}  // namespace game
