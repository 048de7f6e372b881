// The GLES2 backend: batched textured triangles, sprite textures rasterised from SVG, cameras in
// depth order, render targets for camera effects (see render.h).
#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <cstring>
#include <set>
#include <unordered_map>

#include "engine/assets/assets.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/raster.h"
#include "engine/render/render.h"

namespace engine {

namespace {

Renderer* gRenderer = nullptr;
int gGeneration = 0;  // bumped per renderer, so textures of a gone context are never touched
std::uint64_t gTextureSerial = 0;  // every texture made gets its own: GL names and addresses are reused

std::vector<Renderer::OverlayDrawer>& overlayDrawers() {
  static std::vector<Renderer::OverlayDrawer> d;
  return d;
}

const char* kVertexShader = R"(
attribute vec2 a_pos;
attribute vec2 a_uv;
attribute vec4 a_color;
uniform vec4 u_proj;
varying vec2 v_uv;
varying vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = vec4(a_pos * u_proj.xy + u_proj.zw, 0.0, 1.0);
}
)";

const char* kDefaultFragment = R"(
varying vec2 v_uv;
varying vec4 v_color;
uniform sampler2D _MainTex;
void main() { gl_FragColor = texture2D(_MainTex, v_uv) * v_color; }
)";

// The same for pieces at full colour (nearly all of them): one interpolated input instead of two
// and no multiply. A software rasteriser (Mesa's llvmpipe) pays for both at every pixel: a quad
// over the screen costs it some 10-20 % less this way.
const char* kPlainFragment = R"(
varying vec2 v_uv;
uniform sampler2D _MainTex;
void main() { gl_FragColor = texture2D(_MainTex, v_uv); }
)";

struct Program {
  GLuint id = 0;
  bool ok = false;
  std::unordered_map<std::string, GLint> uniforms;
  GLint loc(const std::string& n) {
    auto it = uniforms.find(n);
    if (it != uniforms.end()) return it->second;
    GLint l = glGetUniformLocation(id, n.c_str());
    uniforms[n] = l;
    return l;
  }
};

GLuint compile(GLenum type, const std::string& src, std::string& log) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char buf[2048] = {0};
    glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
    log = buf;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Premultiplied RGBA copy of any surface.
SDL_Surface* toPremultipliedRGBA(SDL_Surface* in) {
  SDL_Surface* s = SDL_ConvertSurfaceFormat(in, SDL_PIXELFORMAT_ABGR8888, 0);
  if (!s) return nullptr;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    auto* row = static_cast<std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      std::uint8_t* p = row + x * 4;
      unsigned a = p[3];
      p[0] = static_cast<std::uint8_t>(p[0] * a / 255);
      p[1] = static_cast<std::uint8_t>(p[1] * a / 255);
      p[2] = static_cast<std::uint8_t>(p[2] * a / 255);
    }
  }
  SDL_UnlockSurface(s);
  return s;
}

struct Target {
  GLuint fbo = 0, tex = 0;
  int w = 0, h = 0;
};

}  // namespace

struct Renderer::Texture {
  GLuint id = 0;
  int w = 0, h = 0;
  int generation = 0;
  // A flat-colour piece: no texture of its own (id 0); drawn with the white texture in `color`.
  bool flat = false;
  Color color = Color::white();
  std::uint64_t serial = 0;
  bool opaque = false;  // every pixel has full alpha: drawn at full colour it needs no blending
  // The part of the picture that is not fully transparent, with a texel of margin for the filter,
  // in texture coordinates: a quad over only that part draws the same for fewer pixels.
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  ~Texture() {
    if (id && generation == gGeneration && gRenderer) glDeleteTextures(1, &id);
  }
};

struct Renderer::Impl {
  bool ready = false;
  bool effectsOk = false;
  Program base;
  Program plain;  // base for batches whose every vertex is white (kPlainFragment)
  std::map<std::string, Program> programs;  // by shader name
  std::set<std::string> badShaders;
  GLuint vbo = 0;
  TextureRef white;
  struct CachedSprite {
    TextureRef texture;
    std::uint64_t used = 0;  // the last pass (renderSerial) that drew it
  };
  // (sprite file, picture height); a flat piece is kept once under height -1, PNG under 0.
  std::map<std::pair<std::string, int>, CachedSprite> spriteTextures;
  std::uint64_t renderSerial = 1;
  std::set<std::string> badSprites;
  // Pictures made on worker threads: at most one in flight per file (what it was asked at), results
  // waiting to be uploaded a few a frame.
  std::unique_ptr<raster::Queue> queue;
  std::map<std::string, int> inFlight;
  std::set<std::string> backgroundInFlight;  // of those, the ones asked only for sprites out of view
  std::deque<raster::Result> toUpload;
  int maxTexture = 2048;
  // Drawing outside the frame loop (tests, screenshots) waits for every picture; the frame loop
  // never waits: what is not ready yet is drawn from a smaller picture or not at all, and is made
  // on the spot only while this frame's small budget lasts.
  bool blocking = true;
  bool collecting = false;  // a pass that only asks for pictures (queued, never made on the spot)
  // Asking for a sprite out of view: queued behind the pictures on screen, never made on the spot,
  // never waited for, and the new scene's first picture does not wait for it either.
  bool background = false;
  bool firstPictureDue = false;  // a scene was loaded and its first picture is not shown yet
  bool missedInView = false;  // this frame left out a sprite in view: it had no picture yet
  bool shownWhole = false;     // the picture last presented drew every sprite in view
  double syncMsThisFrame = 0;
  // The files a scene being prepared asked for (kept through its load though not drawn at once),
  // and those the first picture of a new scene waits for before it is shown.
  std::set<std::string> preparedFiles;
  std::set<std::string> firstPictureFiles;
  std::set<std::string>* askedFiles = nullptr;  // while preparing: every file asked for
  std::uint64_t holdSince = 0;  // SDL performance counter; 0 = not holding
  std::vector<Vertex> batch;
  const Texture* batchTexture = nullptr;
  const Material* batchMaterial = nullptr;
  bool batchOpaque = false;  // drawn without blending
  bool batchTinted = false;  // a vertex of the batch is not white: the plain program will not do
  TextureRef batchHold;
  float proj[4] = {1, 1, 0, 0};
  Target targets[2];
  GLuint currentFbo = 0;
  Vec2 currentTargetSize;
  float time = 0;
  // A dry run walks the frame as render() does but issues no GL draw: each batch and each clear
  // is folded into `signature` instead, so a frame that would draw what is on screen is skipped.
  bool dry = false;
  bool animated = false;  // the dry run met something that changes by itself (a shader, an effect)
  std::uint64_t signature = 0;
  std::uint64_t shown = 0;  // the signature of the frame on screen, 0 = unknown
  bool effectsDrawn = false;  // the dry run met a camera effect (the picture is then drawn whole)

