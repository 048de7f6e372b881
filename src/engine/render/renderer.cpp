// The GLES2 backend: batched textured triangles, sprite textures rasterised from SVG, cameras in
// depth order, render targets for camera effects (see render.h).
#include <GLES2/gl2.h>
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/render.h"

namespace engine {

namespace {

Renderer* gRenderer = nullptr;
int gGeneration = 0;  // bumped per renderer, so textures of a gone context are never touched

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
  ~Texture() {
    if (id && generation == gGeneration && gRenderer) glDeleteTextures(1, &id);
  }
};

struct Renderer::Impl {
  bool ready = false;
  bool effectsOk = false;
  Program base;
  std::map<std::string, Program> programs;  // by shader name
  std::set<std::string> badShaders;
  GLuint vbo = 0;
  TextureRef white;
  struct CachedSprite {
    TextureRef texture;
    std::uint64_t used = 0;  // the last pass (renderSerial) that drew it
  };
  std::map<std::pair<std::string, int>, CachedSprite> spriteTextures;  // (sprite file, bucket)
  std::uint64_t renderSerial = 1;
  std::set<std::string> badSprites;
  std::vector<Vertex> batch;
  const Texture* batchTexture = nullptr;
  const Material* batchMaterial = nullptr;
  TextureRef batchHold;
  float proj[4] = {1, 1, 0, 0};
  Target targets[2];
  bool targetsUsed = false;  // a camera effect drew through the targets since the last scene load
  GLuint currentFbo = 0;
  Vec2 currentTargetSize;
  float time = 0;
  // A dry run walks the frame as render() does but issues no GL draw: each batch and each clear
  // is folded into `signature` instead, so a frame that would draw what is on screen is skipped.
  bool dry = false;
  bool animated = false;  // the dry run met something that changes by itself (a shader, an effect)
  std::uint64_t signature = 0;
  std::uint64_t shown = 0;  // the signature of the frame on screen, 0 = unknown
  void mix(const void* data, std::size_t n) {
    auto* b = static_cast<const unsigned char*>(data);
    std::uint64_t h = signature ? signature : 1469598103934665603ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    signature = h;
  }
  template <class T> void mixValue(const T& v) { mix(&v, sizeof v); }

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

