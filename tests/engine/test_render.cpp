#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <functional>

#include <filesystem>
#include <fstream>

#include "engine/assets/assets.h"
#include "support/engine/offscreen.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/raster.h"
#include "engine/render/render.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A scratch asset root with a few flat sprites, and the real shaders.
struct Fixture {
  fs::path root;
  Fixture() {
    root = fs::temp_directory_path() / ("lw_render_" + std::to_string(::getpid()));
    fs::create_directories(root / "sprites" / "t");
    svg("t/red", 100, 100, "<rect width='100' height='100' fill='#ff0000'/>");
    svg("t/green", 100, 100, "<rect width='100' height='100' fill='#00ff00'/>");
    svg("t/bar", 400, 40, "<rect width='400' height='40' fill='#0000ff'/>");
    // Left half red, right half blue.
    svg("t/halves", 200, 100, "<rect width='100' height='100' fill='#ff0000'/><rect x='100' width='100' height='100' fill='#0000ff'/>");
    svg("t/dot", 100, 100, "<rect x='45' y='45' width='10' height='10' fill='#0000ff'/>");
    svg("t/ring", 100, 100, "<circle cx='50' cy='50' r='45' fill='none' stroke='#00ff00' stroke-width='10'/>");
    std::ofstream(root / "sprites" / "t" / "broken.svg") << "this is not an svg";
    // A scene with a sprite shown at once and one that starts hidden.
    fs::create_directories(root / "scenes");
    std::ofstream(root / "scenes" / "prep.json") << R"({"objects": [
      {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "orthographicSize": 5}]},
      {"name": "shown", "components": [{"type": "SpriteRenderer", "sprite": "t/halves"}]},
      {"name": "later", "active": false, "components": [{"type": "SpriteRenderer", "sprite": "t/ring"}]}]})";
    fs::create_directories(root / "shaders");
    fs::copy(fs::path(LW_SOURCE_DIR) / "assets" / "shaders", root / "shaders", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Assets::instance().setRoot(root);
    sprites::clearCache();
    raster::DiskCache::instance().setDirectory(root / "raster-cache");  // never the user's own
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void svg(const std::string& name, int w, int h, const std::string& body) {
    std::ofstream(root / "sprites" / (name + ".svg"))
        << "<svg xmlns='http://www.w3.org/2000/svg' width='" << w << "' height='" << h << "' viewBox='0 0 " << w << " " << h
        << "'>" << body << "</svg>";
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

bool near(Color a, Color b, float tol = 0.08f) {
  return std::fabs(a.r - b.r) < tol && std::fabs(a.g - b.g) < tol && std::fabs(a.b - b.b) < tol;
}

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kBack{0, 0, 0, 1};

struct RenderTest : ::testing::Test {
  World w;
  Input in;
  static Window* window;
  static Renderer* renderer;
  Camera* cam = nullptr;

  static void SetUpTestSuite() {
    fixture();
    lwtest::openOffscreen(window, renderer);
  }
  static void TearDownTestSuite() { lwtest::closeOffscreen(window, renderer); }
  void SetUp() override {
    w.makeCurrent();
    w.addSystem(&in);
    auto* co = w.createObject("Main Camera");
    co->setTag("MainCamera");
    cam = co->addComponent<Camera>();
    cam->clearColor = kBack;
  }
  SpriteRenderer* sprite(const std::string& name, Vec2 pos, const std::string& spriteName) {
    return lwtest::addSprite(w, name, pos, spriteName);
  }
  // A green sprite under everything, over the whole screen.
  SpriteRenderer* backdrop() {
    auto* back = sprite("back", {0, 0}, "t/green");
    back->transform().setLocalScale({20, 12, 1});
    back->sortingOrder = -1;
    return back;
  }
  Image shot() {
    renderer->render(w);
    return window->readPixels();
  }
  // The pixel at a world point (main camera), from the picture's top-left rows.
  Color at(const Image& img, Vec2 worldPoint) {
    Vec2 s = cam->worldToScreen(worldPoint, {float(img.width), float(img.height)});
    return img.pixel(int(s.x), img.height - 1 - int(s.y));
  }
};
Window* RenderTest::window = nullptr;
Renderer* RenderTest::renderer = nullptr;

}  // namespace

TEST(Camera, ScreenAndWorldConvertBothWays) {
  World w;
  w.makeCurrent();
  auto* cam = w.createObject("cam")->addComponent<Camera>();
  cam->transform().setPosition({1, 2, -10});
  Vec2 screen{1280, 720};
  EXPECT_EQ(cam->screenToWorld({640, 360}, screen), (Vec2{1, 2}));
  Vec2 ll = cam->screenToWorld({0, 0}, screen);
  EXPECT_NEAR(ll.x, 1 - 5 * 1280.0f / 720.0f, 1e-4);
  EXPECT_NEAR(ll.y, 2 - 5, 1e-4);
  Vec2 back = cam->worldToScreen(cam->screenToWorld({100, 650}, screen), screen);
  EXPECT_NEAR(back.x, 100, 1e-3);
  EXPECT_NEAR(back.y, 650, 1e-3);
  EXPECT_FLOAT_EQ(cam->pixelsPerUnit(screen), 72);
}

TEST(Camera, CullingByLayerNames) {
  World w;
  w.makeCurrent();
  auto* cam = w.createObject("cam")->addComponent<Camera>();
  EXPECT_TRUE(cam->draws(""));
  EXPECT_TRUE(cam->draws("Drag"));
  cam->excludeLayers = {"Drag"};
  EXPECT_FALSE(cam->draws("Drag"));
  cam->cullingLayers = {"Default"};
  EXPECT_TRUE(cam->draws(""));
  EXPECT_FALSE(cam->draws("UI"));
}

TEST(Camera, MainIsTheTaggedOneElseTheLowestDepth) {
  World w;
  w.makeCurrent();
  auto* a = w.createObject("a")->addComponent<Camera>();
  auto* b = w.createObject("b")->addComponent<Camera>();
  a->depth = 3;
  b->depth = 1;
  EXPECT_EQ(Camera::main(w), b);
  a->object().setTag("MainCamera");
  EXPECT_EQ(Camera::main(w), a);
  a->object().setActive(false);
  EXPECT_EQ(Camera::main(w), b);
}

TEST(SpriteRendererData, BoundsFollowNativeSizeAndTransformHeadless) {
  fixture();
  World w;
  w.makeCurrent();
  auto* o = w.createObject("bar");
  auto* s = o->addComponent<SpriteRenderer>();
  s->sprite = "t/bar";  // 400 × 40 SVG units = 4 × 0.4 world units
  o->transform().setPosition({1, 1, 0});
  Rect b = s->bounds();
  EXPECT_NEAR(b.w, 4, 1e-4);
  EXPECT_NEAR(b.h, 0.4, 1e-4);
  EXPECT_NEAR(b.x, -1, 1e-4);
  o->transform().setLocalRotation(90);
  o->transform().setLocalScale({2, 1, 1});
  b = s->bounds();
  EXPECT_NEAR(b.w, 0.4, 1e-4);
  EXPECT_NEAR(b.h, 8, 1e-4);
  EXPECT_TRUE(s->drawn());
  s->setEnabled(false);
  EXPECT_FALSE(s->drawn());
  s->sprite = "t/bar.svg";  // an extension is accepted
  EXPECT_TRUE(s->hasSprite());
}

TEST(SpriteRendererData, MissingAndBrokenSpritesWarnOnceAndHaveNoBounds) {
  fixture();
  World w;
  w.makeCurrent();
  LogCapture log;
  auto* s = w.createObject("x")->addComponent<SpriteRenderer>();
  for (const char* name : {"t/nothing", "t/broken"}) {
    s->sprite = name;
    EXPECT_FALSE(s->hasSprite());
    EXPECT_FALSE(s->drawn());
    EXPECT_EQ(s->bounds().w, 0);
    s->bounds();
  }
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_TRUE(log.contains("t/nothing"));
  EXPECT_TRUE(log.contains("broken.svg"));
  s->sprite = "../../etc/passwd";
  EXPECT_FALSE(s->hasSprite());
}

TEST(SortingLayers, NamesInOrderNumbersAsThemselves) {
  EXPECT_LT(sortingLayers::value("Background"), sortingLayers::value("Default"));
  EXPECT_LT(sortingLayers::value("Default"), sortingLayers::value("UI"));
  EXPECT_EQ(sortingLayers::value("7"), 7);
  EXPECT_EQ(sortingLayers::value("-2"), -2);
  LogCapture log;
  EXPECT_EQ(sortingLayers::value("NoSuchLayer"), sortingLayers::value("Default"));
  EXPECT_TRUE(log.contains("NoSuchLayer"));
}

TEST_F(RenderTest, SpriteDrawsWhereItIsAndNowhereElse) {
  sprite("red", {2, 1}, "t/red");
  Image img = shot();
  ASSERT_EQ(img.width, 1280);
  EXPECT_TRUE(near(at(img, {2, 1}), kRed));
  EXPECT_TRUE(near(at(img, {2.4f, 1.4f}), kRed));
  EXPECT_TRUE(near(at(img, {2.6f, 1}), kBack));
  EXPECT_TRUE(near(at(img, {0, 0}), kBack));
}

TEST_F(RenderTest, RotatedSpriteCoversItsDiagonal) {
  auto* bar = sprite("bar", {0, 0}, "t/bar");
  bar->transform().setLocalRotation(45);
  Image img = shot();
  EXPECT_TRUE(near(at(img, {1.2f, 1.2f}), kBlue));
  EXPECT_TRUE(near(at(img, {-1.2f, -1.2f}), kBlue));
  EXPECT_TRUE(near(at(img, {1.5f, 0}), kBack));
  EXPECT_TRUE(near(at(img, {-1.2f, 1.2f}), kBack));
}

TEST_F(RenderTest, DrawingOrderFlipCullingAndTint) {
  auto* a = sprite("a", {0, 0}, "t/red");
  auto* b = sprite("b", {0.3f, 0}, "t/green");
  a->sortingOrder = 5;  // a on top despite coming first
  auto* h = sprite("h", {-3, 0}, "t/halves");
  h->flipX = true;
  auto* tinted = sprite("tinted", {3, 0}, "t/red");
  tinted->setColor({1, 1, 1, 0.5f});
  Image img = shot();
  EXPECT_TRUE(near(at(img, {0.2f, 0}), kRed));
  EXPECT_TRUE(near(at(img, {0.7f, 0}), kGreen));
  EXPECT_TRUE(near(at(img, {-3.5f, 0}), kBlue));  // flipped: blue now on the left
  EXPECT_TRUE(near(at(img, {-2.5f, 0}), kRed));
  EXPECT_TRUE(near(at(img, {3, 0}), Color{0.5f, 0, 0, 1}));

  b->sortingLayer = "Foreground";  // a later layer beats any order
  img = shot();
  EXPECT_TRUE(near(at(img, {0.2f, 0}), kGreen));

  b->object().setLayer("Drag");
  cam->excludeLayers = {"Drag"};
  img = shot();
  EXPECT_TRUE(near(at(img, {0.7f, 0}), kBack));
}

TEST_F(RenderTest, SecondCameraDrawsItsLayerOverTheFirst) {
  sprite("red", {0, 0}, "t/red");
  auto* g = sprite("drag", {0, 0}, "t/green");
  g->object().setLayer("Drag");
  g->sortingOrder = -100;  // order does not cross cameras
  cam->excludeLayers = {"Drag"};
  auto* special = w.createObject("specialCam")->addComponent<Camera>();
  special->depth = 10;
  special->clearMode = ClearMode::DepthOnly;
  special->cullingLayers = {"Drag"};
  special->orthographicSize = 2.5f;  // zoomed: the green square is twice as large on screen
  Image img = shot();
  EXPECT_TRUE(near(at(img, {0, 0}), kGreen));
  EXPECT_TRUE(near(at(img, {0.8f, 0}), kGreen));
  EXPECT_TRUE(near(at(img, {1.2f, 0}), kBack));
}

TEST_F(RenderTest, MissingSpriteDrawsNothingAndTheRestStillDraws) {
  LogCapture log;
  sprite("ghost", {0, 0}, "t/absent");
  sprite("red", {2, 0}, "t/red");
  Image img = shot();
  shot();
  EXPECT_TRUE(near(at(img, {0, 0}), kBack));
  EXPECT_TRUE(near(at(img, {2, 0}), kRed));
  EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [](auto& l) { return l.find("t/absent") != std::string::npos; }), 1);
}