  // What a frame draws, piece by piece (each clear and each drawTriangles call) with the pixels it
  // may touch, so that the next frame redraws only where its pieces differ (see damaged()).
  struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, x1 and y1 excluded
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long area() const { return empty() ? 0 : long(x1 - x0) * long(y1 - y0); }
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    Box joined(const Box& o) const {
      if (empty()) return o;
      if (o.empty()) return *this;
      return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    Box cut(const Box& o) const {
      Box b{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
      return b.empty() ? Box{} : b;
    }
  };
  struct Piece {
    std::uint64_t hash;
    Box box;
  };
  std::vector<Piece> pieces;       // this dry run's
  std::vector<Piece> shownPieces;  // those of the picture kept in `frame`
  std::uint64_t pieceSerial = 0;   // makes pieces drawn through a shader differ on every frame
  int viewport[4] = {0, 0, 0, 0};  // the current glViewport, also in a dry run
  Box clip;                        // a partial redraw: the region being drawn (empty: everything)
  Target frame;                    // the picture kept between frames, copied to the window
  bool frameValid = false;
  GLuint outFbo = 0;               // where render() draws: the window (0) or `frame`
  bool drawingKept = false;        // onRender is redrawing regions of the kept picture
  // Drawing only some of the pieces, by their place in the frame's order: those from `fromPiece`
  // up to (not including) `toPiece`. `pieceAt` counts the pieces met so far in this pass.
  std::size_t fromPiece = 0, toPiece = SIZE_MAX, pieceAt = 0;
  bool takePiece() {
    std::size_t i = pieceAt++;
    return dry || (i >= fromPiece && i < toPiece);
  }
  // The bottom of the picture, kept while it stays the same under pieces that change over all of
  // it (a fade over a still scene): its first `lowerCount` pieces, whose hashes fold to `lowerHash`.
  Target lower;
  std::size_t lowerCount = 0;
  std::uint64_t lowerHash = 0;
  int lowerIdle = 0;  // frames since it was last used
  int keptW = 0, keptH = 0;        // the size of the kept picture in the back buffer (partial present)
  std::vector<Window::Region> presentRegions;  // what present() shows; empty: everything

  Box boxOf(const std::vector<Vertex>& v) const {
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vertex& p : v) {
      x0 = std::min(x0, p.pos.x);
      y0 = std::min(y0, p.pos.y);
      x1 = std::max(x1, p.pos.x);
      y1 = std::max(y1, p.pos.y);
    }
    auto px = [&](float x) { return float(viewport[0]) + (x * proj[0] + proj[2] + 1.0f) * 0.5f * float(viewport[2]); };
    auto py = [&](float y) { return float(viewport[1]) + (y * proj[1] + proj[3] + 1.0f) * 0.5f * float(viewport[3]); };
    float ax = px(x0), bx = px(x1), ay = py(y0), by = py(y1);
    if (ax > bx) std::swap(ax, bx);
    if (ay > by) std::swap(ay, by);
    // A pixel of margin for filtering and rounding; no further than the viewport.
    Box b{int(std::floor(std::max(ax, -1e6f))) - 1, int(std::floor(std::max(ay, -1e6f))) - 1,
          int(std::ceil(std::min(bx, 1e6f))) + 1, int(std::ceil(std::min(by, 1e6f))) + 1};
    return b.cut({viewport[0], viewport[1], viewport[0] + viewport[2], viewport[1] + viewport[3]});
  }
  void setViewport(int x, int y, int w, int h) {
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = w;
    viewport[3] = h;
    if (!dry) glViewport(x, y, w, h);
  }
  // Scissor to `b` within the region being redrawn (the whole target when `b` is empty and no
  // region is set).
  void scissor(Box b) {
    if (dry) return;
    if (!clip.empty()) b = b.empty() ? clip : b.cut(clip);
    if (b.empty() && clip.empty()) {
      glDisable(GL_SCISSOR_TEST);
      return;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(b.x0, b.y0, std::max(0, b.x1 - b.x0), std::max(0, b.y1 - b.y0));
  }
  void mix(const void* data, std::size_t n) { signature = hashBytes(data, n, signature ? signature : kHashStart); }
  template <class T> void mixValue(const T& v) { mix(&v, sizeof v); }
  static std::uint64_t hashOf(const void* data, std::size_t n, std::uint64_t h = kHashStart) {
    return hashBytes(data, n, h);
  }

  Program* link(const std::string& frag, const std::string& name) {
    Program p;
    std::string log;
    std::string src = frag;
    if (src.find("precision") == std::string::npos) src = "precision mediump float;\n" + src;
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader, log);
    GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, src, log) : 0;
    if (!vs || !fs) {
      logWarn("shader \"" + name + "\" does not compile: " + log);
      if (vs) glDeleteShader(vs);
      return nullptr;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, vs);
    glAttachShader(p.id, fs);
    glBindAttribLocation(p.id, 0, "a_pos");
    glBindAttribLocation(p.id, 1, "a_uv");
    glBindAttribLocation(p.id, 2, "a_color");
    glLinkProgram(p.id);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
      char buf[2048] = {0};
      glGetProgramInfoLog(p.id, sizeof buf - 1, nullptr, buf);
      logWarn("shader \"" + name + "\" does not link: " + buf);
      glDeleteProgram(p.id);
      return nullptr;
    }
    p.ok = true;
    auto& slot = programs[name];
    slot = std::move(p);
    return &slot;
  }

  Program* programFor(const Material* m) {
    if (!m || !m->shader()) return &base;
    const std::string& n = m->shader()->name();
    auto it = programs.find(n);
    if (it != programs.end()) return &it->second;
    if (badShaders.count(n)) return nullptr;
    Program* p = link(m->shader()->source(), n);
    if (!p) badShaders.insert(n);
    return p;
  }

  // `filter`: GL_LINEAR for effects' sources; the kept picture is copied pixel for pixel (GL_NEAREST).
  bool ensureTarget(Target& t, int w, int h, GLint filter = GL_LINEAR) {
    if (t.fbo && t.w == w && t.h == h) return true;
    if (!t.fbo) { glGenFramebuffers(1, &t.fbo); glGenTextures(1, &t.tex); }
    glBindTexture(GL_TEXTURE_2D, t.tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, currentFbo);
    t.w = w;
    t.h = h;
    return ok;
  }
  void dropTarget(Target& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.tex) glDeleteTextures(1, &t.tex);
    t.fbo = 0;
    t.tex = 0;
    t.w = 0;
    t.h = 0;
  }
};

