// The waving sprite (see SpriteWave.h).
#include "game/effects/SpriteWave.h"

#include "engine/scene/registry.h"

namespace game {

using engine::Material;
using engine::SpriteRenderer;

namespace {
constexpr float kFullTurn = 6.28f;
}

void SpriteWave::update() { CallUpdate(); }

Material* SpriteWave::currentMaterial() const {
  // A sprite renderer wins even when its material is null; the image is then not consulted.
  if (auto* sr = object().getComponent<SpriteRenderer>()) return sr->sharedMaterial().get();
  if (CanvasImage) return CanvasImage->sharedMaterial().get();
  return nullptr;
}

// Picks its target in the same order as currentMaterial, so the parameters written later reach the
// material given here.
void SpriteWave::give(std::shared_ptr<Material> m) {
  auto* sr = object().getComponent<SpriteRenderer>();
  engine::UIImage* img = sr ? nullptr : CanvasImage.get();
  // Recorded on the first call only, so later swaps do not overwrite the original material.
  if (!defaultKept_) {
    defaultMaterial = sr ? sr->sharedMaterial() : img ? img->sharedMaterial() : nullptr;
    defaultKept_ = true;
  }
  if (sr) sr->setMaterial(std::move(m));
  else if (img) img->setMaterial(std::move(m));
}

void SpriteWave::CallUpdate() {
  // Filled only while empty, so an image assigned beforehand is kept.
  if (!CanvasImage)
    if (auto* img = object().getComponent<engine::UIImage>()) CanvasImage = img;

  if (ShaderChange == 0 && ForceMaterial) {
    // Works as a latch: the forced material is given once, not on every frame.
    ShaderChange = 1;
    tempMaterial.reset();
    // This changes the shared material itself, so other objects using it get this shader too.
    ForceMaterial->setShader(engine::Shader::find(shader));
    give(ForceMaterial);
  }
  // Our own material when no forced one is set: at the start, and once a forced one is taken away.
  if (!ForceMaterial && (ShaderChange == 1 || !ownMade_)) {
    tempMaterial.reset();
    // With no shader found, tempMaterial stays null and null is what give receives.
    if (auto s = engine::Shader::find(shader)) tempMaterial = std::make_shared<Material>(s);
    give(tempMaterial);
    ShaderChange = 0;
    // Set even without a shader, so the lookup is not repeated every frame.
    ownMade_ = true;
  }

  // The material choice above still runs while inactive; only the parameters and phases stand
  // still.
  if (!ActiveChange) return;
  if (Material* m = currentMaterial()) {
    // The shader gets the inverse: Alpha 0.25 is sent as 0.75.
    m->setFloat("_Alpha", 1 - Alpha);
    m->setFloat("_OffsetX", OffsetX);
    m->setFloat("_OffsetY", OffsetY);
    m->setFloat("_DistanceX", DistanceX);
    m->setFloat("_DistanceY", DistanceY);
    m->setFloat("_WaveTimeX", WaveTimeX);
    m->setFloat("_WaveTimeY", WaveTimeY);
  }

  float dt = world().time().deltaTime;
  // One draw serves both axes, so they speed up and slow down together. With AutoRandomRange 10
  // the factor runs from 0.2 to 2.
  if (AutoRandom) dt = world().random().range(1.0f, AutoRandomRange) / 5 * dt;
  // The phases move after the parameters were written, so this step shows at the next update.
  if (AutoPlayWaveX) WaveTimeX += dt * AutoPlaySpeedX;
  if (AutoPlayWaveY) WaveTimeY += dt * AutoPlaySpeedY;
  if (WaveTimeX > kFullTurn) WaveTimeX = 0;
  if (WaveTimeY > kFullTurn) WaveTimeY = 0;
}

void SpriteWave::copyFieldsTo(engine::Component& to, const std::function<engine::SceneObject*(engine::SceneObject*)>& remap) const {
  Component::copyFieldsTo(to, remap);
  // The cast is unchecked: the caller must pass a SpriteWave.
  auto& copy = static_cast<SpriteWave&>(to);
  copy.ForceMaterial = ForceMaterial;  // shared on purpose: the copy waves with the original
  copy.ShaderChange = 0;               // the copy gives its renderer a material of its own choosing
}

namespace {

// The three material pointers are not declared as fields, which is why copyFieldsTo hands
// ForceMaterial over itself.
void declareWave(engine::TypeBuilder<SpriteWave>& t) {
  t.field("ActiveChange", &SpriteWave::ActiveChange);
  t.field("shader", &SpriteWave::shader);
  t.field("Alpha", &SpriteWave::Alpha);
  t.field("OffsetX", &SpriteWave::OffsetX);
  t.field("OffsetY", &SpriteWave::OffsetY);
  t.field("DistanceX", &SpriteWave::DistanceX);
  t.field("DistanceY", &SpriteWave::DistanceY);
  t.field("WaveTimeX", &SpriteWave::WaveTimeX);
  t.field("WaveTimeY", &SpriteWave::WaveTimeY);
  t.field("AutoPlayWaveX", &SpriteWave::AutoPlayWaveX);
  t.field("AutoPlaySpeedX", &SpriteWave::AutoPlaySpeedX);
  t.field("AutoPlayWaveY", &SpriteWave::AutoPlayWaveY);
  t.field("AutoPlaySpeedY", &SpriteWave::AutoPlaySpeedY);
  t.field("AutoRandom", &SpriteWave::AutoRandom);
  t.field("AutoRandomRange", &SpriteWave::AutoRandomRange);
  t.field("ShaderChange", &SpriteWave::ShaderChange);
  t.field("CanvasImage", &SpriteWave::CanvasImage);
  t.message("CallUpdate", &SpriteWave::CallUpdate);
}

// The variable exists only so that registration runs during static initialization.
[[maybe_unused]] const bool registered = engine::registerComponent<SpriteWave>("_Wave", &declareWave);

}  // namespace

}  // namespace game