TEST_F(RenderTest, EffectWithTestShaderChangesThePictureAndParametersReachIt) {
  ASSERT_TRUE(CameraEffect::effectsSupported());
  sprite("red", {0, 0}, "t/red");
  auto* fx = cam->object().addComponent<ShaderEffect>();
  fx->shaderName = "test/Invert";
  fx->floats = {"_Amount"};
  fx->floatValues = {1};
  Image img = shot();
  EXPECT_TRUE(near(at(img, {0, 0}), Color{0, 1, 1, 1}));  // negative of red
  EXPECT_TRUE(near(at(img, {3, 0}), Color{1, 1, 1, 1}));   // negative of black
  fx->floatValues = {0};
  fx->vectors = {"_Tint"};
  fx->vectorValues = {Color{0, 0, 1, 0}};
  img = shot();
  EXPECT_TRUE(near(at(img, {0, 0}), Color{1, 0, 1, 1}));
  fx->setEnabled(false);
  img = shot();
  EXPECT_TRUE(near(at(img, {0, 0}), kRed));
}

namespace {
// An effect that says what it will draw (0: something new every frame).
struct KeyedEffect : ShaderEffect {
  std::uint64_t key = 0;
  int drawn = 0;
  std::uint64_t pictureKey() override { return key; }
  void onRenderImage(const RenderImage& source, const RenderImage& destination) override {
    ++drawn;
    ShaderEffect::onRenderImage(source, destination);
  }
};
}  // namespace

