// A hidden window without vsync and its renderer, for test suites that draw and read pixels.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/render/render.h"

namespace lwtest {

inline void openOffscreen(engine::Window*& window, engine::Renderer*& renderer) {
  window = new engine::Window();
  std::string err;
  ASSERT_TRUE(window->open(engine::WindowConfig::offscreen(), &err)) << err;
  renderer = new engine::Renderer(*window);
}

// A sprite of picture `spriteName` on a new object of `w` at `pos`.
inline engine::SpriteRenderer* addSprite(engine::World& w, const std::string& name, engine::Vec2 pos,
                                         const std::string& spriteName) {
  auto* o = w.createObject(name);
  o->transform().setPosition({pos, 0});
  auto* s = o->addComponent<engine::SpriteRenderer>();
  s->sprite = spriteName;
  return s;
}

inline void closeOffscreen(engine::Window*& window, engine::Renderer*& renderer) {
  delete renderer;
  delete window;
  renderer = nullptr;
  window = nullptr;
}

}  // namespace lwtest