namespace {

constexpr double kSyncBudgetMs = 12;     // pictures made on the spot in one frame
constexpr int kSyncMaxPixels = 384 * 384;  // the largest picture made on the spot
constexpr double kUploadBudgetMs = 8;    // uploads of ready pictures in one frame
constexpr double kHoldUploadBudgetMs = 30;  // the same while a new scene waits for its pictures
constexpr double kHoldMaxSeconds = 0.6;  // the longest a new scene waits before it shows anyway

double msSince(std::uint64_t start) {
  return double(SDL_GetPerformanceCounter() - start) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

// Whether a sprite's quad (its corners in the world) meets the world rectangle a camera shows.
bool inView(const Vec2 (&c)[4], const Rect& view) {
  float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
  float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
  return !(x1 < view.x || x0 > view.x + view.w || y1 < view.y || y0 > view.y + view.h);
}

// The texture's part that is not fully transparent, from its box in pixels (raster::contentBox).
void setContent(Renderer::Texture& t, const int box[4], int w, int h) {
  const int x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
  if (x1 < 0) return;  // nothing to see: left whole
  // A texel of margin each side: a pixel outside it samples only transparent texels (bilinear).
  t.u0 = float(std::max(0, x0 - 1)) / float(w);
  t.u1 = float(std::min(w, x1 + 2)) / float(w);
  t.v0 = float(std::max(0, y0 - 1)) / float(h);
  t.v1 = float(std::min(h, y1 + 2)) / float(h);
}

// Where `rgba` (w × h, rows in texture order, `pitch` bytes apart) is not fully transparent.
void findContent(Renderer::Texture& t, const std::uint8_t* rgba, int w, int h, std::size_t pitch) {
  int box[4];
  raster::contentBox(rgba, w, h, pitch, box);
  setContent(t, box, w, h);
}

// A texture from a picture already premultiplied and bottom-up.
Renderer::TextureRef pictureTexture(const raster::Picture& p) {
  auto t = std::make_shared<Renderer::Texture>();
  t->generation = gGeneration;
  t->w = p.width;
  t->h = p.height;
  t->serial = ++gTextureSerial;
  if (p.flat) {
    t->flat = true;
    t->color = p.color;
    return t;
  }
  t->opaque = p.opaque >= 0 ? p.opaque == 1 : raster::allOpaque(p);  // known when made on a worker
  if (!t->opaque) {
    if (p.content[2] >= -1) setContent(*t, p.content, p.width, p.height);  // found by the worker too
    else findContent(*t, p.rgba.data(), p.width, p.height, std::size_t(p.width) * 4);
  }
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

// Wakes an event loop that sleeps until input: a picture has been made.
Uint32 pictureReadyEvent() {
  static Uint32 type = SDL_RegisterEvents(1);
  return type;
}

Renderer::TextureRef makeTexture(SDL_Surface* surface) {
  SDL_Surface* s = toPremultipliedRGBA(surface);
  if (!s) return nullptr;
  auto t = std::make_shared<Renderer::Texture>();
  t->w = s->w;
  t->h = s->h;
  t->generation = gGeneration;
  t->serial = ++gTextureSerial;
  t->opaque = true;
  for (int y = 0; y < s->h && t->opaque; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    for (int x = 0; x < s->w; ++x)
      if (row[x * 4 + 3] != 255) {
        t->opaque = false;
        break;
      }
  }
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Rows top to bottom in the surface: uploaded as is, so v = 1 is the top row after the flip below.
  std::vector<std::uint8_t> flipped(static_cast<std::size_t>(s->w) * s->h * 4);
  for (int y = 0; y < s->h; ++y)
    std::copy_n(static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch, s->w * 4,
                &flipped[static_cast<std::size_t>(s->h - 1 - y) * s->w * 4]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s->w, s->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  if (!t->opaque) findContent(*t, flipped.data(), s->w, s->h, std::size_t(s->w) * 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  SDL_FreeSurface(s);
  return t;
}

}  // namespace

Renderer::Renderer(Window& window) : window_(window), impl_(std::make_unique<Impl>()) {
  ++gGeneration;
  gRenderer = this;
  if (!window.isOpen()) {
    logWarn("renderer: no window; nothing will be drawn");
    return;
  }
  auto* p = impl_->link(kDefaultFragment, "(sprite)");
  if (!p) return;
  impl_->base = *p;
  impl_->programs.erase("(sprite)");
  if (auto* plain = impl_->link(kPlainFragment, "(plain sprite)")) {
    impl_->plain = *plain;
    impl_->programs.erase("(plain sprite)");
  }
  glGenBuffers(1, &impl_->vbo);
  SDL_Surface* w = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ABGR8888);
  SDL_FillRect(w, nullptr, 0xffffffffu);
  impl_->white = makeTexture(w);
  SDL_FreeSurface(w);
  GLint maxTex = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  // Never beyond what the GPU takes, and not beyond 4096 either: a picture that large is memory
  // no sprite of this game needs.
  impl_->maxTexture = std::clamp(int(maxTex), 64, 4096);
  // LW_RASTER_THREADS=N: that many workers; 0 makes pictures on this thread, a budget a frame (as
  // in the browser, which has no threads).
  int threads = -1;
  if (const char* t = std::getenv("LW_RASTER_THREADS"); t && *t) threads = std::clamp(std::atoi(t), 0, 16);
  impl_->queue = std::make_unique<raster::Queue>(threads);
  if (impl_->queue->threaded()) {
    Uint32 type = pictureReadyEvent();
    impl_->queue->onDone = [type] {
      if (type == Uint32(-1)) return;
      SDL_Event e{};
      e.type = type;
      SDL_PushEvent(&e);
    };
  }
  impl_->ready = true;
  impl_->effectsOk = impl_->ensureTarget(impl_->targets[0], 16, 16);
  if (!impl_->effectsOk) logInfo("renderer: render targets unavailable; camera effects are off");
}

Renderer::~Renderer() {
  impl_->queue.reset();  // joins the workers
  if (impl_->ready) {
    impl_->toUpload.clear();
    impl_->spriteTextures.clear();
    impl_->white.reset();
    impl_->batchHold.reset();
    for (Target* t : {&impl_->targets[0], &impl_->targets[1], &impl_->frame}) {
      if (t->fbo) glDeleteFramebuffers(1, &t->fbo);
      if (t->tex) glDeleteTextures(1, &t->tex);
    }
    for (auto& [n, p] : impl_->programs) glDeleteProgram(p.id);
    glDeleteProgram(impl_->base.id);
    if (impl_->plain.ok) glDeleteProgram(impl_->plain.id);
    glDeleteBuffers(1, &impl_->vbo);
  }
  if (gRenderer == this) gRenderer = nullptr;
  ++gGeneration;
}

Renderer* Renderer::current() { return gRenderer; }

void Renderer::addOverlayDrawer(OverlayDrawer drawer) { overlayDrawers().push_back(std::move(drawer)); }

namespace {
std::vector<Renderer::PictureCollector>& pictureCollectors() {
  static std::vector<Renderer::PictureCollector> c;
  return c;
}
}  // namespace

void Renderer::addPictureCollector(PictureCollector collector) { pictureCollectors().push_back(std::move(collector)); }

bool CameraEffect::effectsSupported() {
  return gRenderer && gRenderer->impl_->ready && gRenderer->impl_->effectsOk;
}

bool Renderer::isLive(const TextureRef& t) { return t && t->generation == gGeneration && gRenderer; }

Vec2 Renderer::screenSize() const { return window_.size(); }
float Renderer::pixelDensity() const { return window_.pixelDensity(); }

Renderer::TextureRef Renderer::textureFromSurface(SDL_Surface* surface) {
  if (!impl_->ready || !surface) return nullptr;
  ++stats_.textures;
  return makeTexture(surface);
}

// Puts a finished picture where spriteTexture finds it (or remembers that the file is bad).
void Renderer::adopt(raster::Result& r) {
  Impl& im = *impl_;
  for (auto& w : r.warnings) logWarn(w);
  auto it = im.inFlight.find(r.job.file);
  if (it != im.inFlight.end() && it->second == r.job.bucket) {
    im.inFlight.erase(it);
    im.backgroundInFlight.erase(r.job.file);
  }
  if (!r.picture) {
    if (im.badSprites.insert(r.job.file).second) logWarn("sprite " + r.error);
    return;
  }
  auto t = pictureTexture(*r.picture);
  if (!r.picture->flat) ++stats_.textures;
  int bucket = r.picture->flat ? -1 : r.job.bucket;
  im.spriteTextures[std::make_pair(r.job.file, bucket)] = {t, im.renderSerial};
}

void Renderer::uploadReady(double budgetMs) { uploadReady(budgetMs, true); }

void Renderer::uploadReady(double budgetMs, bool outOfView) {
  Impl& im = *impl_;
  if (!im.queue) return;
  std::uint64_t start = SDL_GetPerformanceCounter();
  if (!im.queue->threaded()) im.queue->runPending(budgetMs);
  adoptMade(outOfView, budgetMs, start);
}

void Renderer::adoptMade(bool outOfView, double budgetMs, std::uint64_t since) {
  Impl& im = *impl_;
  // Those for the screen before those for sprites out of view.
  for (auto& r : im.queue->takeDone()) im.toUpload.push_back(std::move(r));
  std::stable_partition(im.toUpload.begin(), im.toUpload.end(),
                        [&](const raster::Result& r) { return !im.backgroundInFlight.count(r.job.file); });
  // At least one a call, so that a large picture cannot wait for ever.
  while (!im.toUpload.empty() && (outOfView || !im.backgroundInFlight.count(im.toUpload.front().job.file))) {
    raster::Result r = std::move(im.toUpload.front());
    im.toUpload.pop_front();
    adopt(r);
    if (msSince(since) >= budgetMs) break;
  }
}

bool Renderer::shownWhole() const { return impl_->shownWhole; }

std::size_t Renderer::picturesOnScreenInPreparation() const {
  const Impl& im = *impl_;
  std::size_t n = 0;
  for (auto& [file, bucket] : im.inFlight) n += !im.backgroundInFlight.count(file);  // until uploaded
  return n;
}

void Renderer::finishPicturesOnScreen() {
  Impl& im = *impl_;
  if (!im.ready || !im.queue) return;
  for (;;) {
    adoptMade(false, std::numeric_limits<double>::infinity(), SDL_GetPerformanceCounter());
    if (picturesOnScreenInPreparation() == 0 || im.queue->inFlight() == 0) break;  // nothing more to come
    im.queue->waitForDone();
  }
}

void Renderer::finishPreparing() {
  if (!impl_->ready || !impl_->queue) return;
  for (auto& r : impl_->queue->finishAll()) impl_->toUpload.push_back(std::move(r));
  while (!impl_->toUpload.empty()) {
    raster::Result r = std::move(impl_->toUpload.front());
    impl_->toUpload.pop_front();
    adopt(r);
  }
  impl_->holdSince = 0;
}

void Renderer::forgetPictures() {
  finishPreparing();
  impl_->spriteTextures.clear();
  impl_->badSprites.clear();
  impl_->preparedFiles.clear();
  impl_->firstPictureFiles.clear();
  impl_->backgroundInFlight.clear();
  impl_->shown = 0;
}

std::size_t Renderer::picturesInPreparation() const {
  return impl_->queue ? impl_->queue->inFlight() + impl_->toUpload.size() : 0;
}

Renderer::TextureRef Renderer::spriteTexture(const std::string& sprite, float pixelHeight) {
  if (!impl_->ready) return nullptr;
  Impl& im = *impl_;
  const SpriteInfo& si = sprites::info(sprite);
  if (!si.found) return nullptr;
  const std::string& file = si.file;
  if (im.askedFiles && !im.background) im.askedFiles->insert(file);
  auto use = [&](Impl::CachedSprite& c) {
    c.used = im.renderSerial;
    return c.texture;
  };
  // A flat piece looks the same at every size.
  if (auto it = im.spriteTextures.find(std::make_pair(file, -1)); it != im.spriteTextures.end()) return use(it->second);
  raster::Size size{0, 0};
  int bucket = 0;
  if (si.svg) {
    size = raster::pictureSize(si.size.x, si.size.y, pixelHeight, im.maxTexture);
    bucket = size.height;
  }
  // A picture up to twice as large is good enough (shrinking sprites do not rasterise again); one
  // that is smaller or much larger stands in while the right one is made.
  TextureRef standIn;
  auto it = im.spriteTextures.lower_bound(std::make_pair(file, bucket));
  if (it != im.spriteTextures.end() && it->first.first == file) {
    if (!si.svg || it->first.second <= 2 * bucket) return use(it->second);
    standIn = use(it->second);
  }
  if (!standIn && it != im.spriteTextures.begin() && std::prev(it)->first.first == file && std::prev(it)->first.second >= 0)
    standIn = use(std::prev(it)->second);
  if (im.badSprites.count(file)) return standIn;
  raster::Job job{file, si.svg, size.width, size.height, bucket};
  auto fetch = [&]() -> TextureRef {
    auto f = im.spriteTextures.find(std::make_pair(file, -1));
    if (f == im.spriteTextures.end()) f = im.spriteTextures.find(std::make_pair(file, bucket));
    return f == im.spriteTextures.end() ? standIn : use(f->second);
  };
  if (im.inFlight.count(file)) {
    if (!im.background && im.backgroundInFlight.erase(file)) im.queue->promote(file);  // wanted on screen now
    if (!im.blocking || im.collecting || im.background) {
      if (!standIn && !im.background) im.missedInView = true;
      return standIn;
    }
    finishPreparing();
    return spriteTexture(sprite, pixelHeight);  // nothing of this file is in flight now
  }
  // On the spot only what is small enough not to stall the frame by itself.
  // (A flat piece is made from a few pixels, whatever its size.)
  bool small = si.svg ? si.looksFlat || size.width * size.height <= kSyncMaxPixels : true;
  bool now = !im.queue || im.blocking || (!standIn && small && im.syncMsThisFrame < kSyncBudgetMs);
  if (im.collecting || im.background) now = false;
  if (!now) {
    job.background = im.background;
    im.queue->submit(job);
    im.inFlight[file] = bucket;
    if (im.background) im.backgroundInFlight.insert(file);
    else if (!standIn) im.missedInView = true;
    return standIn;
  }
  std::uint64_t start = SDL_GetPerformanceCounter();
  raster::Result r = raster::make(job);
  adopt(r);
  im.syncMsThisFrame += msSince(start);
  return fetch();
}

namespace {
void flush(Renderer::Impl& im, Renderer::Stats& stats) {
  if (im.batch.empty()) return;
  if (im.dry) {
    im.mixValue(im.batchTexture);
    if (im.batchTexture) {
      im.mixValue(im.batchTexture->id);
      im.mixValue(im.batchTexture->serial);
    }
    im.mixValue(im.proj);
    if (im.batchMaterial) im.animated = true;  // its shader may follow the clock
    im.mix(im.batch.data(), im.batch.size() * sizeof(Renderer::Vertex));
    im.batch.clear();
    im.batchTinted = false;
    return;
  }
  // A material's own shader; without one, the plain program where no vertex is tinted.
  Program* p = im.batchMaterial ? im.programFor(im.batchMaterial) : !im.batchTinted && im.plain.ok ? &im.plain : &im.base;
  if (!p) p = &im.base;  // a shader that fails falls back to plain drawing
  glUseProgram(p->id);
  glUniform4fv(p->loc("u_proj"), 1, im.proj);
  glUniform1i(p->loc("_MainTex"), 0);
  glUniform1f(p->loc("_Time"), im.time);
  const Renderer::Texture* tex = im.batchTexture;
  if (GLint l = p->loc("_MainTex_TexelSize"); l >= 0 && tex)
    glUniform4f(l, 1.0f / float(tex->w), 1.0f / float(tex->h), float(tex->w), float(tex->h));
  if (im.batchMaterial && p != &im.base) {
    for (auto& [n, v] : im.batchMaterial->floats()) glUniform1f(p->loc(n), v);
    for (auto& [n, v] : im.batchMaterial->vectors()) glUniform4f(p->loc(n), v.r, v.g, v.b, v.a);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, tex ? tex->id : 0);
  glBindBuffer(GL_ARRAY_BUFFER, im.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(im.batch.size() * sizeof(Renderer::Vertex)), im.batch.data(), GL_STREAM_DRAW);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Renderer::Vertex), reinterpret_cast<void*>(offsetof(Renderer::Vertex, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Renderer::Vertex), reinterpret_cast<void*>(offsetof(Renderer::Vertex, uv)));
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Renderer::Vertex), reinterpret_cast<void*>(offsetof(Renderer::Vertex, color)));
  if (im.batchOpaque) glDisable(GL_BLEND);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(im.batch.size()));
  if (im.batchOpaque) glEnable(GL_BLEND);
  ++stats.drawCalls;
  im.batch.clear();
  im.batchTinted = false;
}