// An effect that changes by itself draws every frame; one whose picture stays the same (a filter
// on a paused game) is drawn once, and again when its key or the picture under it changes.
TEST_F(RenderTest, AnEffectWhosePictureStandsStillIsNotDrawnAgain) {
  renderer->invalidate();
  auto* s = sprite("red", {0, 0}, "t/red");
  auto* fx = cam->object().addComponent<KeyedEffect>();
  fx->shaderName = "test/Invert";
  fx->floats = {"_Amount"};
  fx->floatValues = {1};
  auto frame = [&] {
    renderer->onRender();
    return renderer->presented();
  };
  EXPECT_TRUE(frame());
  EXPECT_TRUE(frame());
  EXPECT_EQ(renderer->nextWake(), 0);
  fx->key = 7;
  EXPECT_TRUE(frame());
  int drawn = fx->drawn;
  EXPECT_FALSE(frame());
  EXPECT_FALSE(frame());
  EXPECT_EQ(fx->drawn, drawn);
  EXPECT_EQ(renderer->nextWake(), kNoWake);
  fx->key = 8;
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
  s->transform().setPosition({1, 0, 0});
  EXPECT_TRUE(frame());
  Image kept = window->readPixels();
  EXPECT_TRUE(near(at(kept, {1, 0}), Color{0, 1, 1, 1}));  // drawn through the effect
  fx->key = 0;
  EXPECT_TRUE(frame());
  EXPECT_TRUE(frame());
}

