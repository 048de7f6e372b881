/*
 * Shows the settings and applies each change at once to the game and the store. Opening goes from
 * store to controls, with `applying_` set so that handlers triggered by those writes do nothing,
 * and slides the background in while `islock` holds the close button back. The toggle and slider
 * handlers go the other way, from control to game state and store. UIToggle_OnOff stands apart
 * from the panel: it follows one Toggle, swapping its sprite, moving its overlay and fading that
 * overlay with the press.
 */
#include "game/ui/PanelSetting.h"

#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/core/Store.h"
#include "game/services/GameManager.h"
#include "game/ui/Localization.h"
#include "game/ui/MenuCommon.h"
#include "game/ui/PanelMain.h"

namespace game {

namespace {

// The panel's own control of that name (or, failing that, the scene's).
template <class T>
T* componentOf(const engine::SceneObject& panel, std::string_view name) {
  engine::SceneObject* o = panel.findDescendant(name);
  if (!o) o = engine::world().findAny(name);
  return o ? o->getComponent<T>() : nullptr;
}

}  // namespace

void PanelSetting::onEnable() {
  if (!opened_) {
    opened_ = true;
    if (auto* pm = engine::world().findAny("PanelMain")) panelMain = pm->getComponent<PanelMain>();
    bg = object().findChild("bg");
    // Read before the first slide moves the background, since closing slides it back to this
    // height.
    if (bg) startY = bg->transform().localPosition().y;
    refresh();
  }
  islock = true;
  auto& gd = GameData::getInstance();
  auto& gm = GameManager::getInstance();
  float volume = store::getFloat("volume", 1.0f);
  applying_ = true;
  if (auto* s = componentOf<engine::Slider>(object(), "Slider")) s->setValue(volume);
  gm.changeVolume(volume);
  // In both flags 0 means on and 1 means off, so with nothing stored music and effects are on.
  // That is why the toggles below compare with 0.
  gd.isSoundOn = store::getInt("sound", 0);
  gd.isSfxOn = store::getInt("sfx", 0);
  if (auto* t = componentOf<engine::Toggle>(object(), "ToggleMusic")) t->setIsOn(gd.isSoundOn == 0);
  if (auto* t = componentOf<engine::Toggle>(object(), "ToggleSfx")) t->setIsOn(gd.isSfxOn == 0);
  showRadios();
  applying_ = false;
  if (bg) {
    // Runs in real time, so the panel also opens while game time stands still. The lock falls at
    // the end, which keeps a close from starting against this slide.
    engine::tween::localMoveY(bg.get(), 0.0f, 0.2f).setUpdate(true).link(this).onComplete([this] { islock = false; });
  } else {
    islock = false;
  }
  gm.playSfx("menuDrop");
}

// The radio of the stored language is on; "Radio Device" while the language follows the device.
void PanelSetting::showRadios() {
  int stored = GameData::storedLanguage();
  // Puts back the earlier value instead of false, because onEnable calls this within its own
  // guarded stretch and ends that itself.
  bool was = applying_;
  applying_ = true;
  for (int i = 0; i < GameData::languageCount; ++i)
    if (auto* t = componentOf<engine::Toggle>(object(), "Radio " + std::to_string(i))) t->setIsOn(stored == i);
  if (auto* t = componentOf<engine::Toggle>(object(), "Radio Device")) t->setIsOn(stored < 0);
  applying_ = was;
}

void PanelSetting::refresh() {
  // The language has to be set before the texts are looked up. The menu's title follows where the
  // scene has a PanelMain.
  selectSystemLanguage();
  initText();
  if (auto* pm = panelMain.get()) pm->initView();
}

void PanelSetting::initText() {
  // Each string serves twice, as the name of the text object and as its localization key.
  for (const char* key : {"settingMusic", "settingSfx", "settingVolume"})
    if (auto* t = componentOf<engine::UIText>(object(), key)) t->setText(Localization::Get(key));
}

void PanelSetting::OnToggle(engine::SceneObject* toggleObject) {
  if (applying_ || !toggleObject) return;
  auto* toggle = toggleObject->getComponent<engine::Toggle>();
  if (!toggle) return;
  auto& gd = GameData::getInstance();
  auto& gm = GameManager::getInstance();
  const std::string& name = toggleObject->name();
  bool on = toggle->isOn;
  if (name == "ToggleMusic") {
    gm.playSfx("click");
    gd.isSoundOn = on ? 0 : 1;
    if (on) gm.playMusic("bgmusic", false);
    else gm.stopBGMusic();
    store::setInt("sound", gd.isSoundOn);
  } else if (name == "ToggleSfx") {
    gm.playSfx("click");
    gd.isSfxOn = on ? 0 : 1;
    if (!on) gm.stopAllSFX();
    store::setInt("sfx", gd.isSfxOn);
  } else if (name.starts_with("Radio ")) {
    // "Radio 0".."Radio 4" pick a language by its index; "Radio Device" goes back to the device's.
    int lang = -1;
    std::string which = name.substr(6);
    if (which != "Device") {
      // Accepts a single digit below languageCount: "Radio 2" gives '2' - '0' = 2, while "Radio
      // 12" is dropped before any sound or store.
      if (which.size() != 1 || which[0] < '0' || which[0] >= '0' + GameData::languageCount) return;
      lang = which[0] - '0';
    }
    gm.playSfx("click");
    // A radio going off stores nothing; the one going on writes the language.
    if (on) {
      store::setInt("language", lang);
      refresh();
    }
  }
}

void PanelSetting::changeVolume(engine::SceneObject* sliderObject) {
  if (applying_ || !sliderObject) return;
  auto* slider = sliderObject->getComponent<engine::Slider>();
  if (!slider) return;
  GameManager::getInstance().changeVolume(slider->value());
  store::setFloat("volume", slider->value());
}

void PanelSetting::OnClick(engine::SceneObject* g) {
  if (islock || !g) return;
  if (g->name() == "btnNo") {
    islock = true;
    GameManager::getInstance().playSfx("menuUp");
    // Shared by both ways out: after the slide back to startY, or at once when there is no
    // background to slide.
    auto close = [this] {
      object().setActive(false);
      islock = false;
    };
    if (bg) engine::tween::localMoveY(bg.get(), startY, 0.2f).setUpdate(true).link(this).onComplete(close);
    else close();
  }
}

// ---- UIToggle_OnOff ------------------------------------------------------------------------------

engine::Toggle* UIToggle_OnOff::toggle() const { return object().getComponent<engine::Toggle>(); }

void UIToggle_OnOff::awake() {
  // Kept as the picture for "off", because OnValueChanged overwrites the image's sprite when the
  // toggle goes on.
  if (auto* img = m_Target.get()) ownSprite_ = img->sprite;
}

void UIToggle_OnOff::onEnable() {
  listening_ = true;
  auto* t = toggle();
  // The listener is added once and stays through later disabling, when `listening_` mutes it.
  // Without this check each enable would add another.
  if (t && !subscribed_) {
    subscribed_ = true;
    engine::Ref<UIToggle_OnOff> self(this);
    t->addListener([self](engine::Toggle*, bool on) {
      if (auto* s = self.get()) s->OnValueChanged(on);
    });
  }
  if (m_PressOverlay)
    if (auto* c = dynamic_cast<engine::Colored*>(m_PressOverlay->getComponent<engine::UIGraphic>())) {
      // Ends a fade left from the last time and clears the overlay, so the control does not come
      // back looking half pressed.
      engine::tween::killTweensOf(m_PressOverlay.get());
      engine::Color col = c->color();
      col.a = 0;
      c->setColor(col);
    }
  wasPressed_ = false;
  // Catches up with a change the muted listener passed over while this was disabled.
  if (t) OnValueChanged(t->isOn);
}

void UIToggle_OnOff::onDisable() { listening_ = false; }

void UIToggle_OnOff::OnValueChanged(bool on) {
  if (!listening_ || !isActiveAndEnabled()) return;
  auto* img = m_Target.get();
  if (!img) return;
  img->sprite = on ? m_ActiveSprite : ownSprite_;
  if (m_PressOverlay)
    if (auto* rt = m_PressOverlay->getComponent<engine::RectTransform>())
      rt->setAnchoredPosition(on ? m_PressActivePos : m_PressInactivePos);
}

void UIToggle_OnOff::fadeOverlay(float alpha, float seconds) {
  if (!m_PressOverlay) return;
  // A running fade is stopped first, so that two never pull at the same alpha. With zero seconds
  // the alpha is set directly, without a tween.
  engine::tween::killTweensOf(m_PressOverlay.get());
  if (seconds <= 0) {
    if (auto* g = m_PressOverlay->getComponent<engine::UIGraphic>()) {
      engine::Color c = g->color();
      c.a = alpha;
      g->setColor(c);
    }
    return;
  }
  engine::tween::fade(m_PressOverlay.get(), alpha, seconds).setUpdate(true);
}

// The toggle takes the pointer; its pressed state tells when the primary pointer went down and up.
double UIToggle_OnOff::nextWake() const {
  auto* t = toggle();
  // Also asks to be woken when the last update saw a press, so that update runs once more after
  // the release and can fade the overlay out.
  return wasPressed_ || (t && t->pressed()) ? 0 : engine::kNoWake;
}

void UIToggle_OnOff::update() {
  auto* t = toggle();
  bool pressed = t && t->pressed();
  // Only a change since the last update starts a fade: a press held over ten updates fades in
  // once. On release m_InstaOut clears the overlay at once instead of over 0.1 seconds.
  if (pressed && !wasPressed_) fadeOverlay(1.0f, 0.1f);
  if (!pressed && wasPressed_) fadeOverlay(0.0f, m_InstaOut ? 0.0f : 0.1f);
  wasPressed_ = pressed;
}

LW_COMPONENT(PanelSetting) {
  t.message("OnClick", &PanelSetting::OnClick);
  t.message("OnToggle", &PanelSetting::OnToggle);
  t.message("changeVolume", &PanelSetting::changeVolume);
  t.message("refresh", &PanelSetting::refresh);
  t.message("initText", &PanelSetting::initText);
}

LW_COMPONENT(UIToggle_OnOff) {
  t.field("m_Target", &UIToggle_OnOff::m_Target);
  t.field("m_ActiveSprite", &UIToggle_OnOff::m_ActiveSprite);
  t.field("m_PressOverlay", &UIToggle_OnOff::m_PressOverlay);
  t.field("m_PressActivePos", &UIToggle_OnOff::m_PressActivePos);
  t.field("m_PressInactivePos", &UIToggle_OnOff::m_PressInactivePos);
  t.field("m_InstaOut", &UIToggle_OnOff::m_InstaOut);
}

}  // namespace game