void setProjection(Renderer::Impl& im, Renderer::Stats& stats, Rect view) {
  flush(im, stats);
  im.proj[0] = 2.0f / view.w;
  im.proj[1] = 2.0f / view.h;
  im.proj[2] = -1.0f - view.x * im.proj[0];
  im.proj[3] = -1.0f - view.y * im.proj[1];
}
}  // namespace

void Renderer::drawTriangles(const TextureRef& texture, const std::vector<Vertex>& vertices, const Material* material) {
  if (!impl_->ready || vertices.empty()) return;
  const Texture* tex = texture ? texture.get() : impl_->white.get();
  if (tex->generation != gGeneration) return;
  if (material && !material->shader()) material = nullptr;
  Impl& im = *impl_;
  // A flat piece is the white texture in its colour: it batches with every other plain quad. A
  // shader reads the colour from the texture, though: through a material it gets a tiny one.
  if (tex->flat && material && !tex->id) {
    raster::Picture p;
    p.width = p.height = 4;
    Color c = tex->color;
    const std::uint8_t px[4] = {std::uint8_t(std::lround(c.r * c.a * 255)), std::uint8_t(std::lround(c.g * c.a * 255)),
                                std::uint8_t(std::lround(c.b * c.a * 255)), std::uint8_t(std::lround(c.a * 255))};
    for (int i = 0; i < 16; ++i) p.rgba.insert(p.rgba.end(), px, px + 4);
    auto solid = pictureTexture(p);
    std::swap(texture->id, solid->id);  // tex is texture.get(): white is never flat
  }
  const bool flat = tex->flat && !material;
  const Color k = flat ? tex->color : Color::white();
  const std::uint64_t pieceTexture = tex->serial;  // a flat piece's own serial, not the white one's
  if (flat) tex = im.white.get();
  if (!im.takePiece()) return;  // below or above the pieces being drawn
  if (im.dry) {
    // One piece of the picture: what it draws with, where and how.
    std::uint64_t h = Impl::hashOf(&pieceTexture, sizeof pieceTexture);
    h = Impl::hashOf(&material, sizeof material, h);
    h = Impl::hashOf(im.proj, sizeof im.proj, h);
    h = Impl::hashOf(im.viewport, sizeof im.viewport, h);
    h = Impl::hashOf(vertices.data(), vertices.size() * sizeof(Vertex), h);
    if (material) h = Impl::hashOf(&im.pieceSerial, sizeof im.pieceSerial, h);  // its shader may follow the clock
    im.pieces.push_back({h, im.boxOf(vertices)});
  } else if (!im.clip.empty() && !im.boxOf(vertices).meets(im.clip)) {
    return;  // outside the region being redrawn
  }
  // Opaque pieces at full colour go without blending (the same pixels, less work).
  bool opaque = tex->opaque && !material && k.a >= 1.0f;
  for (std::size_t i = 0; opaque && i < vertices.size(); ++i) opaque = vertices[i].color.a >= 1.0f;
  if (tex != im.batchTexture || material != im.batchMaterial || opaque != im.batchOpaque) {
    flush(im, stats_);
    im.batchTexture = tex;
    im.batchMaterial = material;
    im.batchOpaque = opaque;
    im.batchHold = texture && !flat ? texture : im.white;
  }
  for (const Vertex& v : vertices) {
    Vertex pm = v;  // premultiplied colour
    Color c = flat ? Color{v.color.r * k.r, v.color.g * k.g, v.color.b * k.b, v.color.a * k.a} : v.color;
    pm.color = {c.r * c.a, c.g * c.a, c.b * c.a, c.a};
    if (pm.color.r != 1.0f || pm.color.g != 1.0f || pm.color.b != 1.0f || pm.color.a != 1.0f) im.batchTinted = true;
    im.batch.push_back(pm);
  }
  stats_.quads += int(vertices.size() / 6);
}

