// Rendering: sprites, cameras, full-screen effects, the window and screenshots.
//
// Two halves.
//   - Data components (`Camera`, `SpriteRenderer`, `CameraEffect`, `Material`) work headless, with no
//     GL context: tests and `.play` scripts read visibility, bounds, screen/world conversions and
//     effect parameters from them.
//   - The backend (`Window`, `Renderer`) draws them with OpenGL ES 2 (GLSL ES 1.00). With
//     `SDL_VIDEODRIVER=offscreen` the window is an offscreen EGL surface, so tests, screenshots and
//     benchmarks draw real pixels without a display.
//
// Units. World units are metres; sprites are vector art with 100 SVG units per world unit (a PNG: 100
// pixels per unit), pivot at the centre. A camera is orthographic: `orthographicSize` is half the
// visible height in world units (default 5); the visible width follows the screen's aspect. Screen
// points are pixels with origin bottom-left (see input.h for the window/screen spaces).
//
// Sprites. A sprite is named by its path below `assets/sprites/` without extension ("girl/normal");
// a name with ".svg"/".png" is accepted too. SVG is rasterised at the size the sprite covers on
// screen (times the display's pixel density), its height rounded up by at most an eighth, never
// beyond the GPU's largest texture, and cached in memory and on disk (raster.h); an SVG that is one
// rectangle of one colour is drawn as a plain quad of that colour, with no texture. A sprite that is
// missing or broken logs one warning naming the file and draws nothing (its bounds are empty).
//
// Pictures are made on worker threads. In the frame loop (`onRender`) nothing waits for them: a
// picture not ready is drawn from a smaller one meanwhile (or, when there is none, made on the spot
// while the frame's small budget lasts, else drawn a frame or two later), and finished pictures are
// uploaded a few a frame. A scene about to be loaded (`World::prepareScene`, at the start of a fade)
// has its pictures made during the fade; a new scene is shown once its first picture's pictures are
// there (for at most 0.6 s). Drawing outside the loop (`render`, screenshots) waits for everything.
// `LW_RASTER_THREADS=N` sets the number of workers; with 0 (and in the browser) the pictures are
// made on the main thread, a few milliseconds' worth a frame.
//
// Drawing order. Cameras draw in increasing `depth`; each draws the active, enabled sprite renderers
// whose object's layer it does not cull, sorted by sorting layer, then sorting order, then
// hierarchy order (earlier first). After a camera's sprites come the canvases attached to it (ui
// module), then its effects (`CameraEffect` components on the camera's object, in component order).
// Canvases not attached to a camera are drawn last, over everything.
//
// Shaders live in `assets/shaders/NAME.frag` (e.g. "Filters/FilterFire"), GLSL ES 1.00 fragment
// shaders given by us:
//     varying vec2 v_uv;             texture coordinate, 0..1, (0,0) bottom-left
//     varying vec4 v_color;          vertex colour (sprite colour; white for effects)
//     uniform sampler2D _MainTex;    the sprite's texture, or the camera image for an effect
//     uniform vec4 _MainTex_TexelSize;  (1/w, 1/h, w, h)
//     uniform float _Time;           seconds since start (unscaled)
// plus every float ("uniform float _Name;") and vec4 ("uniform vec4 _Name;") parameter of the
// material, by name. A shader that is missing or fails to compile logs once; an effect then passes
// the image through unchanged and a sprite material falls back to plain drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/colored.h"
#include "engine/core/math.h"
#include "engine/scene/scene.h"

struct SDL_Surface;

