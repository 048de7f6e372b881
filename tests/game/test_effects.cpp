// Screen filters and the waving sprite, on the filter test scene (scenes/filtertest.json), judged by
// pixel statistics of real offscreen frames: the fire warms the picture, the heat wave moves pixels
// without tinting them, the old film darkens the corners and changes from frame to frame, a filter
// that is off (or has no shader) leaves the picture as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game/effects/Filters.h"
#include "game/effects/SpriteWave.h"
#include "support/engine/offscreen.h"

using namespace engine;
using game::FilterFire;
using game::FilterWave;
using game::MovieNoise;
using game::SpriteWave;

namespace {

constexpr float kFrame = 1.0f / 60;

std::string assetRoot() {
  const char* env = std::getenv("LW_ASSETS");
  return env && *env ? env : std::string(LW_SOURCE_DIR) + "/assets";
}

// Mean colour (0..1) over a rectangle of the picture, in rows from the top.
struct Stats {
  double r = 0, g = 0, b = 0;
  double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

Stats mean(const Image& img, int x0, int y0, int x1, int y1) {
  Stats s;
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const std::uint8_t* p = &img.rgba[(static_cast<std::size_t>(y) * img.width + x) * 4];
      s.r += p[0];
      s.g += p[1];
      s.b += p[2];
      ++n;
    }
  s.r /= 255.0 * n;
  s.g /= 255.0 * n;
  s.b /= 255.0 * n;
  return s;
}
Stats mean(const Image& img) { return mean(img, 0, 0, img.width, img.height); }

// How many pixels differ by more than `threshold` (0..255) in any channel.
long changedCount(const Image& a, const Image& b, int threshold = 24) {
  EXPECT_EQ(a.rgba.size(), b.rgba.size());
  if (a.rgba.size() != b.rgba.size()) return long(a.rgba.size() / 4);
  long changed = 0;
  for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > threshold) { ++changed; break; }
  return changed;
}
// The share of such pixels.
double changedShare(const Image& a, const Image& b, int threshold = 24) {
  if (a.rgba.empty()) return 1;
  return double(changedCount(a, b, threshold)) / double(a.rgba.size() / 4);
}

// The scene as a world of its own, loaded from the game's assets.
struct SceneWorld {
  World w;
  Input in;
  SceneLoader loader;
  explicit SceneWorld(bool withInput = true) {
    w.makeCurrent();
    if (withInput) w.addSystem(&in);
    Assets::instance().setRoot(assetRoot());
    loader.install(w);
  }
  bool load() { return w.loadSceneNow("filtertest"); }
  SceneObject& camera() { return *w.findAny("Main Camera"); }
  template <class T> T* filter() { return camera().getComponent<T>(); }
  SpriteWave* wave() { return w.findAny("tree")->getComponent<SpriteWave>(); }
};

}  // namespace

// Without a renderer (headless runs) nothing can draw full-screen effects: the filters switch
// themselves off when the scene starts and never make a material.
TEST(FiltersHeadless, SwitchThemselvesOffAndMakeNoMaterial) {
  ASSERT_EQ(Renderer::current(), nullptr);
  ASSERT_FALSE(CameraEffect::effectsSupported());
  SceneWorld s;
  ASSERT_TRUE(s.load()) << s.w.lastSceneError();
  game::CameraFilter* filters[] = {s.filter<FilterFire>(), s.filter<FilterWave>(), s.filter<MovieNoise>()};
  for (auto* f : filters) {
    ASSERT_NE(f, nullptr);
    f->setEnabled(true);
  }
  s.w.frame(kFrame);
  s.w.frame(kFrame);
  for (auto* f : filters) {
    EXPECT_FALSE(f->enabled()) << f->typeName();
    EXPECT_EQ(f->SCMaterial, nullptr) << f->typeName();
  }
}

TEST(FiltersHeadless, FieldsReadFromTheSceneAndDefaults) {
  SceneWorld s;
  ASSERT_TRUE(s.load()) << s.w.lastSceneError();
  auto* fire = s.filter<FilterFire>();
  EXPECT_EQ(fire->ShaderName, "Filters/FilterFire");
  EXPECT_EQ(fire->TimeX, 1);
  EXPECT_EQ(s.filter<FilterWave>()->WaveIntensity, 32);
  auto* film = s.filter<MovieNoise>();
  EXPECT_EQ(film->FramePerSecond, 15);
  EXPECT_EQ(film->SceneCut, 1);
  auto* wave = s.wave();
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->typeName(), "_Wave");
  EXPECT_FLOAT_EQ(wave->DistanceX, 0.05f);
  EXPECT_FLOAT_EQ(wave->OffsetX, 10);  // not in the file: the default
  EXPECT_TRUE(wave->AutoPlayWaveX);
}