void Renderer::drawQuad(const TextureRef& texture, const Vec2 corners[4], Rect uv, Color color, const Material* material) {
  Vec2 c[4] = {corners[0], corners[1], corners[2], corners[3]};
  // Only over the part of the picture that shows (a shader may draw beyond it, so not through one).
  const Texture* t = texture.get();
  Vec2 side = c[1] - c[0], up = c[3] - c[0];
  Vec2 skew = c[2] - (c[1] + up);
  bool parallelogram = std::fabs(skew.x) + std::fabs(skew.y) <= 1e-4f * (std::fabs(side.x) + std::fabs(side.y) + std::fabs(up.x) + std::fabs(up.y));
  if (t && !material && parallelogram && uv.w != 0 && uv.h != 0 && (t->u0 > 0 || t->v0 > 0 || t->u1 < 1 || t->v1 < 1)) {
    float s0 = (t->u0 - uv.x) / uv.w, s1 = (t->u1 - uv.x) / uv.w;
    float r0 = (t->v0 - uv.y) / uv.h, r1 = (t->v1 - uv.y) / uv.h;
    if (s0 > s1) std::swap(s0, s1);
    if (r0 > r1) std::swap(r0, r1);
    s0 = std::clamp(s0, 0.0f, 1.0f);
    s1 = std::clamp(s1, 0.0f, 1.0f);
    r0 = std::clamp(r0, 0.0f, 1.0f);
    r1 = std::clamp(r1, 0.0f, 1.0f);
    if (s0 > 0 || r0 > 0 || s1 < 1 || r1 < 1) {
      const Vec2 o = c[0];
      c[0] = o + side * s0 + up * r0;
      c[1] = o + side * s1 + up * r0;
      c[2] = o + side * s1 + up * r1;
      c[3] = o + side * s0 + up * r1;
      uv = {uv.x + s0 * uv.w, uv.y + r0 * uv.h, (s1 - s0) * uv.w, (r1 - r0) * uv.h};
    }
  }
  Vertex bl{c[0], {uv.x, uv.y}, color}, br{c[1], {uv.x + uv.w, uv.y}, color}, tr{c[2], {uv.x + uv.w, uv.y + uv.h}, color},
      tl{c[3], {uv.x, uv.y + uv.h}, color};
  drawTriangles(texture, {bl, br, tr, bl, tr, tl}, material);
}

void Renderer::beginScreenSpace() {
  Vec2 s = window_.size();
  setProjection(*impl_, stats_, {0, 0, s.x, s.y});
}

// One pass over `w` that only asks for pictures: whatever is missing is queued for the workers.
void Renderer::collectPictures(World& w) {
  Impl& im = *impl_;
  Stats keepStats = stats_;
  bool keepDry = im.dry, keepAnimated = im.animated;
  std::uint64_t keepSignature = im.signature;
  im.dry = true;
  im.collecting = true;
  render(w);
  im.collecting = false;
  im.dry = keepDry;
  im.animated = keepAnimated;
  im.signature = keepSignature;
  stats_ = keepStats;
}