TEST_F(RenderTest, MissingShaderPassesThePictureThroughUnchanged) {
  sprite("red", {0, 0}, "t/red");
  sprite("bar", {0, 2}, "t/bar");
  Image plain = shot();
  LogCapture log;
  auto* fx = cam->object().addComponent<ShaderEffect>();
  fx->shaderName = "test/NoSuchShader";
  Image through = shot();
  EXPECT_EQ(fx->material(), nullptr);
  ASSERT_EQ(plain.rgba.size(), through.rgba.size());
  EXPECT_TRUE(plain.rgba == through.rgba);
  EXPECT_TRUE(log.contains("test/NoSuchShader"));
}

TEST_F(RenderTest, ScreenshotWritesAPngOfTheFrame) {
  sprite("red", {0, 0}, "t/red");
  fs::path out = fixture().root / "shot.png";
  std::string err;
  ASSERT_TRUE(saveScreenshot(w, out.string(), &err)) << err;
  SDL_Surface* s = IMG_Load(out.string().c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 1280);
  EXPECT_EQ(s->h, 720);
  SDL_FreeSurface(s);
  EXPECT_FALSE(saveScreenshot(w, (fixture().root / "no" / "such" / "dir.png").string(), &err));
  EXPECT_NE(err.find("dir.png"), std::string::npos);
}

TEST_F(RenderTest, SpriteMaterialDrawsThroughItsShaderAndMissingOneDrawsPlain) {
  auto* s = sprite("wavy", {0, 0}, "t/red");
  s->shader = "test/Invert";
  ASSERT_NE(s->material(), nullptr);
  s->material()->setFloat("_Amount", 1);
  auto* plain = sprite("plain", {2, 0}, "t/red");
  Image img = shot();
  EXPECT_TRUE(near(at(img, {0, 0}), Color{0, 1, 1, 1}));
  EXPECT_TRUE(near(at(img, {2, 0}), kRed));
  LogCapture log;
  plain->shader = "test/Nowhere";
  EXPECT_EQ(plain->material(), nullptr);
  img = shot();
  EXPECT_TRUE(near(at(img, {2, 0}), kRed));
}

TEST_F(RenderTest, ShaderThatDoesNotCompileFallsBackToPlainDrawing) {
  std::ofstream(fixture().root / "shaders" / "test" / "Broken.frag") << "void main() { this is not glsl }";
  auto* s = sprite("s", {0, 0}, "t/red");
  s->shader = "test/Broken";
  LogCapture log;
  Image img = shot();
  EXPECT_TRUE(near(at(img, {0, 0}), kRed));
  EXPECT_TRUE(log.contains("test/Broken"));
  auto* fx = cam->object().addComponent<ShaderEffect>();
  fx->shaderName = "test/Broken";
  img = shot();
  EXPECT_TRUE(near(at(img, {0, 0}), kRed));
}