namespace engine {

namespace raster {
struct Result;
}

class Input;
class Renderer;
class Window;

// ---- sprites (headless metadata) ------------------------------------------------------------------

struct SpriteInfo {
  bool found = false;
  std::string file;   // resolved file path (empty when not found)
  bool svg = false;
  Vec2 size;          // native size in SVG units (PNG: pixels); world size = size / 100
  bool looksFlat = false;  // an SVG of one plain rectangle (see raster::looksFlat)
};

namespace sprites {
constexpr float kUnitsPerWorld = 100.0f;
// Metadata of a sprite by name, cached. A missing or unreadable sprite logs one warning.
const SpriteInfo& info(const std::string& name);
void clearCache();
}  // namespace sprites

// Named sorting layers in drawing order. The defaults are
// "Background", "Default", "Foreground", "Items", "UI", "Top"; a layer may also be written as a number
// ("-1", "3"): its value is then the index itself. An unknown name logs once and sorts as "Default".
namespace sortingLayers {
void set(std::vector<std::string> namesInOrder);
int value(const std::string& nameOrNumber);
}  // namespace sortingLayers

// ---- materials and shaders ---------------------------------------------------------------------

// A shader found by name; holds its source. Compiled lazily by the renderer on first use.
class Shader {
 public:
  // assets/shaders/NAME.frag; nullptr (and one log line) when missing.
  static std::shared_ptr<Shader> find(const std::string& name);
  const std::string& name() const { return name_; }
  const std::string& source() const { return source_; }
  Shader(std::string name, std::string source) : name_(std::move(name)), source_(std::move(source)) {}

 private:
  std::string name_;
  std::string source_;
};

// A shader with named parameters (floats and vec4s). Owned by whoever made it (an effect, a sprite).
class Material {
 public:
  explicit Material(std::shared_ptr<Shader> shader) : shader_(std::move(shader)) {}
  const std::shared_ptr<Shader>& shader() const { return shader_; }
  void setShader(std::shared_ptr<Shader> s) { shader_ = std::move(s); }
  void setFloat(const std::string& name, float v) { floats_[name] = v; }
  void setVector(const std::string& name, Vec3 v, float w = 0) { vectors_[name] = {v.x, v.y, v.z, w}; }
  void setVector(const std::string& name, Color v) { vectors_[name] = v; }  // (x, y, z, w) = (r, g, b, a)
  float getFloat(const std::string& name, float fallback = 0) const;
  Color getVector(const std::string& name) const;
  bool hasFloat(const std::string& name) const { return floats_.count(name) != 0; }
  const std::map<std::string, float>& floats() const { return floats_; }
  const std::map<std::string, Color>& vectors() const { return vectors_; }

 private:
  std::shared_ptr<Shader> shader_;
  std::map<std::string, float> floats_;
  std::map<std::string, Color> vectors_;
};

// ---- components --------------------------------------------------------------------------------

enum class ClearMode { Color = 0, DepthOnly = 1, Nothing = 2 };  // DepthOnly: keep what is drawn below

// An orthographic camera at its object's position (rotation and scale ignored).
// Scene fields: "orthographicSize", "depth", "clearColor", "clearMode" (0 colour, 1 keep, 2 nothing),
// "cullingLayers" (object layer names it draws; empty = every layer), "excludeLayers" (layers it
// never draws), "viewport" (normalised [x, y, w, h], default the whole screen).
class Camera : public Component {
 public:
  float orthographicSize = 5;
  float depth = 0;
  Color clearColor{0.19f, 0.3f, 0.47f, 1};
  ClearMode clearMode = ClearMode::Color;
  std::vector<std::string> cullingLayers;
  std::vector<std::string> excludeLayers;
  Rect viewport{0, 0, 1, 1};

  // The main camera: the first active, enabled camera tagged "MainCamera", else the active enabled
  // camera of lowest depth; nullptr when there is none.
  static Camera* main(World& w = World::current());
  // Every active, enabled camera in drawing order.
  static std::vector<Camera*> allInOrder(World& w = World::current());

  bool draws(const std::string& objectLayer) const;  // culling: "" reads as "Default"

