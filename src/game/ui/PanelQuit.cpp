/*
 * Asks before the game ends: yes requests the quit from the window, no hides the question. A click
 * from an object of another name gets the sound and nothing more.
 */
#include "game/ui/PanelQuit.h"

#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "game/services/GameManager.h"

namespace game {

void PanelQuit::onEnable() { GameManager::getInstance().playSfx("menuDrop"); }

void PanelQuit::OnClick(engine::SceneObject* g) {
  if (!g) return;
  GameManager::getInstance().playSfx("click");
  if (g->name() == "btnYes") {
    engine::logInfo("quit: asked by the player");
    engine::Window::requestQuit();
  } else if (g->name() == "btnNo") {
    object().setActive(false);
  }
}

LW_COMPONENT(PanelQuit) { t.message("OnClick", &PanelQuit::OnClick); }

}  // namespace game