TEST_F(RenderTest, EveryShaderOfTheGameCompiles) {
  sprite("red", {0, 0}, "t/red");
  fs::path dir = fs::path(LW_SOURCE_DIR) / "assets" / "shaders";
  int count = 0;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.path().extension() != ".frag") continue;
    std::string name = fs::relative(e.path(), dir).replace_extension().generic_string();
    LogCapture log;
    auto* fx = cam->object().addComponent<ShaderEffect>();
    fx->shaderName = name;
    shot();
    EXPECT_NE(fx->material(), nullptr) << name;
    EXPECT_FALSE(log.contains("compile") || log.contains("link")) << name;
    w.destroy(fx);
    w.frame(1.0f / 60);
    ++count;
  }
  EXPECT_GE(count, 5);
}

TEST(Screenshot, WithoutARendererOpensItsOwnOffscreenWindow) {
  fixture();
  ASSERT_EQ(Renderer::current(), nullptr);
  World w;
  w.makeCurrent();
  auto* cam = w.createObject("cam")->addComponent<Camera>();
  cam->clearColor = {0, 0, 1, 1};
  auto* o = w.createObject("red");
  o->addComponent<SpriteRenderer>()->sprite = "t/red";
  Image img;
  std::string err;
  ASSERT_TRUE(renderToImage(w, img, &err)) << err;
  EXPECT_EQ(img.width, 1280);
  EXPECT_TRUE(near(img.pixel(640, 360), kRed));
  EXPECT_TRUE(near(img.pixel(10, 10), kBlue));
  EXPECT_EQ(Renderer::current(), nullptr);
  EXPECT_EQ(Window::current(), nullptr);
}

TEST(WindowEvents, FocusAndQuitReachTheApp) {
  Window win;
  WindowConfig cfg;
  cfg.hidden = true;
  cfg.icon = (fixture().root / "no-icon.png").string();  // a missing icon only logs
  std::string err;
  LogCapture log;
  ASSERT_TRUE(win.open(cfg, &err)) << err;
  EXPECT_TRUE(log.contains("no-icon.png"));
  Input in;
  std::vector<bool> focus;
  win.onFocusChanged = [&](bool f) { focus.push_back(f); };
  in.injectPointer(TouchPhase::Began, {1, 1});
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  EXPECT_TRUE(win.pumpEvents(in));
  e.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&e);
  win.pumpEvents(in);
  EXPECT_EQ(focus, (std::vector<bool>{false, true}));
  World w;
  w.makeCurrent();
  w.addSystem(&in);
  w.frame(1.0f / 60);
  EXPECT_FALSE(in.pointerDown()) << "a press queued before the focus went is dropped";
  EXPECT_EQ(in.screenSize(), (Vec2{1280, 720}));
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  EXPECT_FALSE(win.pumpEvents(in));
  EXPECT_TRUE(win.quitRequested());
}

// The cache is per sprite and size bucket: the same size draws from the cache, a smaller one reuses
// the larger picture, a much larger one is rasterised anew (and sharp).
TEST_F(RenderTest, SpriteTexturesAreCachedBySizeBucket) {
  auto* s = sprite("bar", {0, 0}, "t/halves");
  shot();
  shot();
  EXPECT_EQ(renderer->stats().textures, 0);
  s->transform().setLocalScale({0.6f, 0.6f, 1});
  shot();
  EXPECT_EQ(renderer->stats().textures, 0);
  s->transform().setLocalScale({4, 4, 1});
  Image img = shot();
  EXPECT_EQ(renderer->stats().textures, 1);
  EXPECT_TRUE(near(at(img, {-3.9f, 0}), kRed));
  EXPECT_TRUE(near(at(img, {3.9f, 0}), kBlue));
}