void Renderer::onScenePrepare(const std::string& name) {
  if (!impl_->ready) return;
  Impl& im = *impl_;
  // Build the scene asleep in a world of its own, as its first picture would draw it, and queue
  // the pictures it asks for; then also those of its sprites that start hidden (panels, props that
  // appear later), at the size the main camera would show them.
  World* previous = World::currentOrNull();
  {
    World scratch;
    scratch.makeCurrent();
    {
      BuildScope scope(scratch);
      std::string error;
      if (SceneLoader().build(scratch, name, error)) {
        im.askedFiles = &im.preparedFiles;
        collectPictures(scratch);
        im.collecting = true;
        if (Camera* cam = Camera::main(scratch)) {
          float ppu = cam->pixelsPerUnit(window_.size()) * window_.pixelDensity();
          for (SpriteRenderer* s : scratch.findComponents<SpriteRenderer>(true)) {
            if (s->drawn() || !s->hasSprite()) continue;
            Affine2 m = s->transform().worldMatrix();
            float sy = std::sqrt(m.c * m.c + m.d * m.d);
            spriteTexture(s->sprite, s->localSize().y * sy * ppu);
          }
        }
        for (auto& c : pictureCollectors()) c(*this, scratch);
        im.collecting = false;
        im.askedFiles = nullptr;
      }
      // The scene itself reports bad data when it loads; asleep it gets no awake here.
      for (auto& r : scratch.roots()) r->setActive(false);
    }
  }
  if (previous) previous->makeCurrent();
}

void Renderer::onSceneLoaded() {
  // Ask for the new scene's pictures now rather than during its first frames (most are there
  // already when the scene was prepared during a fade), and let go of the pictures of the scene
  // left: whatever this first picture of the new one does not draw and its preparation did not
  // ask for.
  World* w = World::currentOrNull();
  if (!w || !impl_->ready) return;
  Impl& im = *impl_;
  uploadReady(kHoldUploadBudgetMs, false);
  im.firstPictureDue = true;
  ++im.renderSerial;
  std::set<std::string> asked;
  im.askedFiles = &asked;
  collectPictures(*w);
  im.askedFiles = nullptr;
  std::erase_if(im.spriteTextures, [&](const auto& e) {
    return e.second.used != im.renderSerial && !im.preparedFiles.count(e.first.first);
  });
  im.preparedFiles.clear();
  // The new scene is shown once what its first picture draws is there (or after a short wait);
  // pictures of what it shows later do not hold it.
  im.firstPictureFiles.clear();
  for (auto& [file, bucket] : im.inFlight)
    if (asked.count(file)) im.firstPictureFiles.insert(file);
  im.holdSince = im.firstPictureFiles.empty() ? 0 : SDL_GetPerformanceCounter();
  im.shown = 0;
  im.frameValid = false;
  dropLowerLayer();
  // The screen-sized targets of a camera effect go back to their least size with a scene whose
  // cameras have no effect (they grow again when one starts).
  bool effects = false;
  for (Camera* cam : Camera::allInOrder(*w))
    for (CameraEffect* e : cam->object().getComponents<CameraEffect>()) effects = effects || e->isActiveAndEnabled();
  if (!effects)
    for (Target& t : im.targets)
      if (t.fbo && (t.w > 16 || t.h > 16)) im.ensureTarget(t, 16, 16);
}

bool Renderer::waitingForPictures() const { return impl_->holdSince != 0; }
std::size_t Renderer::cachedSpriteTextures() const { return impl_->spriteTextures.size(); }
bool Renderer::collecting() const { return impl_->collecting; }

namespace {
// Where two pictures differ, as a few boxes (an empty box: everywhere). Pieces are matched by
// content; where the matched pieces come in the same order in both, a pixel outside every piece
// that is only in one of them is drawn by the same pieces in the same order, so it is unchanged.
std::vector<Renderer::Impl::Box> damaged(const std::vector<Renderer::Impl::Piece>& before,
                                         const std::vector<Renderer::Impl::Piece>& now, int dw, int dh) {
  using Box = Renderer::Impl::Box;
  const std::vector<Box> everything{Box{}};
  std::unordered_map<std::uint64_t, int> inBefore, inNow;
  for (auto& p : before) ++inBefore[p.hash];
  for (auto& p : now) ++inNow[p.hash];
  std::vector<Box> boxes;
  auto matched = [&](const std::vector<Renderer::Impl::Piece>& list, std::unordered_map<std::uint64_t, int>& other,
                     std::vector<std::uint64_t>& order) {
    std::unordered_map<std::uint64_t, int> taken;
    for (auto& p : list) {
      auto it = other.find(p.hash);
      if (it != other.end() && taken[p.hash] < it->second) {
        ++taken[p.hash];
        order.push_back(p.hash);
      } else {
        boxes.push_back(p.box);
      }
    }
  };
  std::vector<std::uint64_t> orderBefore, orderNow;
  matched(before, inNow, orderBefore);
  matched(now, inBefore, orderNow);
  if (orderBefore != orderNow) return everything;  // the same pieces in another order
  // Boxes that touch become one; too many, or most of the screen, and the picture is drawn whole.
  std::vector<Box> out;
  for (Box b : boxes) {
    if (b.empty()) continue;
    for (bool merged = true; merged;) {
      merged = false;
      for (std::size_t i = 0; i < out.size(); ++i)
        if (out[i].meets(b)) {
          b = b.joined(out[i]);
          out.erase(out.begin() + long(i));
          merged = true;
          break;
        }
    }
    out.push_back(b);
  }
  long area = 0;
  for (auto& b : out) area += b.area();
  if (out.size() > 4 || area * 10 > long(dw) * dh * 6) return everything;
  return out;
}
}  // namespace

namespace {
// One quad over the whole of the current target, drawn with `texture` (a borrowed GL texture).
void drawWholeQuad(Renderer::Impl& im, GLuint texture, int w, int h, const Material* material, bool opaque,
                   Renderer::Stats& stats) {
  Renderer::Texture view;  // a borrowed view: not ours to delete
  view.id = texture;
  view.w = w;
  view.h = h;
  view.generation = gGeneration;
  view.opaque = opaque;
  im.proj[0] = 2.0f;
  im.proj[1] = 2.0f;
  im.proj[2] = -1.0f;
  im.proj[3] = -1.0f;
  im.batchTexture = &view;
  im.batchMaterial = material;
  im.batchOpaque = opaque;
  Color white = Color::white();
  Renderer::Vertex v[6] = {{{0, 0}, {0, 0}, white}, {{1, 0}, {1, 0}, white}, {{1, 1}, {1, 1}, white},
                           {{0, 0}, {0, 0}, white}, {{1, 1}, {1, 1}, white}, {{0, 1}, {0, 1}, white}};
  im.batch.assign(v, v + 6);
  im.batchTinted = false;
  flush(im, stats);
  im.batchTexture = nullptr;
  im.batchMaterial = nullptr;
  im.batchOpaque = false;
  view.id = 0;
}

void copyToWindow(Renderer::Impl& im, int dw, int dh, Renderer::Stats& stats) {
  // One opaque quad: on llvmpipe a framebuffer blit's first use builds its blitter's shaders
  // (some 45 ms on the first picture, against 7 ms for the quad), and later ones cost the same.
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  im.currentFbo = 0;
  im.setViewport(0, 0, dw, dh);
  drawWholeQuad(im, im.frame.tex, dw, dh, nullptr, true, stats);  // the kept picture
}
}  // namespace