TEST(FiltersHeadless, TimeStaysWithinAHundred) {
  FilterWave f;
  f.TimeX = 99.99f;
  f.advanceTime(0.02f);
  EXPECT_EQ(f.TimeX, 0);
  f.TimeX = 99.97f;
  f.advanceTime(0.02f);
  EXPECT_NEAR(f.TimeX, 99.99f, 1e-4);
}

// The waving sprite's material handling needs no renderer: it is data on the sprite renderer.
TEST(WaveHeadless, MakesItsOwnMaterialWithoutAForcedOneAndPassesAlphaInverted) {
  SceneWorld s;
  ASSERT_TRUE(s.load()) << s.w.lastSceneError();
  auto* wave = s.wave();
  auto* sr = s.w.findAny("tree")->getComponent<SpriteRenderer>();
  wave->setEnabled(true);
  s.w.frame(kFrame);
  ASSERT_NE(wave->tempMaterial, nullptr);
  EXPECT_EQ(sr->sharedMaterial(), wave->tempMaterial);
  EXPECT_EQ(wave->tempMaterial->shader()->name(), "Wave");
  EXPECT_EQ(wave->ShaderChange, 0);
  EXPECT_EQ(wave->tempMaterial->getFloat("_Alpha", -1), 0);  // _Alpha 1 is opaque
  EXPECT_FLOAT_EQ(wave->tempMaterial->getFloat("_DistanceX"), 0.05f);
  EXPECT_EQ(wave->defaultMaterial, nullptr);                 // the tree drew plainly before

  // The phases run with game time and start again after a full turn.
  float x0 = wave->WaveTimeX;
  s.w.frame(kFrame);
  EXPECT_NEAR(wave->WaveTimeX, x0 + kFrame * 5, 1e-4);
  wave->WaveTimeX = 6.27f;
  s.w.frame(kFrame);
  EXPECT_EQ(wave->WaveTimeX, 0);
  wave->Alpha = 0.25f;
  s.w.frame(kFrame);
  EXPECT_FLOAT_EQ(wave->tempMaterial->getFloat("_Alpha"), 0.75f);

  // Switched off by ActiveChange: parameters and phases stay where they are.
  wave->ActiveChange = false;
  wave->Alpha = 1;
  float y = wave->WaveTimeY;
  s.w.frame(kFrame);
  EXPECT_FLOAT_EQ(wave->tempMaterial->getFloat("_Alpha"), 0.75f);
  EXPECT_EQ(wave->WaveTimeY, y);
}

TEST(WaveHeadless, ForcedMaterialIsSharedAndTakingItAwayBringsBackAnOwnOne) {
  SceneWorld s;
  ASSERT_TRUE(s.load()) << s.w.lastSceneError();
  auto* tree = s.w.findAny("tree");
  auto* girl = s.w.findAny("girl");
  auto* a = tree->getComponent<SpriteWave>();
  auto* b = girl->addComponent<SpriteWave>();
  a->setEnabled(true);
  auto shared = std::make_shared<Material>(nullptr);
  a->ForceMaterial = shared;
  b->ForceMaterial = shared;
  s.w.frame(kFrame);
  EXPECT_EQ(tree->getComponent<SpriteRenderer>()->sharedMaterial(), shared);
  EXPECT_EQ(girl->getComponent<SpriteRenderer>()->sharedMaterial(), shared);
  ASSERT_NE(shared->shader(), nullptr);
  EXPECT_EQ(shared->shader()->name(), "Wave");
  EXPECT_EQ(a->ShaderChange, 1);
  EXPECT_EQ(a->tempMaterial, nullptr);
  EXPECT_TRUE(shared->hasFloat("_WaveTimeX"));

  a->ForceMaterial.reset();
  s.w.frame(kFrame);
  ASSERT_NE(a->tempMaterial, nullptr);
  EXPECT_NE(a->tempMaterial, shared);
  EXPECT_EQ(tree->getComponent<SpriteRenderer>()->sharedMaterial(), a->tempMaterial);
  EXPECT_EQ(a->ShaderChange, 0);
  EXPECT_EQ(girl->getComponent<SpriteRenderer>()->sharedMaterial(), shared);  // the other keeps it

  // A clone shares the forced material but sets up its own renderer.
  SceneObject* copy = s.w.instantiate(*girl);
  s.w.frame(kFrame);
  EXPECT_EQ(copy->getComponent<SpriteRenderer>()->sharedMaterial(), shared);
}