// A frame that would draw the picture already on screen is not drawn (and the app does not swap);
// any change of what is drawn, of the clear or of the window draws again; shaders always draw.
TEST_F(RenderTest, AFrameLikeTheOneOnScreenIsNotDrawnAgain) {
  renderer->invalidate();
  auto* s = sprite("red", {0, 0}, "t/red");
  auto frame = [&] {
    renderer->onRender();
    return renderer->presented();
  };
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
  EXPECT_FALSE(frame());
  s->transform().setPosition({0.5f, 0, 0});
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
  s->tint = Color{1, 1, 1, 0.5f};
  EXPECT_TRUE(frame());
  cam->clearColor = kBlue;
  EXPECT_TRUE(frame());
  s->flipX = true;
  EXPECT_TRUE(frame());
  s->object().setActive(false);
  EXPECT_TRUE(frame());
  s->object().setActive(true);
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
  EXPECT_EQ(renderer->nextWake(), kNoWake);
  renderer->invalidate();
  EXPECT_TRUE(frame());
  s->shader = "test/Invert";  // a shader may follow the clock
  ASSERT_NE(s->material(), nullptr);
  EXPECT_TRUE(frame());
  EXPECT_TRUE(frame());
  EXPECT_EQ(renderer->nextWake(), 0);
}

// A frame redraws only where it differs from the one before, and the picture is the one a whole
// redraw makes: after a move, a change of tint, order or clear colour, and sprites appearing.
TEST_F(RenderTest, APartialRedrawIsTheWholePictureForLessWork) {
  renderer->invalidate();
  backdrop();
  auto* red = sprite("red", {-4, 2}, "t/red");
  auto* halves = sprite("halves", {3, -2}, "t/halves");
  halves->tint = Color{1, 1, 1, 0.5f};
  auto* bar = sprite("bar", {3.5f, -2.2f}, "t/bar");
  auto differing = [](const Image& a, const Image& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        Color p = a.pixel(x, y), q = b.pixel(x, y);
        if (std::fabs(p.r - q.r) > 0.01f || std::fabs(p.g - q.g) > 0.01f || std::fabs(p.b - q.b) > 0.01f) ++n;
      }
    return n;
  };
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool partial;  // drawn in part (fewer quads than the whole picture)
  };
  std::vector<Change> changes = {
      {"move", [&] { red->transform().setPosition({-3.5f, 2.2f, 0}); }, true},
      {"tint", [&] { red->tint = Color{1, 1, 1, 0.3f}; }, true},
      {"order over an overlapping sprite", [&] { bar->sortingOrder = -1; halves->sortingOrder = 2; }, false},
      {"appear", [&] { sprite("new", {-2, -3}, "t/red"); }, true},
      {"hide", [&] { red->object().setActive(false); }, true},
      {"clear colour", [&] { cam->clearColor = kBlue; }, false},
  };
  renderer->onRender();
  for (auto& c : changes) {
    c.apply();
    renderer->onRender();
    ASSERT_TRUE(renderer->presented()) << c.what;
    int drawn = renderer->stats().quads;
    Image partial = window->readPixels();
    Image whole = shot();
    EXPECT_EQ(differing(partial, whole), 0) << c.what;
    if (c.partial) {
      EXPECT_LT(drawn, renderer->stats().quads) << c.what;
    }
    renderer->onRender();
    EXPECT_FALSE(renderer->presented()) << c.what;
  }
}

// A fade over a still scene changes every pixel, but not what is under it: that is drawn once
// into a layer of its own and copied under the fade, and every picture is still a whole redraw's.
TEST_F(RenderTest, AFadeOverAStillSceneDrawsTheSceneOnce) {
  renderer->invalidate();
  backdrop();
  auto* red = sprite("red", {-4, 2}, "t/red");
  sprite("halves", {3, -2}, "t/halves");
  sprite("top", {0, 0}, "t/red");
  auto* fade = sprite("fade", {0, 0}, "t/bar");
  fade->transform().setLocalScale({5, 30, 1});
  fade->sortingOrder = 10;
  fade->tint = Color{1, 1, 1, 0};
  auto sameAsWhole = [&](const char* what) {
    Image kept = window->readPixels();
    Image whole = shot();
    int n = 0;
    for (int y = 0; y < kept.height; y += 2)
      for (int x = 0; x < kept.width; x += 2) n += !near(kept.pixel(x, y), whole.pixel(x, y), 0.02f);
    EXPECT_EQ(n, 0) << what;
  };
  shot();  // every picture made
  renderer->invalidate();
  renderer->onRender();
  const int allQuads = renderer->stats().quads;
  struct Step {
    const char* what;
    std::function<void()> apply;
    bool fromLayer;  // the scene under the fade is one copied quad
  };
  std::vector<Step> steps = {
      {"the fade starts: the layer is made", [&] { fade->tint.a = 0.2f; }, false},
      {"the fade goes on", [&] { fade->tint.a = 0.5f; }, true},
      {"and on", [&] { fade->tint.a = 0.8f; }, true},
      {"the scene under it moves", [&] { red->transform().setPosition({-3, 1, 0}); fade->tint.a = 0.6f; }, false},
      {"still again", [&] { fade->tint.a = 0.4f; }, false},
      {"the layer serves again", [&] { fade->tint.a = 0.3f; }, true},
  };
  for (auto& st : steps) {
    st.apply();
    renderer->onRender();
    ASSERT_TRUE(renderer->presented()) << st.what;
    if (st.fromLayer) {
      EXPECT_EQ(renderer->stats().quads, 2) << st.what;  // the layer and the fade
    } else {
      EXPECT_GE(renderer->stats().quads, allQuads) << st.what;
    }
    sameAsWhole(st.what);
  }
}