  // Conversions with the screen size of input.h (pixels, bottom-left origin) unless given.
  Vec2 screenToWorld(Vec2 screen) const;
  Vec2 screenToWorld(Vec2 screen, Vec2 screenSize) const;
  Vec2 worldToScreen(Vec2 worldPoint) const;
  Vec2 worldToScreen(Vec2 worldPoint, Vec2 screenSize) const;
  // Visible world rectangle and pixels per world unit.
  Rect worldRect(Vec2 screenSize) const;
  float pixelsPerUnit(Vec2 screenSize) const;
};

// Draws a sprite at its object's transform. Implements Colored (tweens fade it).
// Scene fields: "sprite", "color", "flipX", "flipY", "sortingLayer" (name or number as a string),
// "sortingOrder", "shader" (optional per-sprite shader name; its parameters are set in code through
// `material()`).
class SpriteRenderer : public Component, public Colored {
 public:
  std::string sprite;
  Color tint = Color::white();
  bool flipX = false;
  bool flipY = false;
  std::string sortingLayer = "Default";
  int sortingOrder = 0;
  std::string shader;  // optional: the per-sprite material's shader (e.g. "Wave")

  Color color() const override { return tint; }
  void setColor(Color c) override { tint = c; }
  void setAlpha(float a) { tint.a = a; }

  const SpriteInfo& spriteInfo() const { return sprites::info(sprite); }
  bool hasSprite() const { return !sprite.empty() && spriteInfo().found; }
  // Drawn this frame when active in the hierarchy, enabled and with a sprite that exists.
  bool drawn() const;
  // World-space axis-aligned bounds of the transformed sprite; empty (w = h = 0) at the object's
  // position when there is no sprite.
  Rect bounds() const;
  // Size in world units before the transform (native size / 100).
  Vec2 localSize() const;
  int sortingLayerValue() const { return sortingLayers::value(sortingLayer); }

  // The per-sprite material: made on first call from `shader` (or the given shader); nullptr when
  // the shader is missing. Setting a material replaces it (until `shader` changes); nullptr drops it.
  // A material may be shared by several sprites.
  Material* material();
  void setMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); materialShader_ = shader; }
  const std::shared_ptr<Material>& sharedMaterial() const { return material_; }

 private:
  std::shared_ptr<Material> material_;
  std::string materialShader_;
};

// Source and destination of an effect pass; opaque to effects.
struct RenderImage {
  int width = 0, height = 0;
  unsigned texture = 0;      // GL texture (0 headless)
  unsigned framebuffer = 0;  // GL framebuffer (0 = the window)
};

// Base of full-screen camera effects: put it on a camera's object. Every rendered frame the camera's
// image is drawn into a render target, then each enabled effect in component order draws it onward;
// the last draws to the screen. Subclasses override `onRenderImage` to set their parameters and call
// `blit(src, dst, material)`; the default passes the image through `material()` unchanged in
// parameters. `blit` with a null material or a material without a shader copies the image.
// Where effects are not supported (headless, or no render targets) the camera draws straight to the
// screen and `onRenderImage` is never called; effects that make materials should check
// `effectsSupported()` first so that none is made.
class CameraEffect : public Component {
 public:
  // Whether this device can draw full-screen effects (render targets and shaders). False headless.
  static bool effectsSupported();

  virtual void onRenderImage(const RenderImage& source, const RenderImage& destination);
  // What the effect will draw this frame, folded into a number: the same number as last frame's
  // (and the same picture under it) is the same picture, which is then not drawn again. 0, the
  // default: it changes by itself, every frame.
  virtual std::uint64_t pictureKey() { return 0; }
  static void blit(const RenderImage& source, const RenderImage& destination, const Material* material);

  // A material made from the shader named `shaderName`, on first call; nullptr when missing.
  Material* material();
  void dropMaterial() { material_.reset(); }
  bool hasMaterial() const { return material_ != nullptr; }
  std::string shaderName;

 protected:
  std::shared_ptr<Material> material_;
};

// A generic effect with its shader and parameters from the scene: "shader", "floats" names with
// "floatValues", "vectors" names with "vectorValues" (colours as [x, y, z, w]).
class ShaderEffect : public CameraEffect {
 public:
  std::vector<std::string> floats;
  std::vector<float> floatValues;
  std::vector<std::string> vectors;
  std::vector<Color> vectorValues;
  void onRenderImage(const RenderImage& source, const RenderImage& destination) override;
};

