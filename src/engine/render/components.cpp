// The headless half of rendering: sprite metadata, sorting layers, shaders and materials, cameras
// and sprite renderers as data (see render.h).
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/raster.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"

namespace engine {

// ---- sprites ------------------------------------------------------------------------------------

namespace {

// Made on first use. An unordered_map keeps references to its values valid while it grows, so the
// references that sprites::info hands out last until clearCache.
std::unordered_map<std::string, SpriteInfo>& spriteCache() {
  static std::unordered_map<std::string, SpriteInfo> cache;
  return cache;
}

// Reads a number at the start of an attribute value ("600", "600px", "12.5"); 0 when none.
float leadingNumber(const std::string& s) {
  // strtof stops at the first character that is not part of a number, so "600px" gives 600. An
  // `end` still at the start means no number was there.
  char* end = nullptr;
  float v = std::strtof(s.c_str(), &end);
  return end == s.c_str() ? 0.0f : v;
}

// The value of attribute `name` inside the tag text, or "".
std::string attribute(const std::string& tag, const std::string& name) {
  // Goes from one hit of the name to the next and takes the first with white space (or nothing)
  // before it and '=' after it. In `stroke-width="2" width="600"` the hit inside stroke-width
  // follows a '-', so the second one answers.
  std::size_t pos = 0;
  while ((pos = tag.find(name, pos)) != std::string::npos) {
    bool boundary = pos == 0 || std::isspace(static_cast<unsigned char>(tag[pos - 1]));
    std::size_t eq = pos + name.size();
    while (eq < tag.size() && std::isspace(static_cast<unsigned char>(tag[eq]))) ++eq;
    if (boundary && eq < tag.size() && tag[eq] == '=') {
      std::size_t q = eq + 1;
      while (q < tag.size() && std::isspace(static_cast<unsigned char>(tag[q]))) ++q;
      if (q < tag.size() && (tag[q] == '"' || tag[q] == '\'')) {
        // The value ends at the same kind of quote that opened it, so it may hold the other kind.
        std::size_t close = tag.find(tag[q], q + 1);
        if (close != std::string::npos) return tag.substr(q + 1, close - q - 1);
      }
    }
    pos += name.size();
  }
  return {};
}

// Native size of an SVG from its root element: width/height, else the viewBox size.
bool svgSize(const std::string& file, Vec2& size, bool& flat, std::string& why) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) { why = "is not a regular file"; return false; }
  std::ifstream in(file, std::ios::binary);
  if (!in) { why = "cannot be read"; return false; }
  // Only the first 8192 bytes are looked at: the root element has to start and end within them.
  std::string head(8192, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A shorter file sets the stream's fail state, but gcount still tells how much arrived. The cut
  // removes the zero bytes that filled the rest.
  head.resize(static_cast<std::size_t>(in.gcount()));
  // A whole small file may be a flat piece (one plain rectangle): cheap to make on the spot.
  flat = head.size() < 8192 && raster::looksFlat(head);
  std::size_t start = head.find("<svg");
  if (start == std::string::npos) { why = "has no <svg> element"; return false; }
  std::size_t end = head.find('>', start);
  if (end == std::string::npos) { why = "has a broken <svg> element"; return false; }
  std::string tag = head.substr(start, end - start);
  float w = leadingNumber(attribute(tag, "width")), h = leadingNumber(attribute(tag, "height"));
  std::string vb = attribute(tag, "viewBox");
  // One missing side is enough to take both from the viewBox: width="600" alone with viewBox "0 0
  // 300 150" gives 300 by 150, so the two sides come from the same source.
  if ((w <= 0 || h <= 0) && !vb.empty()) {
    // SVG allows commas between the four numbers, while the stream skips white space only. If a
    // number is missing, the sizes stay 0 and are refused below.
    std::replace(vb.begin(), vb.end(), ',', ' ');
    std::istringstream ss(vb);
    float x = 0, y = 0, vw = 0, vh = 0;
    ss >> x >> y >> vw >> vh;
    w = vw;
    h = vh;
  }
  if (w <= 0 || h <= 0) { why = "has no usable width/height or viewBox"; return false; }
  size = {w, h};
  return true;
}

}  // namespace

