// Full-screen filters on the main camera: a fire glow, a heat-wave distortion and an old-film look.
//
// Each filter draws every rendered frame of its camera through a shader of assets/shaders/ with the
// parameters listed at each class. Level handlers switch a filter with setEnabled and drive it by
// writing its public fields; nothing else is needed.
//
//   auto* fire = engine::Camera::main()->object().getComponent<game::FilterFire>();
//   fire->Fade = tAlpha;               // every frame: the glow's strength
//
// Lifetime. When the scene starts a filter finds its shader by name (`SCShader`); on a device that
// cannot draw full-screen effects (no renderer, no render targets) it disables itself and never
// makes a material. The material (`SCMaterial`) is made on the first frame it draws, belongs to the
// component, is never saved with the scene and is dropped whenever the filter is disabled. With no
// shader found the picture passes through unchanged.
//
// `TimeX` runs with game time (it stands still while the game is paused) from its start value and
// goes back to 0 instead of passing 100, so that the shaders' phases stay precise.
#pragma once

#include <memory>
#include <string>

#include "engine/render/render.h"

namespace game {

// What the three filters share: the shader, the material, the clock and the resolution.
class CameraFilter : public engine::CameraEffect {
 public:
  float TimeX = 1;
  engine::Vec2 ScreenResolution;  // (width, height) in pixels of the last frame drawn
  std::shared_ptr<engine::Shader> SCShader;
  std::shared_ptr<engine::Material> SCMaterial;

  void start() override;
  void onDisable() override;
  void onRenderImage(const engine::RenderImage& source, const engine::RenderImage& destination) final;
  // Its picture follows game time (`TimeX`) and its parameters only: while game time stands still
  // (a pause), it is the same picture as long as the parameters are.
  std::uint64_t pictureKey() final;

  // Advances `TimeX` by `dt` seconds, back to 0 when the sum would pass 100.
  void advanceTime(float dt);

 protected:
  // The shader's name; read when the scene starts.
  virtual std::string filterShaderName() const = 0;
  // Sets the filter's own parameters on `m` (after "_TimeX"); `source`/`screen` are (width, height).
  virtual void setParameters(engine::Material& m, engine::Vec2 source, engine::Vec2 screen) = 0;

 private:
  void findShader();
  bool shaderSought_ = false;
  engine::Material keyMaterial_{nullptr};  // the parameters as they would be set, for pictureKey
};

// A warm, flickering fire glow rising from the bottom of the picture.
// "_TimeX" = TimeX, "_Value" = Switch (0 off, 1 on), "_Value2" = Fade (0 none, 1 full glow),
// "_ScreenResolution" = (source width, source height, 0, 0).
class FilterFire : public CameraFilter {
 public:
  std::string ShaderName = "Filters/FilterFire";
  float Switch = 1;
  float Fade = 1;

 protected:
  std::string filterShaderName() const override { return ShaderName; }
  void setParameters(engine::Material& m, engine::Vec2 source, engine::Vec2 screen) override;
};

// A heat-wave distortion of the whole picture.
// "_TimeX" = TimeX, "_WaveIntensity" = WaveIntensity (about the displacement in pixels / 4; 0 still),
// "_ScreenResolution" = (screen width, screen height, 0, 0).
class FilterWave : public CameraFilter {
 public:
  float WaveIntensity = 32;

 protected:
  std::string filterShaderName() const override { return "Filters/FilterWave"; }
  void setParameters(engine::Material& m, engine::Vec2 source, engine::Vec2 screen) override;
};

// An old film: sepia, grain, flicker, scratches, a vignette and burnt edges.
// "_TimeX" = TimeX, "_Value" = FramePerSecond (how often grain and scratches change), "_Value2" =
// Contrast, "_Value3" = Burn (0..1), "_Value4" = SceneCut (the frame's jitter), "_Fade" = Fade (0
// plain picture, 1 full effect), "_ScreenResolution" = (source width, source height, 0, 0).
class MovieNoise : public CameraFilter {
 public:
  float FramePerSecond = 15;
  float Contrast = 1;
  float Burn = 0;
  float SceneCut = 1;
  float Fade = 1;

 protected:
  std::string filterShaderName() const override { return "Filters/MovieNoise"; }
  void setParameters(engine::Material& m, engine::Vec2 source, engine::Vec2 screen) override;
};

}  // namespace game