TEST(WaveHeadless, TakesTheUIImageWhenThereIsNoSpriteAndAMissingShaderDrawsPlain) {
  SceneWorld s;
  auto* canvas = s.w.createObject("Canvas");
  canvas->addComponent<Canvas>();
  auto* o = s.w.createObject("flag", canvas);
  o->addComponent<RectTransform>();
  auto* img = o->addComponent<UIImage>();
  auto* wave = o->addComponent<SpriteWave>();
  s.w.frame(kFrame);
  EXPECT_EQ(wave->CanvasImage.get(), img);
  ASSERT_NE(wave->tempMaterial, nullptr);
  EXPECT_EQ(img->sharedMaterial(), wave->tempMaterial);
  EXPECT_EQ(wave->currentMaterial(), wave->tempMaterial.get());

  LogCapture log;
  auto* o2 = s.w.createObject("flag2", canvas);
  o2->addComponent<RectTransform>();
  auto* img2 = o2->addComponent<UIImage>();
  auto* wave2 = o2->addComponent<SpriteWave>();
  wave2->shader = "Filters/NoSuchWave";
  s.w.frame(kFrame);
  s.w.frame(kFrame);
  EXPECT_EQ(wave2->tempMaterial, nullptr);
  EXPECT_EQ(img2->sharedMaterial(), nullptr);
  EXPECT_TRUE(log.contains("Filters/NoSuchWave"));
}

// ---- drawn through the GL backend ---------------------------------------------------------------

namespace {

struct FilterPictures : ::testing::Test {
  static Window* window;
  static Renderer* renderer;
  std::unique_ptr<SceneWorld> s;

  static void SetUpTestSuite() { lwtest::openOffscreen(window, renderer); }
  static void TearDownTestSuite() { lwtest::closeOffscreen(window, renderer); }
  void SetUp() override {
    ASSERT_TRUE(CameraEffect::effectsSupported());
    s = std::make_unique<SceneWorld>();
    ASSERT_TRUE(s->load()) << s->w.lastSceneError();
    s->w.frame(kFrame);
  }
  // One frame of the game, then its picture.
  Image shot() {
    s->w.frame(kFrame);
    renderer->render(s->w);
    return window->readPixels();
  }
  template <class T> T* enable() {
    T* f = s->filter<T>();
    f->setEnabled(true);
    return f;
  }
};
Window* FilterPictures::window = nullptr;
Renderer* FilterPictures::renderer = nullptr;

// How much redder than blue the picture is, on average.
double warmth(const Image& img) {
  Stats m = mean(img);
  return m.r - m.b;
}

}  // namespace

TEST_F(FilterPictures, FireWarmsThePictureAsMuchAsItsFadeSays) {
  Image plain = shot();
  auto* fire = enable<FilterFire>();
  fire->Fade = 0;
  Image none = shot();
  EXPECT_EQ(changedCount(plain, none, 1), 0);
  EXPECT_NE(fire->SCMaterial, nullptr);
  fire->Fade = 0.5f;
  Image half = shot();
  fire->Fade = 1;
  Image full = shot();
  EXPECT_EQ(fire->SCMaterial->getFloat("_Value2"), 1);
  EXPECT_GT(warmth(half), warmth(plain) + 0.04);
  EXPECT_GT(warmth(full), warmth(half) + 0.04);
  // The glow rises from the bottom: the lower half warms more than the upper.
  int h = full.height, wd = full.width;
  double lowGain = (mean(full, 0, h / 2, wd, h).r - mean(full, 0, h / 2, wd, h).b) -
                   (mean(plain, 0, h / 2, wd, h).r - mean(plain, 0, h / 2, wd, h).b);
  double highGain = (mean(full, 0, 0, wd, h / 2).r - mean(full, 0, 0, wd, h / 2).b) -
                    (mean(plain, 0, 0, wd, h / 2).r - mean(plain, 0, 0, wd, h / 2).b);
  EXPECT_GT(lowGain, highGain);

  fire->Switch = 0;
  EXPECT_EQ(changedCount(plain, shot(), 1), 0);
  fire->Switch = 1;
  fire->setEnabled(false);
  Image off = shot();
  EXPECT_EQ(fire->SCMaterial, nullptr);  // dropped with the filter
  EXPECT_TRUE(off.rgba == plain.rgba);
}