namespace sprites {

// Each name is looked up on disk once and the outcome kept, failures included. A missing sprite
// therefore warns once and costs no more file access until clearCache.
const SpriteInfo& info(const std::string& name) {
  auto& cache = spriteCache();
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  SpriteInfo si;
  std::string base = name;
  // The length test keeps a bare ".svg" from counting as a name with an extension.
  bool hasExt = base.size() > 4 && (base.ends_with(".svg") || base.ends_with(".png"));
  std::vector<std::string> candidates;
  // A given extension leaves one candidate. Without one the SVG comes first, so it wins when both
  // files exist.
  if (hasExt) candidates.push_back("sprites/" + base);
  else { candidates.push_back("sprites/" + base + ".svg"); candidates.push_back("sprites/" + base + ".png"); }
  std::string problem;
  for (auto& c : candidates) {
    std::string err;
    auto path = Assets::instance().resolve(c, &err);
    // A refusal ends the search, and its reason is reported instead of "no file".
    if (!path) { problem = "refused name (" + err + ")"; break; }
    std::error_code ec;
    // Only an absent file leads on to the next candidate. The first one that exists decides, so a
    // broken SVG does not fall back to a PNG of the same name.
    if (!std::filesystem::exists(*path, ec)) continue;
    si.file = path->string();
    si.svg = c.ends_with(".svg");
    std::string why;
    if (si.svg) {
      if (svgSize(si.file, si.size, si.looksFlat, why)) si.found = true;
      else problem = si.file + " " + why;
    } else {
      // The image is decoded in full just to learn its size, and its pixels are let go at once.
      SDL_Surface* s = IMG_Load(si.file.c_str());
      if (s) { si.size = {float(s->w), float(s->h)}; si.found = true; SDL_FreeSurface(s); }
      else problem = si.file + " cannot be decoded: " + IMG_GetError();
    }
    break;
  }
  if (!si.found) {
    if (problem.empty()) problem = "no file sprites/" + base + (hasExt ? "" : ".svg or .png") + " below " + Assets::instance().root().string();
    // An empty name is kept as not found too, but without a warning.
    if (!name.empty()) logWarn("sprite \"" + name + "\": " + problem);
    // The path may have been set by a file that exists but could not be used; an entry that is not
    // found carries no path.
    si.file.clear();
  }
  return cache.emplace(name, std::move(si)).first->second;
}

// Ends every reference that info has returned. The next call reads the disk again, and names that
// still fail warn again.
void clearCache() { spriteCache().clear(); }

}  // namespace sprites

// ---- sorting layers -----------------------------------------------------------------------------

namespace {
// A layer's position here is the number that sortingLayers::value returns: Background is 0,
// Default 1, Top 5.
std::vector<std::string>& layerNames() {
  static std::vector<std::string> names{"Background", "Default", "Foreground", "Items", "UI", "Top"};
  return names;
}
}  // namespace

namespace sortingLayers {

// Replaces the whole list. Numbers obtained from value() before this call still follow the old
// order.
void set(std::vector<std::string> namesInOrder) { layerNames() = std::move(namesInOrder); }

// Tries the text as a number first, then as a layer name. "7" gives 7 even when there are fewer
// layers, and a layer whose name is all digits cannot be reached by name.
int value(const std::string& nameOrNumber) {
  auto& names = layerNames();
  if (nameOrNumber.empty()) return value("Default");
  char* end = nullptr;
  long v = std::strtol(nameOrNumber.c_str(), &end, 10);
  // The whole text has to be a number: "3a" leaves a rest and is looked up as a name.
  if (end && *end == '\0' && end != nameOrNumber.c_str()) return static_cast<int>(v);
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == nameOrNumber) return static_cast<int>(i);
  // Kept between calls, so an unknown name that is asked for again and again is reported once.
  static std::set<std::string> warned;
  if (warned.insert(nameOrNumber).second) logWarn("sorting layer \"" + nameOrNumber + "\" is unknown; drawn as Default");
  // Default is searched by name because set() may have moved it or left it out; without it the
  // answer is 0.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == "Default") return static_cast<int>(i);
  return 0;
}

}  // namespace sortingLayers

// ---- shaders and materials ----------------------------------------------------------------------

std::shared_ptr<Shader> Shader::find(const std::string& name) {
  // Found shaders are shared and kept for the life of the process. `missing` only holds back
  // repeated warnings: a shader that was not found is looked for again at the next call.
  static std::map<std::string, std::shared_ptr<Shader>> cache;
  static std::set<std::string> missing;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  std::string err;
  auto text = name.empty() ? nullptr : Assets::instance().readText("shaders/" + name + ".frag", &err);
  if (!text) {
    if (missing.insert(name).second) logWarn("shader \"" + name + "\" not found (shaders/" + name + ".frag): " + err);
    return nullptr;
  }
  auto s = std::make_shared<Shader>(name, *text);
  cache[name] = s;
  return s;
}