void Renderer::onRender() {
  presented_ = false;
  World* w = World::currentOrNull();
  if (!w || !impl_->ready) return;
  Impl& im = *impl_;
  im.syncMsThisFrame = 0;
  im.blocking = false;
  struct Restore {
    Impl& im;
    ~Restore() { im.blocking = true; }
  } restore{im};
  // Pictures of sprites out of view wait until the new scene's first picture is shown.
  if (im.holdSince) {
    uploadReady(kHoldUploadBudgetMs, false);
    bool waiting = std::any_of(im.firstPictureFiles.begin(), im.firstPictureFiles.end(),
                               [&](const std::string& f) { return im.inFlight.count(f) != 0; });
    if (waiting && msSince(im.holdSince) < kHoldMaxSeconds * 1000.0) return;  // the last picture stays
    im.holdSince = 0;
    im.firstPictureFiles.clear();
  } else {
    uploadReady(kUploadBudgetMs, !im.firstPictureDue);
  }
  im.missedInView = false;
  struct FirstPicture {
    Impl& im;
    const bool& presented;
    ~FirstPicture() {
      if (!presented) return;
      im.firstPictureDue = false;
      im.shownWhole = !im.missedInView;
    }
  } firstPicture{im, presented_};
  Stats keep = stats_;
  im.dry = true;
  im.animated = false;
  im.effectsDrawn = false;
  im.signature = 0;
  im.pieces.clear();
  ++im.pieceSerial;
  render(*w);
  im.dry = false;
  std::uint64_t sig = im.signature;
  bool exposed = window_.takeExposed();
  bool same = !im.animated && sig != 0 && sig == im.shown && !exposed;
  if (same) {
    stats_ = keep;
    return;
  }
  im.shown = im.animated ? 0 : sig;
  presented_ = true;
  im.presentRegions.clear();
  // The picture is kept between frames, so that a frame redraws only where it differs from the one
  // before: in the window's own back buffer where the window shows parts of it (nothing swaps it
  // away), else in a render target copied whole to the window. Camera effects draw whole.
  Vec2 d = window_.drawableSize();
  int dw = int(d.x), dh = int(d.y);
  const bool inBackBuffer = window_.presentsParts();
  if (inBackBuffer) {
    if (im.keptW != dw || im.keptH != dh) {
      im.frameValid = false;
      window_.takeNewSize();
    }
    if (im.frame.fbo) im.dropTarget(im.frame);  // not needed while the back buffer keeps the picture
  } else if (im.frame.w != dw || im.frame.h != dh) {
    im.frameValid = false;
  }
  if (!im.effectsOk || im.effectsDrawn || (!inBackBuffer && !im.ensureTarget(im.frame, dw, dh, GL_NEAREST))) {
    im.frameValid = false;
    render(*w);
    return;
  }
  std::vector<Impl::Box> regions = im.frameValid ? damaged(im.shownPieces, im.pieces, dw, dh) : std::vector<Impl::Box>{Impl::Box{}};
  Stats total;
  const GLuint out = inBackBuffer ? 0 : im.frame.fbo;
  im.drawingKept = true;
  const bool whole = regions.size() == 1 && regions[0].empty();  // damaged(): everything, or boxes
  im.fromPiece = whole ? drawLowerLayer(*w, out, dw, dh, total) : 0;
  im.outFbo = out;
  for (const Impl::Box& b : regions) {
    im.clip = b;
    render(*w);
    total.drawCalls += stats_.drawCalls;
    total.quads += stats_.quads;
    total.textures += stats_.textures;
  }
  im.fromPiece = 0;
  im.drawingKept = false;
  for (const Impl::Box& b : regions) total.pixels += b.empty() ? long(dw) * dh : b.area();
  im.clip = {};
  im.outFbo = 0;
  if (inBackBuffer) {
    // A window shown anew has lost what it showed: all of it again, from the kept picture.
    if (!whole && !exposed) {
      for (const Impl::Box& b : regions) im.presentRegions.push_back({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
      if (regions.empty()) im.presentRegions.push_back({});  // nothing differs: an empty region shows nothing
    }
    im.keptW = dw;
    im.keptH = dh;
  } else {
    copyToWindow(im, dw, dh, total);
  }
  stats_ = total;
  im.shownPieces.swap(im.pieces);
  im.frameValid = true;
}

void Renderer::present() { window_.present(impl_->presentRegions); }

std::size_t Renderer::drawLowerLayer(World& w, unsigned out, int dw, int dh, Stats& total) {
  Impl& im = *impl_;
  constexpr std::size_t kLeastPieces = 4;  // fewer are drawn as quickly as one copy of them
  auto fold = [&](std::size_t n) {
    std::uint64_t h = Impl::hashOf(&n, sizeof n);
    for (std::size_t i = 0; i < n; ++i) h = Impl::hashOf(&im.pieces[i].hash, sizeof im.pieces[i].hash, h);
    return h;
  };
  bool usable = im.lower.fbo && im.lowerCount > 0 && im.lowerCount < im.pieces.size() && im.lower.w == dw &&
                im.lower.h == dh && fold(im.lowerCount) == im.lowerHash;
  if (!usable && im.frameValid) {
    // The pieces at the bottom that last frame drew too; worth keeping when they are most of it.
    std::size_t same = 0;
    while (same < im.pieces.size() && same < im.shownPieces.size() && im.pieces[same].hash == im.shownPieces[same].hash)
      ++same;
    if (same >= kLeastPieces && same < im.pieces.size() && same * 2 >= im.pieces.size() &&
        im.ensureTarget(im.lower, dw, dh, GL_NEAREST)) {
      im.outFbo = im.lower.fbo;
      im.toPiece = same;
      render(w);
      im.toPiece = SIZE_MAX;
      total.drawCalls += stats_.drawCalls;
      total.quads += stats_.quads;
      im.lowerCount = same;
      im.lowerHash = fold(same);
      usable = true;
    }
  }
  if (!usable) {
    if (im.lower.fbo && ++im.lowerIdle > kLowerIdleFrames) dropLowerLayer();
    return 0;
  }
  im.lowerIdle = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, out);
  im.currentFbo = out;
  im.setViewport(0, 0, dw, dh);
  glDisable(GL_SCISSOR_TEST);
  drawWholeQuad(im, im.lower.tex, dw, dh, nullptr, true, total);
  ++total.quads;
  return im.lowerCount;
}

void Renderer::dropLowerLayer() {
  Impl& im = *impl_;
  im.dropTarget(im.lower);
  im.lowerCount = 0;
  im.lowerHash = 0;
  im.lowerIdle = 0;
}

void Renderer::invalidate() {
  impl_->shown = 0;
  impl_->frameValid = false;
}

double Renderer::nextWake() const { return impl_->ready && impl_->animated ? 0 : kNoWake; }

void CameraEffect::blit(const RenderImage& src, const RenderImage& dst, const Material* material) {
  Renderer* r = gRenderer;
  if (!r || !r->impl_->ready) return;
  Renderer::Impl& im = *r->impl_;
  flush(im, r->stats_);
  glBindFramebuffer(GL_FRAMEBUFFER, dst.framebuffer);
  im.currentFbo = dst.framebuffer;
  glViewport(0, 0, dst.width, dst.height);
  glDisable(GL_SCISSOR_TEST);
  // Into a render target the pass replaces; onto the window it blends over what is below.
  if (dst.framebuffer) glDisable(GL_BLEND);
  else glEnable(GL_BLEND);
  const Material* m = (material && material->shader() && im.programFor(material)) ? material : nullptr;
  drawWholeQuad(im, src.texture, src.width, src.height, m, false, r->stats_);  // the source target
  glEnable(GL_BLEND);
}

void Renderer::render(World& w) {
  stats_ = {};
  if (!impl_->ready) return;
  Impl& im = *impl_;
  // Outside the frame loop (a screenshot, a test) every picture is there before drawing: asked for
  // all at once, so that the workers make them side by side.
  if (im.blocking && !im.collecting && !im.dry) {
    collectPictures(w);
    finishPreparing();
  }
  Vec2 points = window_.size();
  Input::get().setScreenSize(points);
  Vec2 drawable = window_.drawableSize();
  float density = window_.pixelDensity();
  im.time = float(w.time().unscaledTime);
  int dw = int(drawable.x), dh = int(drawable.y);
  const bool dry = im.dry;
  im.setViewport(0, 0, dw, dh);
  im.pieceAt = 0;
  const bool clearFirst = im.takePiece();
  if (dry) {
    im.mixValue(dw);
    im.mixValue(dh);
    im.pieces.push_back({Impl::hashOf("black", 5), {0, 0, dw, dh}});
  } else {
    // Drawn outside onRender (a screenshot), the whole picture replaces the one kept in the back
    // buffer, which the next frame's regions then no longer describe.
    if (!im.drawingKept && im.outFbo == 0 && window_.presentsParts()) im.frameValid = false;
    glBindFramebuffer(GL_FRAMEBUFFER, im.outFbo);
    im.currentFbo = im.outFbo;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    im.scissor({});
    if (clearFirst) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }

  // Every drawn sprite once, in hierarchy order; each camera filters and sorts them.
  std::vector<SpriteRenderer*> all;
  for (SpriteRenderer* s : w.findComponents<SpriteRenderer>())
    if (s->drawn()) all.push_back(s);

  for (Camera* cam : Camera::allInOrder(w)) {
    std::vector<CameraEffect*> effects;
    if (CameraEffect::effectsSupported())
      for (CameraEffect* e : cam->object().getComponents<CameraEffect>())
        if (e->isActiveAndEnabled()) effects.push_back(e);
    if (dry && !effects.empty()) {
      im.effectsDrawn = true;  // drawn whole
      for (CameraEffect* e : effects) {
        std::uint64_t key = e->pictureKey();
        if (key == 0) im.animated = true;
        im.mixValue(key);
      }
    }
    bool offscreen = !dry && !effects.empty() && im.ensureTarget(im.targets[0], dw, dh) && im.ensureTarget(im.targets[1], dw, dh);
    GLuint fbo = offscreen ? im.targets[0].fbo : im.outFbo;
    Rect vp = cam->viewport;
    int vx = int(std::lround(vp.x * dw)), vy = int(std::lround(vp.y * dh));
    int vw = int(std::lround(vp.w * dw)), vh = int(std::lround(vp.h * dh));
    const bool clearThis = cam->clearMode == ClearMode::Color && im.takePiece();
    if (dry) {
      int clear = int(cam->clearMode);
      im.mixValue(clear);
      im.mixValue(cam->clearColor);
      int box[4] = {vx, vy, vw, vh};
      im.mixValue(box);
      if (cam->clearMode == ClearMode::Color) {
        Color c{cam->clearColor.r, cam->clearColor.g, cam->clearColor.b, 1};
        im.pieces.push_back({Impl::hashOf(box, sizeof box, Impl::hashOf(&c, sizeof c)),
                             Impl::Box{vx, vy, vx + vw, vy + vh}.cut({0, 0, dw, dh})});
      }
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      im.currentFbo = fbo;
      im.setViewport(0, 0, dw, dh);
      im.scissor(Impl::Box{vx, vy, vx + vw, vy + vh}.cut({0, 0, dw, dh}));
    }
    if (dry) {
    } else if (offscreen) {
      // The effect's source: the camera's own picture (transparent where it keeps what is below).
      Color c = cam->clearMode == ClearMode::Color ? cam->clearColor : Color::clear();
      glClearColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
      glClear(GL_COLOR_BUFFER_BIT);
    } else if (clearThis) {
      Color c = cam->clearColor;
      glClearColor(c.r, c.g, c.b, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    im.setViewport(vx, vy, vw, vh);
    const Rect view = cam->worldRect(points);
    setProjection(im, stats_, view);
    float ppu = cam->pixelsPerUnit(points) * density;

    std::vector<SpriteRenderer*> mine;
    for (SpriteRenderer* s : all)
      if (cam->draws(s->object().layer())) mine.push_back(s);
    std::stable_sort(mine.begin(), mine.end(), [](SpriteRenderer* a, SpriteRenderer* b) {
      int la = a->sortingLayerValue(), lb = b->sortingLayerValue();
      if (la != lb) return la < lb;
      return a->sortingOrder < b->sortingOrder;
    });
    for (SpriteRenderer* s : mine) {
      Affine2 m = s->transform().worldMatrix();
      Vec2 half = s->localSize() * 0.5f;
      float sy = std::sqrt(m.c * m.c + m.d * m.d);
      Vec2 c[4] = {m.apply({-half.x, -half.y}), m.apply({half.x, -half.y}), m.apply({half.x, half.y}), m.apply({-half.x, half.y})};
      if (!inView(c, view)) {
        // Out of view: nothing to draw, but its picture is made behind those on screen, so that it
        // is there when the camera comes to it (the rooms of a house side by side).
        im.background = true;
        spriteTexture(s->sprite, 2 * half.y * sy * ppu);
        im.background = false;
        continue;
      }
      auto tex = spriteTexture(s->sprite, 2 * half.y * sy * ppu);
      if (!tex) continue;
      Rect uv{0, 0, 1, 1};
      if (s->flipX) { uv.x = 1; uv.w = -1; }
      if (s->flipY) { uv.y = 1; uv.h = -1; }
      drawQuad(tex, c, uv, s->tint, s->material());
    }
    flush(im, stats_);
    im.setViewport(0, 0, dw, dh);
    im.scissor({});
    if (!offscreen) {
      for (auto& d : overlayDrawers()) d(*this, w, cam);
      flush(im, stats_);
    }

    if (offscreen) {
      RenderImage src{dw, dh, im.targets[0].tex, im.targets[0].fbo};
      for (std::size_t i = 0; i < effects.size(); ++i) {
        bool last = i + 1 == effects.size();
        Target& t = im.targets[(i + 1) % 2];
        RenderImage dst = last ? RenderImage{dw, dh, 0, 0} : RenderImage{dw, dh, t.tex, t.fbo};
        effects[i]->onRenderImage(src, dst);
        flush(im, stats_);
        src = dst;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      im.currentFbo = 0;
      im.setViewport(0, 0, dw, dh);
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      // The canvases that follow this camera go over its filtered picture: the filters are the
      // camera's, not the interface's.
      for (auto& d : overlayDrawers()) d(*this, w, cam);
      flush(im, stats_);
    }
  }
  for (auto& d : overlayDrawers()) d(*this, w, nullptr);
  flush(im, stats_);
  im.batchHold.reset();
  im.batchTexture = nullptr;
  im.batchOpaque = false;
}

// ---- screenshots --------------------------------------------------------------------------------

bool renderToImage(World& w, Image& out, std::string* error) {
  if (Renderer* r = Renderer::current(); r && r->window().isOpen()) {
    r->render(w);
    out = r->window().readPixels();
    return true;
  }
  Window win;
  if (!win.open(WindowConfig::offscreen(), error)) return false;
  {
    Renderer r(win);
    r.render(w);
    out = win.readPixels();
  }
  win.close();
  return out.width > 0;
}

bool saveScreenshot(World& w, const std::string& path, std::string* error) {
  Image img;
  if (!renderToImage(w, img, error)) return false;
  return img.savePng(path, error);
}

}  // namespace engine