// The filters are the camera's picture, not the interface's: a canvas that follows the camera is
// drawn over the filtered picture, untouched by the fire's tint or the heat wave.
TEST_F(FilterPictures, TheInterfaceOverTheCameraIsNotFiltered) {
  SceneObject* canvasObj = s->w.createObject("ui");
  auto* canvas = canvasObj->addComponent<Canvas>();
  canvas->camera = &s->camera();
  SceneObject* panel = s->w.createObject("panel", canvasObj);
  auto* rt = panel->addComponent<RectTransform>();
  rt->anchorMin = rt->anchorMax = {0, 1};  // the upper-left corner
  rt->pivot = {0, 1};
  rt->sizeDelta = {300, 200};
  rt->setAnchoredPosition({0, 0});
  auto* img = panel->addComponent<UIImage>();
  img->setColor({0.2f, 0.5f, 0.9f, 1});
  Image plain = shot();
  const int x1 = plain.width * 300 / 1280 - 4, y1 = plain.height * 200 / 720 - 4;
  Stats before = mean(plain, 4, 4, x1, y1);
  auto* fire = enable<FilterFire>();
  fire->Fade = 1;
  Image warm = shot();
  EXPECT_GT(warmth(warm), warmth(plain) + 0.04);  // the room is warmed...
  Stats after = mean(warm, 4, 4, x1, y1);         // ...the panel is not
  EXPECT_NEAR(after.r, before.r, 0.01);
  EXPECT_NEAR(after.b, before.b, 0.01);
  fire->setEnabled(false);
  auto* wave = enable<FilterWave>();
  (void)wave;
  Image waved = shot();
  EXPECT_GT(changedShare(plain, waved), 0.01);
  after = mean(waved, 4, 4, x1, y1);
  EXPECT_NEAR(after.r, before.r, 0.01);
  EXPECT_NEAR(after.g, before.g, 0.01);
}

TEST_F(FilterPictures, HeatWaveMovesPixelsWithoutTintingAndMovesOnWithTime) {
  Image plain = shot();
  auto* wave = enable<FilterWave>();
  Image a = shot();
  double moved = changedShare(plain, a);
  EXPECT_GT(moved, 0.02);   // edges everywhere shift by a few pixels
  EXPECT_LT(moved, 0.6);    // but it is the same picture, not another one
  Stats pm = mean(plain), am = mean(a);
  EXPECT_NEAR(am.r, pm.r, 0.02);
  EXPECT_NEAR(am.g, pm.g, 0.02);
  EXPECT_NEAR(am.b, pm.b, 0.02);
  for (int i = 0; i < 20; ++i) shot();
  Image later = shot();
  EXPECT_GT(changedShare(a, later), 0.01);  // the waves travel

  wave->WaveIntensity = 64;
  EXPECT_GT(changedShare(plain, shot()), moved);
  wave->WaveIntensity = 0;
  EXPECT_EQ(changedCount(plain, shot(), 1), 0);
  wave->WaveIntensity = 32;
  wave->setEnabled(false);
  EXPECT_TRUE(shot().rgba == plain.rgba);
}

TEST_F(FilterPictures, OldFilmDarkensTheCornersAndFlickersFromFrameToFrame) {
  Image plain = shot();
  auto* film = enable<MovieNoise>();
  Image a = shot();
  int w = a.width, h = a.height, cw = w / 8, ch = h / 8;
  auto cornerToCentre = [&](const Image& img) {
    double corners = (mean(img, 0, 0, cw, ch).luma() + mean(img, w - cw, 0, w, ch).luma() +
                      mean(img, 0, h - ch, cw, h).luma() + mean(img, w - cw, h - ch, w, h).luma()) / 4;
    double centre = mean(img, w / 2 - cw / 2, h / 2 - ch / 2, w / 2 + cw / 2, h / 2 + ch / 2).luma();
    return corners / centre;
  };
  EXPECT_LT(cornerToCentre(a), cornerToCentre(plain) * 0.8);
  // Grain and flicker change 15 times a second: a tenth of a second later the frame is another.
  for (int i = 0; i < 5; ++i) shot();
  Image b = shot();
  EXPECT_GT(changedShare(a, b, 8), 0.2);
  // Burnt edges darken the corners further.
  film->Burn = 1;
  EXPECT_LT(cornerToCentre(shot()), cornerToCentre(a) * 0.8);

  film->Fade = 0;
  EXPECT_EQ(changedCount(plain, shot(), 1), 0);
  film->Fade = 1;
  film->setEnabled(false);
  EXPECT_TRUE(shot().rgba == plain.rgba);
}

