// Small pieces the menu scenes share: the language selection every menu makes when it starts, and
// the black full-screen fade of a mask image.
#pragma once

#include <functional>
#include <string>

#include "engine/scene/scene.h"

namespace engine {
class UIImage;
}

namespace game {

// SetLanguage(GetSystemLaguage()) on the scene's Localization (nothing without one).
void selectSystemLanguage();

// Fades of a full-screen mask image. `fadeFromBlack` shows the mask black and clears it to
// transparent in one second, then hides it; `fadeToBlack` does nothing while the mask is shown (a
// fade is running), otherwise darkens it in one second and runs `done`. `owner` ties the tween's
// life to a component; `unscaled` runs it in real time.
void fadeFromBlack(engine::UIImage* mask, engine::Component* owner, bool unscaled, std::function<void()> done);
bool fadeToBlack(engine::UIImage* mask, engine::Component* owner, bool unscaled, std::function<void()> done);
// Colours the mask black with alpha `value` (the fades' per-step colouring).
void setMaskAlpha(engine::UIImage* mask, float value);

}  // namespace game
