// TextLocalizer: fills the UI text of its object with the text of `key` in the scene's language,
// when it is enabled and again after every language selection. Without a text or a key it removes
// itself and leaves the text as it is.
#pragma once

#include <string>

#include "engine/scene/scene.h"
#include "game/ui/Localization.h"

namespace engine {
class UIText;
}

namespace game {

class TextLocalizer : public engine::Component {
 public:
  std::string key;
  engine::Ref<engine::UIText> text;

  void awake() override;
  void onEnable() override;
  void onDestroy() override;
  void refresh();

 private:
  engine::Ref<Localization> registeredWith_;
  Localization::Event::Token token_ = 0;
};

}  // namespace game
