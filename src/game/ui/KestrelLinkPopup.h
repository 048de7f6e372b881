// KestrelLinkPopup: the promotion popup of our sister game, on the level scene's object
// "KestrelLinkPopup" (an image) with its child "Image" (a second image, which is the link button)
// and a close button "btnClose".
//
// Opening it dresses it in the device's language (not the saved one): the frame gets the sprite
// FOLDER + "cpbb" and the picture FOLDER + k for a k drawn from 1 to 7, FOLDER being "Chinese/",
// "ChineseTran/", "Japanese/", "Korean/" or "English/" (every other language).
//
// Following the link opens the store page configured under the link key "promoted" (nothing opens
// while that address is empty) and grants one more tip of the current level: the tip counter
// "level" + N + "tips" grows by one and an open tips panel redraws.
//
// The level controller opens it (MainScript::OpenKestrelLinkPopup); it sits above the tips panel,
// which stays paused beneath it.
#pragma once

#include <string>

#include "engine/scene/scene.h"

namespace game {

class KestrelLinkPopup : public engine::Component {
 public:
  static constexpr const char* kLinkKey = "promoted";

  // Chooses the pictures and shows the popup.
  void OpenKestrelLinkPopup();
  // The link: store page, one more tip, the tips panel redrawn.
  void OpenUrl();
  void close();

  // The popup of the running scene (active or not); nullptr when the scene has none.
  static KestrelLinkPopup* find(engine::World& world);
};

}  // namespace game
