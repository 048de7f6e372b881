// The camera filters (see Filters.h).
#include "game/effects/Filters.h"

#include "engine/core/hash.h"
#include "engine/scene/registry.h"

namespace game {

using engine::Material;
using engine::RenderImage;
using engine::Vec2;
using engine::Vec3;

void CameraFilter::start() {
  findShader();
  if (!engine::CameraEffect::effectsSupported()) setEnabled(false);
}

void CameraFilter::findShader() {
  SCShader = engine::Shader::find(filterShaderName());
  // Set even when the lookup finds nothing, so onRenderImage does not search again on each frame.
  shaderSought_ = true;
}

void CameraFilter::onDisable() { SCMaterial.reset(); }

void CameraFilter::advanceTime(float dt) {
  TimeX += dt;
  // The excess is dropped, not carried over: 99.99 plus 0.02 gives 0. Exactly 100 is kept.
  if (TimeX > 100) TimeX = 0;
}

void CameraFilter::onRenderImage(const RenderImage& source, const RenderImage& destination) {
  if (!shaderSought_) findShader();  // enabled this frame: drawn before its start
  if (!SCShader) {
    blit(source, destination, nullptr);
    return;
  }
  advanceTime(world().time().deltaTime);
  // Made only after the shader check above, so the material has a shader from the start. After
  // onDisable has dropped it, the next drawn frame makes a new one.
  if (!SCMaterial) SCMaterial = std::make_shared<Material>(SCShader);
  Vec2 src{float(source.width), float(source.height)};
  Vec2 screen{float(destination.width), float(destination.height)};
  SCMaterial->setFloat("_TimeX", TimeX);
  setParameters(*SCMaterial, src, screen);
  blit(source, destination, SCMaterial.get());
}

std::uint64_t CameraFilter::pictureKey() {
  // 0 stands for a picture that changes with each draw, so a real key must not be 0.
  if (world().time().deltaTime > 0) return 0;  // TimeX moves on as it draws
  std::uint64_t h = engine::kHashStart;
  auto mix = [&](const void* data, std::size_t n) { h = engine::hashBytes(data, n, h); };
  // The shader counts by its address, not by its contents.
  const engine::Shader* shader = SCShader.get();
  mix(&shader, sizeof shader);
  mix(&TimeX, sizeof TimeX);
  // No frame is at hand here, so the size of the last one drawn stands in for both arguments. Each
  // filter stores one of them back, which leaves ScreenResolution unchanged. A separate material
  // is filled because SCMaterial may not exist yet.
  setParameters(keyMaterial_, ScreenResolution, ScreenResolution);
  for (auto& [name, v] : keyMaterial_.floats()) {
    // The name goes in with the value, so equal values under different parameters give different
    // keys.
    mix(name.data(), name.size());
    mix(&v, sizeof v);
  }
  for (auto& [name, v] : keyMaterial_.vectors()) {
    mix(name.data(), name.size());
    mix(&v, sizeof v);
  }
  // A hash that happens to be 0 becomes 1, to stay apart from the running-time answer.
  return h == 0 ? 1 : h;
}

void FilterFire::setParameters(Material& m, Vec2 source, Vec2) {
  ScreenResolution = source;
  m.setFloat("_Value", Switch);
  m.setFloat("_Value2", Fade);
  m.setVector("_ScreenResolution", Vec3{source.x, source.y, 0}, 0);
}

// Takes the destination's size, where the other two filters take the source's.
void FilterWave::setParameters(Material& m, Vec2, Vec2 screen) {
  ScreenResolution = screen;
  m.setFloat("_WaveIntensity", WaveIntensity);
  m.setVector("_ScreenResolution", Vec3{screen.x, screen.y, 0}, 0);
}

void MovieNoise::setParameters(Material& m, Vec2 source, Vec2) {
  ScreenResolution = source;
  m.setFloat("_Value", FramePerSecond);
  m.setFloat("_Value2", Contrast);
  m.setFloat("_Value3", Burn);
  m.setFloat("_Value4", SceneCut);
  m.setFloat("_Fade", Fade);
  m.setVector("_ScreenResolution", Vec3{source.x, source.y, 0}, 0);
}

LW_COMPONENT(FilterFire) {
  // Only this filter reads its shader name from a field; the other two return fixed names.
  t.field("ShaderName", &FilterFire::ShaderName);
  t.field("TimeX", &CameraFilter::TimeX);
  t.field("Switch", &FilterFire::Switch);
  t.field("Fade", &FilterFire::Fade);
}

LW_COMPONENT(FilterWave) {
  t.field("TimeX", &CameraFilter::TimeX);
  t.field("WaveIntensity", &FilterWave::WaveIntensity);
}

LW_COMPONENT(MovieNoise) {
  t.field("TimeX", &CameraFilter::TimeX);
  t.field("FramePerSecond", &MovieNoise::FramePerSecond);
  t.field("Contrast", &MovieNoise::Contrast);
  t.field("Burn", &MovieNoise::Burn);
  t.field("SceneCut", &MovieNoise::SceneCut);
  t.field("Fade", &MovieNoise::Fade);
}

}  // namespace game