// A picture with a wide transparent margin is drawn over only its visible part: a move redraws
// about that much of the screen, and the picture is still a whole redraw's, flipped or turned.
TEST_F(RenderTest, OnlyTheVisiblePartOfAPictureIsDrawn) {
  renderer->invalidate();
  backdrop();
  auto* dot = sprite("dot", {0, 0}, "t/dot");
  dot->transform().setLocalScale({3, 3, 1});
  auto* ui = sprite("dot2", {-4, 2}, "t/dot");
  ui->transform().setLocalScale({3, 3, 1});
  shot();
  renderer->onRender();
  Vec2 a = cam->worldToScreen({0, 0}, window->drawableSize()), b = cam->worldToScreen({3, 3}, window->drawableSize());
  const long quadArea = long((b.x - a.x) * (b.y - a.y));  // the sprite's whole quad on screen
  struct Move {
    const char* what;
    std::function<void()> apply;
  };
  std::vector<Move> moves = {
      {"move", [&] { dot->transform().setPosition({0.2f, 0.1f, 0}); }},
      {"flipped", [&] { dot->flipX = true; dot->flipY = true; dot->transform().setPosition({0.4f, 0, 0}); }},
      {"turned", [&] { dot->transform().setRotation(30); }},
  };
  for (auto& m : moves) {
    m.apply();
    renderer->onRender();
    ASSERT_TRUE(renderer->presented()) << m.what;
    EXPECT_LT(renderer->stats().pixels, quadArea / 4) << m.what;
    Image kept = window->readPixels();
    Image whole = shot();
    int n = 0;
    for (int y = 0; y < kept.height; ++y)
      for (int x = 0; x < kept.width; ++x) n += !near(kept.pixel(x, y), whole.pixel(x, y), 0.02f);
    EXPECT_EQ(n, 0) << m.what;
    EXPECT_TRUE(near(at(whole, {dot->transform().position().x, dot->transform().position().y}), kBlue)) << m.what;
  }
}

// Leaving a scene lets go of its pictures: what the new scene's first picture does not draw.
TEST_F(RenderTest, ASceneLoadForgetsThePicturesOfTheSceneLeft) {
  auto* old = sprite("old", {-2, 0}, "t/halves");
  auto* kept = sprite("kept", {2, 0}, "t/red");
  renderer->onSceneLoaded();
  std::weak_ptr<Renderer::Texture> oldTex = renderer->spriteTexture("t/halves", old->localSize().y * cam->pixelsPerUnit({1280, 720}));
  ASSERT_FALSE(oldTex.expired());
  EXPECT_EQ(renderer->cachedSpriteTextures(), 2u);
  w.destroy(&old->object());
  w.frame(1 / 60.f);
  renderer->onSceneLoaded();
  EXPECT_TRUE(oldTex.expired());
  EXPECT_EQ(renderer->cachedSpriteTextures(), 1u);
  Image img = shot();
  EXPECT_TRUE(near(at(img, {2, 0}), kRed));
  EXPECT_TRUE(near(at(img, {-2, 0}), kBack));
  (void)kept;
}

// A flat-colour piece has no texture: it is drawn in its colour (times the tint) with the white
// texture, so flat pieces of different colours share one draw call.
TEST_F(RenderTest, FlatPiecesAreColouredQuadsWithoutTexturesOfTheirOwn) {
  renderer->forgetPictures();
  sprite("red", {-2, 0}, "t/red");
  auto* green = sprite("green", {0, 0}, "t/green");
  shot();
  EXPECT_EQ(renderer->stats().textures, 0);
  EXPECT_EQ(renderer->stats().drawCalls, 1);
  // Translucent, it goes in a blended batch of its own, still without a texture.
  green->tint = Color{1, 1, 1, 0.5f};
  Image img = shot();
  EXPECT_EQ(renderer->stats().textures, 0);
  EXPECT_TRUE(near(at(img, {-2, 0}), kRed));
  EXPECT_TRUE(near(at(img, {0, 0}), Color{0, 0.5f, 0, 1}));
  sprite("art", {2, 0}, "t/halves");
  shot();
  EXPECT_EQ(renderer->stats().textures, 1);
}