// A filter follows game time: on a paused game its picture stands still and is not drawn again,
// until one of its parameters changes or the game goes on.
TEST_F(FilterPictures, APausedGamesFilterIsDrawnOnceAndAgainWhenItChanges) {
  auto* film = enable<MovieNoise>();
  auto frame = [&] {
    s->w.frame(kFrame);
    renderer->onRender();
    return renderer->presented();
  };
  frame();
  EXPECT_EQ(film->pictureKey(), 0u);  // game time moves on: the grain changes by itself
  EXPECT_TRUE(frame());
  EXPECT_TRUE(frame());
  s->w.time().timeScale = 0;
  frame();
  float t = film->TimeX;
  std::uint64_t key = film->pictureKey();
  EXPECT_NE(key, 0u);
  EXPECT_FALSE(frame());
  EXPECT_FALSE(frame());
  EXPECT_EQ(film->TimeX, t);
  EXPECT_EQ(film->pictureKey(), key);
  EXPECT_EQ(renderer->nextWake(), kNoWake);
  film->Burn = 0.5f;  // changed while paused (a tween on real time, say)
  EXPECT_NE(film->pictureKey(), key);
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
  s->w.time().timeScale = 1;
  EXPECT_TRUE(frame());
  EXPECT_GT(film->TimeX, t);
  EXPECT_TRUE(frame());
}

TEST_F(FilterPictures, MissingShaderPassesThePictureThrough) {
  Image plain = shot();
  LogCapture log;
  auto* fire = s->filter<FilterFire>();
  fire->ShaderName = "Filters/NoSuchFire";
  fire->setEnabled(true);
  Image through = shot();
  EXPECT_EQ(fire->SCShader, nullptr);
  EXPECT_EQ(fire->SCMaterial, nullptr);
  EXPECT_TRUE(fire->enabled());
  EXPECT_EQ(changedCount(plain, through, 1), 0);  // a copy, to the rounding of the copy
  EXPECT_TRUE(log.contains("Filters/NoSuchFire"));
}

TEST_F(FilterPictures, FiltersFollowOneAnother) {
  Image plain = shot();
  enable<FilterFire>();
  Image fire = shot();
  enable<MovieNoise>();
  Image both = shot();
  EXPECT_GT(changedShare(fire, both), 0.05);
  EXPECT_GT(changedShare(plain, both), 0.05);
}

TEST_F(FilterPictures, WavingTreeRipplesWhereItStandsAndNowhereElse) {
  Image plain = shot();
  auto* wave = s->wave();
  wave->setEnabled(true);
  Image waving = shot();
  auto* cam = s->camera().getComponent<Camera>();
  auto* tree = s->w.findAny("tree")->getComponent<SpriteRenderer>();
  Rect b = tree->bounds();
  Vec2 size{float(plain.width), float(plain.height)};
  Vec2 lo = cam->worldToScreen({b.x, b.y}, size), hi = cam->worldToScreen({b.x + b.w, b.y + b.h}, size);
  // The tree's rectangle in picture rows from the top, a pixel wider on each side.
  int x0 = std::max(0, int(std::floor(lo.x)) - 1), x1 = std::min(plain.width, int(std::ceil(hi.x)) + 1);
  int y0 = std::max(0, plain.height - int(std::ceil(hi.y)) - 1), y1 = std::min(plain.height, plain.height - int(std::floor(lo.y)) + 1);
  ASSERT_GT(x1 - x0, 20);
  ASSERT_GT(y1 - y0, 20);
  auto crop = [&](const Image& img) {
    Image c;
    c.width = x1 - x0;
    c.height = y1 - y0;
    for (int y = y0; y < y1; ++y)
      c.rgba.insert(c.rgba.end(), img.rgba.begin() + (std::ptrdiff_t(y) * img.width + x0) * 4,
                    img.rgba.begin() + (std::ptrdiff_t(y) * img.width + x1) * 4);
    return c;
  };
  EXPECT_GT(changedShare(crop(plain), crop(waving)), 0.05);
  // Outside the tree's rectangle the picture is untouched.
  EXPECT_EQ(changedCount(plain, waving, 0), changedCount(crop(plain), crop(waving), 0));
  wave->Alpha = 0;  // fully transparent: the room shows through
  s->w.frame(kFrame);
  Image gone = shot();
  auto* sr = s->w.findAny("tree")->getComponent<SpriteRenderer>();
  sr->setEnabled(false);
  Image without = shot();
  EXPECT_LT(changedShare(crop(gone), crop(without), 3), 0.001);
}