float Material::getFloat(const std::string& name, float fallback) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? fallback : it->second;
}

// An unset vector reads as four zeros, which a caller cannot tell from one set to zeros.
Color Material::getVector(const std::string& name) const {
  auto it = vectors_.find(name);
  return it == vectors_.end() ? Color{0, 0, 0, 0} : it->second;
}

// ---- camera -------------------------------------------------------------------------------------

std::vector<Camera*> Camera::allInOrder(World& w) {
  std::vector<Camera*> out;
  for (Camera* c : w.findComponents<Camera>())
    if (c->isActiveAndEnabled()) out.push_back(c);
  // The sort is stable, so cameras of equal depth keep the order findComponents gave them.
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

// Of several active cameras tagged MainCamera the one with the lowest depth wins. With no tag the
// lowest camera of all serves, and null means that none is active.
Camera* Camera::main(World& w) {
  auto all = allInOrder(w);
  for (Camera* c : all)
    if (c->object().tag() == "MainCamera") return c;
  return all.empty() ? nullptr : all.front();
}

// An empty layer name means Default, in the argument as well as in the two lists. Exclusion is
// tested first and beats cullingLayers; an empty cullingLayers lets through whatever is not
// excluded.
bool Camera::draws(const std::string& objectLayer) const {
  // The conditional yields a temporary string whichever branch is taken, and the reference keeps
  // it alive until the method returns.
  const std::string& l = objectLayer.empty() ? std::string("Default") : objectLayer;
  auto is = [&](const std::string& s) { return s == l || (s.empty() && l == "Default"); };
  if (std::any_of(excludeLayers.begin(), excludeLayers.end(), is)) return false;
  return cullingLayers.empty() || std::any_of(cullingLayers.begin(), cullingLayers.end(), is);
}

// orthographicSize is half the visible height, and the width follows the viewport's shape in
// pixels. With size 5 and a full viewport on 1920 by 1080, the rectangle is about 17.78 by 10
// units, centred on the camera.
Rect Camera::worldRect(Vec2 screen) const {
  float vh = screen.y * viewport.h;
  float vw = screen.x * viewport.w;
  float halfH = orthographicSize;
  // A viewport without height would divide by zero; it gets a square instead.
  float halfW = vh > 0 ? orthographicSize * vw / vh : orthographicSize;
  Vec2 c = transform().position().xy();
  return {c.x - halfW, c.y - halfH, 2 * halfW, 2 * halfH};
}

// With size 5 and 1080 pixels of height this gives 108. One scale serves both axes because
// worldRect derives its width from the same aspect.
float Camera::pixelsPerUnit(Vec2 screen) const {
  return orthographicSize > 0 ? screen.y * viewport.h / (2 * orthographicSize) : 1.0f;
}

Vec2 Camera::screenToWorld(Vec2 s) const { return screenToWorld(s, Input::get().screenSize()); }
Vec2 Camera::worldToScreen(Vec2 p) const { return worldToScreen(p, Input::get().screenSize()); }

// Both directions grow alike on screen and in the world: no axis is flipped. At 1920 by 1080, size
// 5 and the camera at the origin, (960, 540) becomes -8.89 + 960 / 108 = 0 and -5 + 540 / 108 = 0.
Vec2 Camera::screenToWorld(Vec2 s, Vec2 screen) const {
  Rect r = worldRect(screen);
  float ppu = pixelsPerUnit(screen);
  Vec2 origin{screen.x * viewport.x, screen.y * viewport.y};
  return {r.x + (s.x - origin.x) / ppu, r.y + (s.y - origin.y) / ppu};
}

// The inverse of screenToWorld, built from the same rectangle, scale and origin; a change to one
// needs the same change in the other.
Vec2 Camera::worldToScreen(Vec2 p, Vec2 screen) const {
  Rect r = worldRect(screen);
  float ppu = pixelsPerUnit(screen);
  Vec2 origin{screen.x * viewport.x, screen.y * viewport.y};
  return {origin.x + (p.x - r.x) * ppu, origin.y + (p.y - r.y) * ppu};
}

LW_COMPONENT(Camera) {
  t.field("orthographicSize", &Camera::orthographicSize);
  t.field("depth", &Camera::depth);
  t.field("clearColor", &Camera::clearColor);
  t.field("clearMode", &Camera::clearMode);
  t.field("cullingLayers", &Camera::cullingLayers);
  t.field("excludeLayers", &Camera::excludeLayers);
  t.field("viewport", &Camera::viewport);
}

// ---- sprite renderer ----------------------------------------------------------------------------

bool SpriteRenderer::drawn() const {
  return isActiveAndEnabled() && hasSprite();
}

Vec2 SpriteRenderer::localSize() const {
  if (!hasSprite()) return {0, 0};
  return spriteInfo().size / sprites::kUnitsPerWorld;
}

// The upright box around the sprite after its transform. A 1 by 1 sprite turned by 45 degrees gets
// a box about 1.41 wide and high.
Rect SpriteRenderer::bounds() const {
  Affine2 m = transform().worldMatrix();
  Vec2 half = localSize() * 0.5f;
  // Without a sprite the box shrinks to a point at the object's position.
  if (half.x <= 0 || half.y <= 0) {
    Vec2 p = m.apply({0, 0});
    return {p.x, p.y, 0, 0};
  }
  Vec2 c[4] = {m.apply({-half.x, -half.y}), m.apply({half.x, -half.y}), m.apply({half.x, half.y}), m.apply({-half.x, half.y})};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  // Rotation or a negative scale can make any corner the outermost one, so all four are compared.
  for (auto& p : c) { x0 = std::min(x0, p.x); x1 = std::max(x1, p.x); y0 = std::min(y0, p.y); y1 = std::max(y1, p.y); }
  return {x0, y0, x1 - x0, y1 - y0};
}

// Makes the material at the first request and again when the shader name has changed. Each
// renderer has a Material of its own over a shared Shader, and the returned pointer is owned by
// material_, so a rebuild may end it.
Material* SpriteRenderer::material() {
  if (material_ && materialShader_ == shader) return material_.get();
  if (material_ && shader.empty()) return material_.get();  // set in code
  if (shader.empty()) return nullptr;
  auto s = Shader::find(shader);
  materialShader_ = shader;
  // With no material left, the first test fails next time and the shader is looked for again.
  if (!s) { material_.reset(); return nullptr; }
  material_ = std::make_shared<Material>(s);
  return material_.get();
}

LW_COMPONENT(SpriteRenderer) {
  t.field("sprite", &SpriteRenderer::sprite);
  // Registered under another name than the member's: "color" is `tint`.
  t.field("color", &SpriteRenderer::tint);
  t.field("flipX", &SpriteRenderer::flipX);
  t.field("flipY", &SpriteRenderer::flipY);
  t.field("sortingLayer", &SpriteRenderer::sortingLayer);
  t.field("sortingOrder", &SpriteRenderer::sortingOrder);
  t.field("shader", &SpriteRenderer::shader);
}

// ---- effects (headless parts) -------------------------------------------------------------------

Material* CameraEffect::material() {
  // Once made, the material stays, so a later change of shaderName has no effect on it. While the
  // shader is missing, each call tries again.
  if (material_) return material_.get();
  auto s = Shader::find(shaderName);
  if (!s) return nullptr;
  material_ = std::make_shared<Material>(s);
  return material_.get();
}

void CameraEffect::onRenderImage(const RenderImage& source, const RenderImage& destination) {
  blit(source, destination, material());
}

void ShaderEffect::onRenderImage(const RenderImage& source, const RenderImage& destination) {
  Material* m = material();
  if (m) {
    // Names and values pair up by index, and a surplus on either side is ignored: three names with
    // two values set two. They are set again for each image, so changed values show in the next
    // one.
    for (std::size_t i = 0; i < floats.size() && i < floatValues.size(); ++i) m->setFloat(floats[i], floatValues[i]);
    for (std::size_t i = 0; i < vectors.size() && i < vectorValues.size(); ++i) m->setVector(vectors[i], vectorValues[i]);
  }
  blit(source, destination, m);
}

LW_COMPONENT(ShaderEffect) {
  // The member is inherited, so its pointer has the base class's type; the cast makes it a member
  // of ShaderEffect like the ones below.
  t.field("shader", static_cast<std::string ShaderEffect::*>(&CameraEffect::shaderName));
  t.field("floats", &ShaderEffect::floats);
  t.field("floatValues", &ShaderEffect::floatValues);
  t.field("vectors", &ShaderEffect::vectors);
  t.field("vectorValues", &ShaderEffect::vectorValues);
}

}  // namespace engine