  bool ensureTarget(Target& t, int w, int h) {
    if (t.fbo && t.w == w && t.h == h) return true;
    if (!t.fbo) { glGenFramebuffers(1, &t.fbo); glGenTextures(1, &t.tex); }
    glBindTexture(GL_TEXTURE_2D, t.tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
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
};

namespace {

Renderer::TextureRef makeTexture(SDL_Surface* surface) {
  SDL_Surface* s = toPremultipliedRGBA(surface);
  if (!s) return nullptr;
  auto t = std::make_shared<Renderer::Texture>();
  t->w = s->w;
  t->h = s->h;
  t->generation = gGeneration;
  glGenTextures(1, &t->id);
  glBindTexture(GL_TEXTURE_2D, t->id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Rows top to bottom in the surface: uploaded as is, so v = 1 is the top row after the flip below.
  std::vector<std::uint8_t> flipped(static_cast<std::size_t>(s->w) * s->h * 4);
  for (int y = 0; y < s->h; ++y)
    std::copy_n(static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch, s->w * 4,
                &flipped[static_cast<std::size_t>(s->h - 1 - y) * s->w * 4]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s->w, s->h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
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
  glGenBuffers(1, &impl_->vbo);
  SDL_Surface* w = SDL_CreateRGBSurfaceWithFormat(0, 2, 2, 32, SDL_PIXELFORMAT_ABGR8888);
  SDL_FillRect(w, nullptr, 0xffffffffu);
  impl_->white = makeTexture(w);
  SDL_FreeSurface(w);
  impl_->ready = true;
  impl_->effectsOk = impl_->ensureTarget(impl_->targets[0], 16, 16);
  if (!impl_->effectsOk) logInfo("renderer: render targets unavailable; camera effects are off");
}

Renderer::~Renderer() {
  if (impl_->ready) {
    impl_->spriteTextures.clear();
    impl_->white.reset();
    impl_->batchHold.reset();
    for (auto& t : impl_->targets) {
      if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
      if (t.tex) glDeleteTextures(1, &t.tex);
    }
    for (auto& [n, p] : impl_->programs) glDeleteProgram(p.id);
    glDeleteProgram(impl_->base.id);
    glDeleteBuffers(1, &impl_->vbo);
  }
  if (gRenderer == this) gRenderer = nullptr;
  ++gGeneration;
}

Renderer* Renderer::current() { return gRenderer; }

void Renderer::addOverlayDrawer(OverlayDrawer drawer) { overlayDrawers().push_back(std::move(drawer)); }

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

Renderer::TextureRef Renderer::spriteTexture(const std::string& sprite, float pixelHeight) {
  if (!impl_->ready) return nullptr;
  const SpriteInfo& si = sprites::info(sprite);
  if (!si.found) return nullptr;
  // Size buckets of SVG pictures: heights from 32 to 2048 pixels, each a quarter above the one
  // before, so a picture is rasterised at most a quarter larger than it is shown (and at the
  // width its shape gives: textures need not be powers of two).
  auto nextBucket = [](int b) { return std::min(2048, std::max(b + 1, int(std::ceil(float(b) * 1.25f)))); };
  int bucket = 0;
  if (si.svg) {
    float h = std::clamp(pixelHeight, 16.0f, 2048.0f);
    bucket = 32;
    while (bucket < h && bucket < 2048) bucket = nextBucket(bucket);
  }
  auto key = std::make_pair(si.file, bucket);
  // A picture up to twice as large is good enough (shrinking sprites do not rasterise again).
  for (int b = bucket;;) {
    auto it = impl_->spriteTextures.find(std::make_pair(si.file, b));
    if (it != impl_->spriteTextures.end()) {
      it->second.used = impl_->renderSerial;
      return it->second.texture;
    }
    if (!si.svg || b >= 2048 || nextBucket(b) > 2 * bucket) break;
    b = nextBucket(b);
  }
  if (impl_->badSprites.count(si.file)) return nullptr;
  SDL_Surface* s = nullptr;
  if (si.svg) {
    int h = bucket;
    int w = std::max(1, int(std::lround(bucket * si.size.x / si.size.y)));
    if (w > 4096) { h = std::max(1, h * 4096 / w); w = 4096; }
    SDL_RWops* rw = SDL_RWFromFile(si.file.c_str(), "rb");
    if (rw) s = IMG_LoadSizedSVG_RW(rw, w, h);
    if (rw) SDL_RWclose(rw);
  } else {
    s = IMG_Load(si.file.c_str());
  }
  if (!s) {
    logWarn("sprite \"" + sprite + "\": " + si.file + " cannot be drawn: " + IMG_GetError());
    impl_->badSprites.insert(si.file);
    return nullptr;
  }
  auto t = textureFromSurface(s);
  SDL_FreeSurface(s);
  if (t) impl_->spriteTextures[key] = {t, impl_->renderSerial};
  return t;
}

namespace {
void flush(Renderer::Impl& im, Renderer::Stats& stats) {
  if (im.batch.empty()) return;
  if (im.dry) {
    im.mixValue(im.batchTexture);
    if (im.batchTexture) im.mixValue(im.batchTexture->id);
    im.mixValue(im.proj);
    if (im.batchMaterial) im.animated = true;  // its shader may follow the clock
    im.mix(im.batch.data(), im.batch.size() * sizeof(Renderer::Vertex));
    im.batch.clear();
    return;
  }
  Program* p = im.programFor(im.batchMaterial);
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
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(im.batch.size()));
  ++stats.drawCalls;
  im.batch.clear();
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
  if (tex != impl_->batchTexture || material != impl_->batchMaterial) {
    flush(*impl_, stats_);
    impl_->batchTexture = tex;
    impl_->batchMaterial = material;
    impl_->batchHold = texture ? texture : impl_->white;
  }
  for (const Vertex& v : vertices) {
    Vertex pm = v;  // premultiplied colour
    pm.color = {v.color.r * v.color.a, v.color.g * v.color.a, v.color.b * v.color.a, v.color.a};
    impl_->batch.push_back(pm);
  }
  stats_.quads += int(vertices.size() / 6);
}

void Renderer::drawQuad(const TextureRef& texture, const Vec2 c[4], Rect uv, Color color, const Material* material) {
  Vertex bl{c[0], {uv.x, uv.y}, color}, br{c[1], {uv.x + uv.w, uv.y}, color}, tr{c[2], {uv.x + uv.w, uv.y + uv.h}, color},
      tl{c[3], {uv.x, uv.y + uv.h}, color};
  drawTriangles(texture, {bl, br, tr, bl, tr, tl}, material);
}

void Renderer::beginScreenSpace() {
  Vec2 s = window_.size();
  setProjection(*impl_, stats_, {0, 0, s.x, s.y});
}

void Renderer::onSceneLoaded() {
  // Rasterise the new scene's pictures now rather than during its first frames, and let go of the
  // pictures of the scene left: whatever this first picture of the new one did not draw.
  World* w = World::currentOrNull();
  if (!w || !impl_->ready) return;
  ++impl_->renderSerial;
  impl_->targetsUsed = false;
  render(*w);
  std::erase_if(impl_->spriteTextures, [&](const auto& e) { return e.second.used != impl_->renderSerial; });
  // The screen-sized targets of a camera effect go back to their least size with a scene that
  // draws none (they grow again when an effect starts).
  if (!impl_->targetsUsed)
    for (Target& t : impl_->targets)
      if (t.fbo && (t.w > 16 || t.h > 16)) impl_->ensureTarget(t, 16, 16);
  impl_->shown = 0;
}

std::size_t Renderer::cachedSpriteTextures() const { return impl_->spriteTextures.size(); }

void Renderer::onRender() {
  presented_ = false;
  World* w = World::currentOrNull();
  if (!w || !impl_->ready) return;
  Impl& im = *impl_;
  Stats keep = stats_;
  im.dry = true;
  im.animated = false;
  im.signature = 0;
  render(*w);
  im.dry = false;
  std::uint64_t sig = im.signature;
  bool exposed = window_.takeExposed();
  bool same = !im.animated && sig != 0 && sig == im.shown && !exposed;
  if (same) {
    stats_ = keep;
    return;
  }
  render(*w);
  im.shown = im.animated ? 0 : sig;
  presented_ = true;
}

void Renderer::invalidate() { impl_->shown = 0; }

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
  Renderer::Texture tex;  // a borrowed view of the source target
  tex.id = src.texture;
  tex.w = src.width;
  tex.h = src.height;
  tex.generation = gGeneration;
  im.proj[0] = 2.0f;
  im.proj[1] = 2.0f;
  im.proj[2] = -1.0f;
  im.proj[3] = -1.0f;
  const Material* m = (material && material->shader() && im.programFor(material)) ? material : nullptr;
  im.batchTexture = &tex;
  im.batchMaterial = m;
  Color white = Color::white();
  Renderer::Vertex v[6] = {{{0, 0}, {0, 0}, white}, {{1, 0}, {1, 0}, white}, {{1, 1}, {1, 1}, white},
                           {{0, 0}, {0, 0}, white}, {{1, 1}, {1, 1}, white}, {{0, 1}, {0, 1}, white}};
  im.batch.assign(v, v + 6);
  flush(im, r->stats_);
  im.batchTexture = nullptr;
  im.batchMaterial = nullptr;
  tex.id = 0;  // not ours to delete
  glEnable(GL_BLEND);
}

void Renderer::render(World& w) {
  stats_ = {};
  if (!impl_->ready) return;
  Impl& im = *impl_;
  Vec2 points = window_.size();
  Input::get().setScreenSize(points);
  Vec2 drawable = window_.drawableSize();
  float density = window_.pixelDensity();
  im.time = float(w.time().unscaledTime);
  int dw = int(drawable.x), dh = int(drawable.y);
  const bool dry = im.dry;
  if (dry) {
    im.mixValue(dw);
    im.mixValue(dh);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    im.currentFbo = 0;
    glViewport(0, 0, dw, dh);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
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
    if (dry && !effects.empty()) im.animated = true;  // effects draw as they please
    bool offscreen = !dry && !effects.empty() && im.ensureTarget(im.targets[0], dw, dh) && im.ensureTarget(im.targets[1], dw, dh);
    GLuint fbo = offscreen ? im.targets[0].fbo : 0;
    im.targetsUsed = im.targetsUsed || offscreen;
    Rect vp = cam->viewport;
    int vx = int(std::lround(vp.x * dw)), vy = int(std::lround(vp.y * dh));
    int vw = int(std::lround(vp.w * dw)), vh = int(std::lround(vp.h * dh));
    if (dry) {
      int clear = int(cam->clearMode);
      im.mixValue(clear);
      im.mixValue(cam->clearColor);
      int box[4] = {vx, vy, vw, vh};
      im.mixValue(box);
    } else {
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      im.currentFbo = fbo;
      glViewport(0, 0, dw, dh);
      glEnable(GL_SCISSOR_TEST);
      glScissor(vx, vy, vw, vh);
    }
    if (dry) {
    } else if (offscreen) {
      // The effect's source: the camera's own picture (transparent where it keeps what is below).
      Color c = cam->clearMode == ClearMode::Color ? cam->clearColor : Color::clear();
      glClearColor(c.r * c.a, c.g * c.a, c.b * c.a, c.a);
      glClear(GL_COLOR_BUFFER_BIT);
    } else if (cam->clearMode == ClearMode::Color) {
      Color c = cam->clearColor;
      glClearColor(c.r, c.g, c.b, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    if (!dry) glViewport(vx, vy, vw, vh);
    setProjection(im, stats_, cam->worldRect(points));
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
      auto tex = spriteTexture(s->sprite, 2 * half.y * sy * ppu);
      if (!tex) continue;
      Vec2 c[4] = {m.apply({-half.x, -half.y}), m.apply({half.x, -half.y}), m.apply({half.x, half.y}), m.apply({-half.x, half.y})};
      Rect uv{0, 0, 1, 1};
      if (s->flipX) { uv.x = 1; uv.w = -1; }
      if (s->flipY) { uv.y = 1; uv.h = -1; }
      drawQuad(tex, c, uv, s->tint, s->material());
    }
    flush(im, stats_);
    if (!dry) {
      glViewport(0, 0, dw, dh);
      glDisable(GL_SCISSOR_TEST);
    }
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
      glViewport(0, 0, dw, dh);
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