// ---- window and renderer -----------------------------------------------------------------------

struct WindowConfig {
  std::string title = "Little Wishes";
  int width = 1280, height = 720;  // window size (points)
  bool resizable = true;
  bool fullscreen = false;
  bool vsync = true;
  bool hidden = false;  // offscreen windows are hidden anyway
  std::string icon;     // optional PNG or SVG file for the window icon; a bad one logs and is skipped

  // A hidden, fixed-size window without vsync: for pictures drawn off screen (screenshots,
  // tests, benchmarks).
  static WindowConfig offscreen(int width = 1280, int height = 720) {
    WindowConfig c;
    c.width = width;
    c.height = height;
    c.resizable = false;
    c.vsync = false;
    c.hidden = true;
    return c;
  }
};

// An RGBA8 picture, rows top to bottom.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  Color pixel(int x, int y) const;  // (x, y) from the top-left; black outside
  bool savePng(const std::string& path, std::string* error = nullptr) const;
};

// The system's GL driver loaded on a worker thread while the game starts, so that the first
// window's context finds it mapped and set up (see driver_warmup.cpp). Made early in main, before
// anything else uses GL, by a start that will open a window; Window::open waits for the worker
// before it loads the GL library and lets the worker's display go once its context is made.
// Nothing in the browser.
class GlDriverWarmup {
 public:
  GlDriverWarmup();
  ~GlDriverWarmup();  // waits for the worker
  GlDriverWarmup(const GlDriverWarmup&) = delete;
  GlDriverWarmup& operator=(const GlDriverWarmup&) = delete;
  static void await();    // the worker done (at once when there is none)
  static void release();  // await(), then the worker's display let go

 private:
  [[maybe_unused]] void* impl_ = nullptr;  // the worker's state (none in the browser)
};

// The SDL window with its GLES2 context. One at a time. F11 toggles fullscreen. With no display
// and no SDL_VIDEODRIVER set, it opens offscreen. SDL video and the GL driver stay loaded once used,
// until the process ends.
class Window {
 public:
  Window();
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Opens the window and its context; false with a reason (SDL error) when it cannot.
  bool open(const WindowConfig& config, std::string* error = nullptr);
  void close();
  bool isOpen() const { return window_ != nullptr; }

  // Hands every pending SDL event to `input` (and keeps Input's screen size up to date). Returns
  // false once the user asked to quit.
  bool pumpEvents(Input& input);
  bool quitRequested() const { return quit_; }
  bool focused() const { return focused_; }
  // Called with false when the window loses focus (or is minimised), true when it gets it back.
  std::function<void(bool)> onFocusChanged;

  // A region of the drawable in pixels, bottom-left origin (as GL's scissor).
  struct Region {
    int x = 0, y = 0, w = 0, h = 0;
  };
  // Shows the picture drawn since the last call. With presentsParts() the back buffer is never
  // swapped away: it keeps the picture between frames, and present() puts only `regions` of it on
  // screen (all of it when `regions` is empty). Otherwise both swap the buffers.
  void swap() { present({}); }
  void present(const std::vector<Region>& regions);
  // True where the window can show part of the picture: Mesa's software rasteriser under GLX
  // (GLX_MESA_copy_sub_buffer), where a swap copies every pixel of the window to the X server.
  // LW_PARTIAL_PRESENT=0 turns it off.
  bool presentsParts() const { return copySubBuffer_ != nullptr; }
  // Where it does, the back buffer takes a new window size only at a swap: one swap (showing what
  // is already there) before the first picture of a new size.
  void takeNewSize();
  // Brings the window to the front (restored when minimised), as far as the desktop allows.
  void raise();
  void setFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }
  Vec2 size() const;          // points (what Input reports)
  Vec2 drawableSize() const;  // pixels of the GL surface
  float pixelDensity() const; // drawable pixels per point
  Image readPixels() const;   // the current back buffer
  // True once after the window was shown, exposed, resized or restored: what it shows is lost.
  bool takeExposed() {
    bool e = exposed_;
    exposed_ = false;
    return e;
  }

  static Window* current();   // the open window, if any

  // The game asks to end (a "quit" button): the window's loop sees it as the user closing the
  // window; a headless loop asks quitWasRequested().
  static void requestQuit();
  static bool quitWasRequested();

 private:
  void* window_ = nullptr;    // SDL_Window*
  void* context_ = nullptr;   // SDL_GLContext
  // GLX's copy of a part of the back buffer to the window, and what it needs (see presentsParts).
  void (*copySubBuffer_)(void* display, unsigned long drawable, int x, int y, int w, int h) = nullptr;
  void* (*currentDisplay_)() = nullptr;
  unsigned long (*currentDrawable_)() = nullptr;
  void findPartialPresent();
  bool quit_ = false;
  bool focused_ = true;
  bool exposed_ = true;
  bool fullscreen_ = false;
};

