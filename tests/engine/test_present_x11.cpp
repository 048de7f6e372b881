// The window on a real X server (Xvfb, started here) with Mesa's software rasteriser, where a
// frame puts only the regions it redrew on screen. What the X server shows is read back from it,
// so these tests see what a player sees, not the back buffer.
#include <GLES2/gl2.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "engine/assets/assets.h"
#include "engine/input/input.h"
#include "engine/render/raster.h"
#include "engine/render/render.h"
#include "support/engine/offscreen.h"

// Xlib last (SDL_syswm.h brings it too): its macros (None, Bool, Status...) would rename things
// in the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

using namespace engine;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 320, kH = 200;

// An X server of our own for the whole run, on a display number it picks itself.
struct XServer {
  pid_t pid = 0;
  std::string display;
  std::string why;  // why there is none
  XServer() {
    std::string xvfb;
    for (const char* dir : {"/usr/bin", "/usr/local/bin"})
      if (::access((std::string(dir) + "/Xvfb").c_str(), X_OK) == 0) xvfb = std::string(dir) + "/Xvfb";
    if (xvfb.empty()) {
      why = "Xvfb is not installed";
      return;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
      why = "no pipe";
      return;
    }
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      why = "Xvfb does not start";
      pid = 0;
      ::close(fds[0]);
      return;
    }
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      why = "Xvfb gave no display number";
      return;
    }
    display = ":" + number;
  }
  ~XServer() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

struct Fixture {
  fs::path root = fs::temp_directory_path() / ("lw_present_" + std::to_string(::getpid()));
  Fixture() {
    fs::create_directories(root / "sprites" / "t");
    svg("t/red", "<rect width='100' height='100' fill='#ff0000'/>");
    svg("t/green", "<rect width='100' height='100' fill='#00ff00'/>");
    svg("t/ring", "<circle cx='50' cy='50' r='45' fill='none' stroke='#0000ff' stroke-width='10'/>");
    fs::create_directories(root / "shaders");
    fs::copy(fs::path(LW_SOURCE_DIR) / "assets" / "shaders", root / "shaders",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Assets::instance().setRoot(root);
    sprites::clearCache();
    raster::DiskCache::instance().setDirectory(root / "raster-cache");
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void svg(const std::string& name, const std::string& body) {
    std::ofstream(root / "sprites" / (name + ".svg"))
        << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>" << body << "</svg>";
  }
};

// What the X server shows of the window, top row first, as 0xRRGGBB.
std::vector<std::uint32_t> onScreen() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info) || info.subsystem != SDL_SYSWM_X11) return {};
  Display* d = info.info.x11.display;
  XSync(d, False);
  XWindowAttributes at;
  if (!XGetWindowAttributes(d, info.info.x11.window, &at)) return {};
  const int w = at.width, h = at.height;
  XImage* img = XGetImage(d, info.info.x11.window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!img) return {};
  std::vector<std::uint32_t> px(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[std::size_t(y) * w + x] = std::uint32_t(XGetPixel(img, x, y)) & 0xffffffu;
  XDestroyImage(img);
  return px;
}

// The back buffer, in the same form.
std::vector<std::uint32_t> backBuffer(const engine::Window& w) {
  Image img = w.readPixels();
  std::vector<std::uint32_t> px(std::size_t(img.width) * img.height);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = std::uint32_t(img.rgba[i * 4]) << 16 | std::uint32_t(img.rgba[i * 4 + 1]) << 8 | img.rgba[i * 4 + 2];
  return px;
}

int differing(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

struct PresentTest : ::testing::Test {
  static XServer* server;
  static Fixture* files;
  static engine::Window* window;
  static Renderer* renderer;
  World w;
  Input in;
  Camera* cam = nullptr;

  static void SetUpTestSuite() {
    server = new XServer();
    if (server->display.empty()) return;
    files = new Fixture();
    ::setenv("DISPLAY", server->display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    WindowConfig c;
    c.width = kW;
    c.height = kH;
    c.resizable = false;
    c.vsync = false;
    window = new engine::Window();
    std::string err;
    if (!window->open(c, &err)) {
      server->why = "no window on the X server: " + err;
      return;
    }
    renderer = new Renderer(*window);
    // Until the window is on screen.
    Input input;
    for (int i = 0; i < 200 && !window->takeExposed(); ++i) {
      window->pumpEvents(input);
      SDL_Delay(5);
    }
  }
  static void TearDownTestSuite() {
    delete renderer;
    delete window;
    delete files;
    delete server;
    renderer = nullptr;
    window = nullptr;
    files = nullptr;
    server = nullptr;
  }
  void SetUp() override {
    if (!window || !window->isOpen()) GTEST_SKIP() << server->why;
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!window->presentsParts()) {
      // Mesa's software rasteriser under GLX always can; another driver need not.
      ASSERT_EQ(std::strstr(r, "llvmpipe"), nullptr) << "llvmpipe under GLX should show parts of the picture";
      GTEST_SKIP() << r << " swaps whole pictures";
    }
    w.makeCurrent();
    w.addSystem(&in);
    auto* co = w.createObject("Main Camera");
    co->setTag("MainCamera");
    cam = co->addComponent<Camera>();
    cam->clearColor = Color{0, 0, 0, 1};
  }
  SpriteRenderer* sprite(const std::string& name, Vec2 pos, const std::string& spriteName) {
    return lwtest::addSprite(w, name, pos, spriteName);
  }
  void fill(int x, int y, int wd, int ht, float r, float g, float b) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, wd, ht);
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
  }
};
XServer* PresentTest::server = nullptr;
Fixture* PresentTest::files = nullptr;
engine::Window* PresentTest::window = nullptr;
Renderer* PresentTest::renderer = nullptr;

}  // namespace

