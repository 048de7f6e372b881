// PanelNoTip: the notice that no tip can be unlocked now (no advert ready, or the advert failed).
// Shown by the tips panel over itself; its button calls `close`.
//
// Layout: PanelNoTip / bg / Text (the notice), and a button sending "close".
#pragma once

#include "engine/scene/scene.h"

namespace game {

class PanelNoTip : public engine::Component {
 public:
  void awake() override;
  void close();
};

}  // namespace game