// A scene about to load has its pictures made beforehand, also those of sprites that start hidden,
// and they survive the load that follows; the next load lets go of what was not drawn.
TEST_F(RenderTest, APreparedScenesPicturesAreMadeBeforeItsLoadAndKeptThroughIt) {
  renderer->forgetPictures();
  renderer->onScenePrepare("prep");
  EXPECT_GE(renderer->picturesInPreparation(), 1u);
  EXPECT_EQ(&World::current(), &w);  // the scene was built aside
  EXPECT_EQ(w.findAny("shown"), nullptr);
  renderer->finishPreparing();
  EXPECT_EQ(renderer->picturesInPreparation(), 0u);
  EXPECT_EQ(renderer->cachedSpriteTextures(), 2u);
  sprite("shown", {0, 0}, "t/halves");
  renderer->onSceneLoaded();
  EXPECT_EQ(renderer->cachedSpriteTextures(), 2u);
  shot();
  EXPECT_EQ(renderer->stats().textures, 0);  // nothing made at draw time
  renderer->onSceneLoaded();
  EXPECT_EQ(renderer->cachedSpriteTextures(), 1u);
}

// A sprite out of view (the next room of a house) does not hold a new scene's first picture: its
// picture is made behind those in view, uploaded once that picture is shown, and there when the
// camera comes to it.
TEST_F(RenderTest, ASpriteOutOfViewDoesNotHoldTheFirstPictureAndIsThereWhenTheCameraComes) {
  renderer->forgetPictures();
  sprite("here", {0, 0}, "t/halves");
  sprite("next room", {40, 0}, "t/ring");
  renderer->onSceneLoaded();
  for (int frames = 0; frames < 400; ++frames) {
    renderer->onRender();
    if (renderer->presented()) break;
    renderer->finishPicturesOnScreen();
  }
  ASSERT_TRUE(renderer->presented());
  EXPECT_TRUE(renderer->shownWhole());
  EXPECT_EQ(renderer->picturesOnScreenInPreparation(), 0u);
  EXPECT_EQ(renderer->cachedSpriteTextures(), 1u);  // the room out of view was not uploaded first
  Image img = window->readPixels();
  EXPECT_TRUE(near(at(img, {-0.5f, 0}), kRed));
  EXPECT_TRUE(near(at(img, {0.5f, 0}), kBlue));

  renderer->finishPreparing();
  EXPECT_EQ(renderer->cachedSpriteTextures(), 2u);
  cam->transform().setPosition({40, 0, 0});
  renderer->onRender();
  ASSERT_TRUE(renderer->presented());
  EXPECT_TRUE(renderer->shownWhole());
  EXPECT_EQ(renderer->stats().textures, 0);  // nothing made when it came into view
  img = window->readPixels();
  EXPECT_TRUE(near(at(img, {40, 0.45f}), kGreen));
}

// The frame loop never waits for a picture: a new scene is shown once its pictures are there, and
// a sprite that grows is drawn from its smaller picture until the sharp one is ready.
TEST_F(RenderTest, TheFrameLoopNeverWaitsForPictures) {
  renderer->forgetPictures();
  auto* s = sprite("art", {0, 0}, "t/halves");
  renderer->onSceneLoaded();
  int frames = 0;
  for (; frames < 400; ++frames) {
    renderer->onRender();
    if (renderer->presented()) break;
    SDL_Delay(2);
  }
  ASSERT_TRUE(renderer->presented());
  Image img = window->readPixels();
  EXPECT_TRUE(near(at(img, {-0.5f, 0}), kRed));
  EXPECT_TRUE(near(at(img, {0.5f, 0}), kBlue));

  s->transform().setLocalScale({4, 4, 1});
  renderer->onRender();
  EXPECT_TRUE(renderer->presented());
  EXPECT_EQ(renderer->stats().textures, 0);  // drawn from the small picture meanwhile
  EXPECT_EQ(renderer->cachedSpriteTextures(), 1u);
  renderer->finishPreparing();
  EXPECT_EQ(renderer->cachedSpriteTextures(), 2u);
  renderer->onRender();
  EXPECT_TRUE(renderer->presented());  // the sharp picture changes what is drawn

  // A sprite with no picture at all is made on the spot while the frame's budget lasts.
  sprite("ring", {3, 0}, "t/ring");
  renderer->onRender();
  img = window->readPixels();
  EXPECT_TRUE(near(at(img, {3, 0.45f}), kGreen));
}
