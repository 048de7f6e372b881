// A waving sprite or UI image: its picture ripples along x and y through the "Wave" shader.
//
// Registered under the scene name "_Wave". The class and its fields drop the leading underscore in
// C++ (names that begin with an underscore and a capital letter belong to the compiler) and in scene
// files (keys that begin with "_" are comments there): "Alpha", "OffsetX", ... The shader's
// parameters keep it: "_Alpha", "_OffsetX", ...
//
// Every frame (or on `CallUpdate()`):
//   1. the object's UI image becomes `CanvasImage` when none is set;
//   2. a forced material (`ForceMaterial`, shared with other objects so that they wave as one) is
//      given to the object's sprite renderer, or else to its UI image, once, with its shader set to
//      `shader`; `ShaderChange` becomes 1;
//   3. without a forced material the component uses a material of its own (`tempMaterial`, made from
//      `shader`): when it starts, and again when a forced material is taken away; `ShaderChange`
//      becomes 0;
//   4. unless `ActiveChange` is false (which also stops step 5), the material in use gets "_Alpha" =
//      1 - Alpha (so Alpha 1 is opaque), "_OffsetX", "_OffsetY" (wave frequencies), "_DistanceX",
//      "_DistanceY" (amplitudes, fractions of the picture), "_WaveTimeX", "_WaveTimeY" (phases);
//   5. the phases advance with game time when AutoPlayWaveX / AutoPlayWaveY is set, by the frame
//      time times AutoPlaySpeedX / AutoPlaySpeedY; with AutoRandom the frame time is first scaled by
//      a random factor from 1/5 to AutoRandomRange/5. A phase above 6.28 starts again from 0.
// A missing shader leaves the picture drawn plainly.
#pragma once

#include <memory>
#include <string>

#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/ui/ui.h"

namespace game {

class SpriteWave : public engine::Component {
 public:
  std::shared_ptr<engine::Material> ForceMaterial;  // set in code; shared, never owned
  bool ActiveChange = true;
  std::string shader = "Wave";
  float Alpha = 1;
  float OffsetX = 10;
  float OffsetY = 10;
  float DistanceX = 0.03f;
  float DistanceY = 0.03f;
  float WaveTimeX = 0.16f;
  float WaveTimeY = 0.12f;
  bool AutoPlayWaveX = false;
  float AutoPlaySpeedX = 5;
  bool AutoPlayWaveY = false;
  float AutoPlaySpeedY = 5;
  bool AutoRandom = false;
  float AutoRandomRange = 10;
  int ShaderChange = 0;                            // 1 while the forced material is in use
  std::shared_ptr<engine::Material> tempMaterial;  // the component's own material
  std::shared_ptr<engine::Material> defaultMaterial;  // what the renderer had before the first change
  engine::Ref<engine::UIImage> CanvasImage;

  void update() override;
  // The per-frame step, on demand.
  void CallUpdate();
  // The material the sprite or image draws with now (null when none).
  engine::Material* currentMaterial() const;

  void copyFieldsTo(engine::Component& to, const std::function<engine::SceneObject*(engine::SceneObject*)>& remap) const override;

 private:
  void give(std::shared_ptr<engine::Material> m);
  bool ownMade_ = false;
  bool defaultKept_ = false;
};

}  // namespace game