// The GLES2 backend: draws every camera of the world in its render phase. Needs an open Window.
// Also the drawing API the ui module uses for canvases (screen pixels, bottom-left origin).
class Renderer : public System {
 public:
  explicit Renderer(Window& window);
  ~Renderer() override;

  // Draws the current world, if the window is open (no swap), unless the picture would be the one
  // already drawn: then presented() is false and the caller should not swap either. A picture is
  // the same when every batch (texture, vertices, projection), clear and the drawable size are;
  // anything drawn through a material or a camera effect counts as changing on every frame.
  // The picture is kept between frames: a frame redraws (scissored) only the few regions where
  // its pieces (each clear and each drawTriangles call) differ from the last frame's. Where the
  // window shows parts (Window::presentsParts) it is kept in the back buffer and present() shows
  // those regions; elsewhere it is kept in a render target copied whole to the window. A texture's
  // pixels never change once it is made (a new picture is a new texture), which is what lets
  // pieces be compared by texture. Frames with a camera effect are drawn whole, straight to the
  // window. Pieces whose texture has no transparent pixel, drawn at full alpha without a
  // material, are drawn without blending.
  void onRender() override;
  bool presented() const { return presented_; }
  // Whether the picture last presented drew every sprite in view: none was left out for want of a
  // picture (one drawn from a picture of another size, while the right one is made, counts).
  bool shownWhole() const;
  // Shows what onRender drew (call it when presented()): only the regions it redrew where the
  // window can show parts (Window::presentsParts), else a swap.
  void present();
  // Busy while the picture holds something that changes by itself (a shader, a camera effect).
  double nextWake() const override;
  void invalidate();  // the next onRender draws (the window was exposed, the context reset)
  // Draws once unseen, so a new scene's pictures are rasterised at load; then forgets the sprite
  // pictures that this first picture did not use (those of the scene left).
  void onSceneLoaded() override;
  // Builds scene `name` asleep in a scratch world and queues every picture it shows (also those of
  // its sprites that start hidden), so that they are made while the current scene still plays.
  void onScenePrepare(const std::string& name) override;
  std::size_t cachedSpriteTextures() const;
  // Pictures asked for and not yet uploaded.
  std::size_t picturesInPreparation() const;
  // A new scene's first picture waits for its pictures (the last picture stays on screen): each
  // one made wakes a loop that waits for events.
  bool waitingForPictures() const;
  // Waits for every picture in preparation and uploads them all.
  void finishPreparing();
  // The same for the pictures asked for sprites in view only (those out of view come after).
  std::size_t picturesOnScreenInPreparation() const;
  void finishPicturesOnScreen();
  // Lets go of every sprite picture in memory (the disk cache stays): the next draw starts cold.
  void forgetPictures();
  // Uploads finished pictures until `budgetMs` is spent (at least one); without worker threads
  // (the web) also makes queued pictures within that budget. The frame loop does it by itself.
  void uploadReady(double budgetMs);
  // True during a pass that only asks for pictures: drawers should skip costly work (texts).
  bool collecting() const;
  void render(World& w);        // draws `w` into the back buffer

