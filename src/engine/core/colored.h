// Something with a colour that tweens and fades can drive: sprite renderers, UI images and texts.
#pragma once

#include "engine/core/math.h"

namespace engine {

class Colored {
 public:
  virtual ~Colored() = default;
  virtual Color color() const = 0;
  virtual void setColor(Color c) = 0;
};

}  // namespace engine
