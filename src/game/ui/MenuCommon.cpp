/*
 * Sets the language a menu starts with and runs the black fades of a mask image. Both fades switch
 * the mask object on, set the starting alpha at once and hand over to one shared linear tween of
 * one second. The fade to black takes a mask that is already showing as a sign of being busy, so a
 * caller of the fade from black has to switch the mask off in `done` before the screen can darken
 * again.
 */
#include "game/ui/MenuCommon.h"

#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/ui/Localization.h"

namespace game {

void selectSystemLanguage() {
  if (Localization* loc = Localization::Instance()) loc->SetLanguage(GameData::getInstance().GetSystemLaguage());
}

void setMaskAlpha(engine::UIImage* mask, float value) {
  if (mask) mask->setColor({0, 0, 0, value});
}

namespace {

void runFade(engine::UIImage* mask, engine::Component* owner, bool unscaled, float from, float to,
             std::function<void()> done) {
  engine::Ref<engine::UIImage> ref(mask);
  auto t = engine::tween::value(from, to, 1.0f, [ref](float v) { setMaskAlpha(ref.get(), v); })
               .ease(engine::tween::Ease::Linear)
               .setUpdate(unscaled)
               .link(&mask->object());
  if (owner) t.link(owner);
  t.onComplete(std::move(done));
}

}  // namespace

void fadeFromBlack(engine::UIImage* mask, engine::Component* owner, bool unscaled, std::function<void()> done) {
  if (!mask) return;
  mask->object().setActive(true);
  setMaskAlpha(mask, 1);
  runFade(mask, owner, unscaled, 1, 0, std::move(done));
}

bool fadeToBlack(engine::UIImage* mask, engine::Component* owner, bool unscaled, std::function<void()> done) {
  if (!mask || mask->object().activeInHierarchy()) return false;
  mask->object().setActive(true);
  setMaskAlpha(mask, 0);
  runFade(mask, owner, unscaled, 0, 1, std::move(done));
  return true;
}

}  // namespace game
