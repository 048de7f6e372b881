// What the headless driver asks of the game: the level's state, the win panel's figures and the
// item-bar slot that holds an item.
#include "engine/play/play.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/UIItemBar.h"

namespace game {
namespace {

[[maybe_unused]] const bool registered = [] {
  using engine::play::registerCondition;
  using engine::play::registerValue;
  registerCondition("won", [] { return GameData::getInstance().isWin; });
  registerCondition("failed", [] { return GameData::getInstance().isFail; });
  registerCondition("locked", [] { return GameData::getInstance().islock; });
  registerCondition("playing", [] { return !GameData::getInstance().isWin && !GameData::getInstance().isFail; });
  registerValue("stars", [] {
    auto* m = GameData::getInstance().main.get();
    return m ? double(m->shownStars()) : 0.0;
  });
  registerValue("score", [] {
    auto* m = GameData::getInstance().main.get();
    return m ? double(m->shownScore()) : 0.0;
  });
  engine::play::setItemSlotFinder([](engine::SceneObject* item) -> engine::SceneObject* {
    auto* w = engine::World::currentOrNull();
    auto* bar = w ? UIItemBar::find(*w) : nullptr;
    return bar ? bar->slotHolding(item) : nullptr;
  });
  return true;
}();

}  // namespace
}  // namespace game
