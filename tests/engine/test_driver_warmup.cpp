// The GL driver loaded on a worker at the start (GlDriverWarmup): the window opened meanwhile
// waits for it, draws as ever, and neither it nor the worker's end hangs. Its own process: the
// worker must be the first to load the driver.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/assets/assets.h"
#include "engine/render/raster.h"
#include "engine/render/render.h"

using namespace engine;
namespace fs = std::filesystem;

TEST(GlDriverWarmup, AWindowOpenedWhileTheDriverLoadsDrawsAndTheWorkerEnds) {
  fs::path root = fs::temp_directory_path() / ("lw_warmup_" + std::to_string(::getpid()));
  fs::create_directories(root / "sprites");
  std::ofstream(root / "sprites" / "red.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100' viewBox='0 0 100 100'>"
         "<rect width='100' height='100' fill='#ff0000'/></svg>";
  Assets::instance().setRoot(root);
  raster::DiskCache::instance().setDirectory(root / "raster-cache");

  std::optional<GlDriverWarmup> warmup;
  warmup.emplace();
  {
    Window window;
    std::string err;
    ASSERT_TRUE(window.open(WindowConfig::offscreen(320, 180), &err)) << err;
    GlDriverWarmup::release();  // once more: already let go, nothing happens
    Renderer renderer(window);
    World w;
    w.makeCurrent();
    auto* cam = w.createObject("cam")->addComponent<Camera>();
    cam->clearColor = {0, 0, 1, 1};
    w.createObject("red")->addComponent<SpriteRenderer>()->sprite = "red";
    renderer.render(w);
    Image img = window.readPixels();
    ASSERT_EQ(img.width, 320);
    Color middle = img.pixel(160, 90), corner = img.pixel(5, 5);
    EXPECT_GT(middle.r, 0.9f);
    EXPECT_LT(middle.b, 0.1f);
    EXPECT_GT(corner.b, 0.9f);
    EXPECT_LT(corner.r, 0.1f);
  }
  warmup.reset();  // the worker is done and its display gone: no wait, no second let-go
  GlDriverWarmup::await();  // none running: returns at once
  std::error_code ec;
  fs::remove_all(root, ec);
}

TEST(GlDriverWarmup, EndsWhenNoWindowEverOpens) {
  // A start that fails before its window (a broken scene) still ends: the worker is waited for.
  std::optional<GlDriverWarmup> warmup;
  warmup.emplace();
  warmup.reset();
  SUCCEED();
}