// A region goes to the screen where GL put it (bottom-left origin), and nothing outside it does;
// the back buffer keeps what was drawn and not shown, for a later whole present.
TEST_F(PresentTest, OnlyTheGivenRegionsReachTheScreen) {
  fill(0, 0, kW, kH, 1, 0, 0);
  window->present({});
  fill(0, 0, kW, kH, 0, 1, 0);  // drawn, not shown
  fill(10, 20, 30, 40, 0, 0, 1);
  window->present({{10, 20, 30, 40}, {200, 150, 0, 0}});
  std::vector<std::uint32_t> s = onScreen();
  ASSERT_EQ(s.size(), std::size_t(kW) * kH);
  auto at = [&](int x, int glY) { return s[std::size_t(kH - 1 - glY) * kW + x]; };
  EXPECT_EQ(at(10, 20), 0x0000ffu);
  EXPECT_EQ(at(39, 59), 0x0000ffu);
  EXPECT_EQ(at(9, 20), 0xff0000u);
  EXPECT_EQ(at(10, 19), 0xff0000u);
  EXPECT_EQ(at(40, 59), 0xff0000u);
  EXPECT_EQ(at(39, 60), 0xff0000u);
  EXPECT_EQ(at(250, 150), 0xff0000u);
  window->present({});
  EXPECT_EQ(differing(onScreen(), backBuffer(*window)), 0);
  EXPECT_EQ(backBuffer(*window)[std::size_t(kH - 1 - 20) * kW + 10], 0x0000ffu);
}

// The window's picture has colour only: the game draws in order and never tests depth, and a
// depth buffer would be one more screen of memory for the driver to keep and clear.
TEST_F(PresentTest, TheWindowHasNoDepthOrStencilBuffer) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  GLint depth = -1, stencil = -1;
  glGetIntegerv(GL_DEPTH_BITS, &depth);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(stencil, 0);
}

// Frame after frame of a moving scene, the screen is the whole picture, though a frame puts only
// what it redrew there: a move, a change of tint, something appearing and going, the clear colour.
TEST_F(PresentTest, TheScreenFollowsEveryFrameThoughOnlyChangesAreShown) {
  renderer->invalidate();
  auto* back = sprite("back", {0, 0}, "t/green");
  back->transform().setLocalScale({6, 4, 1});
  back->sortingOrder = -1;
  auto* red = sprite("red", {-3, 1}, "t/red");
  auto* ring = sprite("ring", {3, -1}, "t/ring");
  SpriteRenderer* extra = nullptr;
  struct Change {
    const char* what;
    std::function<void()> apply;
    bool partial;  // redrawn in part: fewer quads than the whole picture (one region)
  };
  std::vector<Change> changes = {
      {"move", [&] { red->transform().setPosition({-2.5f, 1.5f, 0}); }, true},
      {"move again", [&] { red->transform().setPosition({-2.0f, 0.5f, 0}); }, true},
      {"tint", [&] { ring->tint = Color{1, 1, 1, 0.4f}; }, true},
      {"appear", [&] { extra = sprite("new", {1, 2}, "t/red"); }, true},
      {"go", [&] { extra->object().setActive(false); }, true},
      {"two apart", [&] { red->transform().setPosition({-4, -2, 0}); ring->transform().setPosition({4, 2, 0}); }, false},  // two regions
      {"clear colour", [&] { cam->clearColor = Color{0, 0, 1, 1}; }, false},
      {"after a whole frame", [&] { red->transform().setPosition({-3.5f, -1.5f, 0}); }, true},
  };
  renderer->onRender();
  ASSERT_TRUE(renderer->presented());
  renderer->present();
  const int whole = renderer->stats().quads;
  for (auto& c : changes) {
    c.apply();
    renderer->onRender();
    ASSERT_TRUE(renderer->presented()) << c.what;
    if (c.partial) {
      EXPECT_LT(renderer->stats().quads, whole) << c.what;
    }
    renderer->present();
    EXPECT_EQ(differing(onScreen(), backBuffer(*window)), 0) << c.what;
  }
  // Whatever a partial frame missed would still be on screen: it is the whole picture.
  std::vector<std::uint32_t> screen = onScreen();
  renderer->render(w);
  EXPECT_EQ(differing(screen, backBuffer(*window)), 0);
  // Drawn outside the loop, the picture no longer matches what the loop kept: the next frame is
  // whole, and so is the screen after it.
  red->transform().setPosition({0, 0, 0});
  renderer->onRender();
  EXPECT_GE(renderer->stats().quads, whole);
  renderer->present();
  screen = onScreen();
  renderer->render(w);
  EXPECT_EQ(differing(screen, backBuffer(*window)), 0);
  renderer->onRender();
  EXPECT_FALSE(renderer->presented());
  // A new window size: the back buffer takes it, and the screen shows the whole new picture.
  SDL_SetWindowSize(SDL_GL_GetCurrentWindow(), kW - 60, kH - 40);
  Input input;
  for (int i = 0; i < 200 && window->drawableSize().x != kW - 60; ++i) {
    window->pumpEvents(input);
    SDL_Delay(5);
  }
  ASSERT_EQ(window->drawableSize().x, kW - 60);
  renderer->onRender();
  ASSERT_TRUE(renderer->presented());
  renderer->present();
  screen = onScreen();
  ASSERT_EQ(screen.size(), std::size_t(kW - 60) * (kH - 40));
  renderer->render(w);
  EXPECT_EQ(differing(screen, backBuffer(*window)), 0);
}
