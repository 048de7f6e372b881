/*
 * Keeps one text in step with the chosen language by registering refresh with the scene's
 * Localization on waking and removing it on destruction.
 */
#include "game/ui/TextLocalizer.h"

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

namespace game {

void TextLocalizer::awake() {
  text = object().getComponent<engine::UIText>();
  if (!text || key.empty()) {
    world().destroy(this);
    return;
  }
  if (Localization* loc = Localization::Instance()) {
    registeredWith_ = loc;
    token_ = loc->onLocalize.add([this] { refresh(); });
  }
}

void TextLocalizer::onEnable() {
  // awake may already have marked this component as destroyed, and then the text must stay
  // untouched.
  if (!destroyed()) refresh();
}

void TextLocalizer::onDestroy() {
  if (Localization* loc = registeredWith_.get()) loc->onLocalize.remove(token_);
  registeredWith_.reset();
}

void TextLocalizer::refresh() {
  if (auto* t = text.get()) t->setText(Localization::Get(key));
}

LW_COMPONENT(TextLocalizer) { t.field("key", &TextLocalizer::key); }

}  // namespace game