  // `pixels`: of the kept picture, how many the last onRender redrew (the regions' area).
  struct Stats { int drawCalls = 0; int quads = 0; int textures = 0; long pixels = 0; };
  const Stats& stats() const { return stats_; }

  // ---- drawing API (valid during a draw, inside render()) ----
  struct Texture;
  using TextureRef = std::shared_ptr<Texture>;
  // The sprite's texture rasterised for about `pixelHeight` pixels on screen; null when missing.
  TextureRef spriteTexture(const std::string& sprite, float pixelHeight);
  // A texture from an RGBA surface (copied); for texts and generated pictures.
  TextureRef textureFromSurface(SDL_Surface* surface);
  // False for a texture made by an earlier renderer (its GL context is gone): make it again.
  static bool isLive(const TextureRef& texture);
  // Draws a textured triangle list in the current target's coordinates (screen pixels, or world
  // units when inside a camera): each vertex position, uv (0,0 bottom-left) and colour.
  struct Vertex { Vec2 pos; Vec2 uv; Color color; };
  void drawTriangles(const TextureRef& texture, const std::vector<Vertex>& vertices, const Material* material = nullptr);
  // A quad given its four corners (bottom-left, bottom-right, top-right, top-left) and uv rect.
  void drawQuad(const TextureRef& texture, const Vec2 corners[4], Rect uv, Color color, const Material* material = nullptr);
  // Screen-pixel drawing for canvases: sets a pixel projection for the current screen.
  void beginScreenSpace();
  Vec2 screenSize() const;  // drawable pixels
  float pixelDensity() const;
  Window& window() { return window_; }

  // Canvases (ui module) register a drawer: called after each camera with that camera, and once at
  // the end with nullptr.
  using OverlayDrawer = std::function<void(Renderer&, World&, Camera* afterCamera)>;
  static void addOverlayDrawer(OverlayDrawer drawer);
  // Modules with pictures of their own (the ui's images) register a collector: while a scene is
  // prepared it asks `spriteTexture` for every picture of the world's hidden parts, at the size
  // they would be drawn (the asking only queues them).
  using PictureCollector = std::function<void(Renderer&, World&)>;
  static void addPictureCollector(PictureCollector collector);

  static Renderer* current();  // the live renderer, if any

  struct Impl;

 private:
  void adopt(raster::Result& result);
  void uploadReady(double budgetMs, bool outOfView);
  // Finished pictures uploaded, those for the screen first; those of sprites out of view too when
  // `outOfView`; until `budgetMs` have passed since `since` (a performance counter).
  void adoptMade(bool outOfView, double budgetMs, std::uint64_t since);
  void collectPictures(World& w);
  // A whole redraw whose bottom pieces are the last frame's (a fade over a still scene): those are
  // drawn once into a render target of their own and, while they stay the same, copied under the
  // rest in one quad. Returns how many pieces that copy stands for (0: none, draw them all).
  std::size_t drawLowerLayer(World& w, unsigned out, int dw, int dh, Stats& total);
  void dropLowerLayer();
  static constexpr int kLowerIdleFrames = 30;  // unused this long, it is let go
  Window& window_;
  std::unique_ptr<Impl> impl_;
  Stats stats_;
  bool presented_ = false;
  friend class CameraEffect;
};

// Renders the current frame of `w` offscreen and writes it to `path` as PNG. Uses the world's
// Renderer when one is installed, otherwise opens a hidden 1280×720 offscreen window for the shot.
// False with a reason when no GL context can be made or the file cannot be written.
bool saveScreenshot(World& w, const std::string& path, std::string* error = nullptr);
// The same picture, returned instead of written.
bool renderToImage(World& w, Image& out, std::string* error = nullptr);

}  // namespace engine
