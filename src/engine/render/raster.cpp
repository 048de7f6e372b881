// Sprite pictures off the GL thread: rasterising, flat pieces, the disk cache and the worker queue
// (see raster.h).
#include "engine/render/raster.h"

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
// Without threads the Queue starts no workers, and its jobs run on the thread that calls
// runPending.
#define LW_RASTER_THREADS 1
#include <thread>
#else
#define LW_RASTER_THREADS 0
#endif

namespace engine::raster {

namespace fs = std::filesystem;

// ---- hashing ------------------------------------------------------------------------------------

std::uint64_t hashBytes(const void* data, std::size_t size, std::uint64_t seed) {
  // Takes the input in words of eight bytes, then the remaining zero to seven bytes as one word.
  // The results name the cache files and serve as their checksums, so changing this function makes
  // existing files useless.
  constexpr std::uint64_t k1 = 0x9E3779B185EBCA87ull, k2 = 0xC2B2AE3D27D4EB4Full;
  auto rotl = [](std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); };
  const auto* p = static_cast<const unsigned char*>(data);
  // The length goes in at the start; otherwise a short tail and the same tail followed by zero
  // bytes would give the same hash.
  std::uint64_t h = seed ^ (size * k1);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    // Copied because the data may start at an address not aligned for a 64-bit read.
    std::memcpy(&w, p + i, 8);
    h = rotl(h ^ (w * k2), 31) * k1;
  }
  std::uint64_t tail = 0;
  // Tail byte j lands at bit 8 * j, so three bytes fill the low 24 bits. An empty tail is mixed in
  // as zero.
  for (std::size_t j = 0; i + j < size; ++j) tail |= std::uint64_t(p[i + j]) << (8 * j);
  h = rotl(h ^ (tail * k2), 27) * k1;
  // The last shifts carry the high bits down, so that every input bit can reach the low ones.
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  return h;
}

// The key comes from the file's contents, not its name: equal files share a cached picture, and an
// edited file gets a new key without anything being invalidated. Each size has its own key.
std::uint64_t pictureKey(std::string_view fileBytes, int width, int height) {
  std::uint64_t h = hashBytes(fileBytes.data(), fileBytes.size(), kFormatVersion);
  std::uint32_t dims[3] = {kFormatVersion, std::uint32_t(width), std::uint32_t(height)};
  return hashBytes(dims, sizeof dims, h);
}

// ---- flat pieces --------------------------------------------------------------------------------

namespace {

using Attrs = std::map<std::string, std::string>;

// Reads `<name a="v" b='w'>` or `<name .../>` at `pos` (just after '<'); false on anything else.
bool readTag(std::string_view s, std::size_t& pos, std::string& name, Attrs& attrs, bool& selfClosing) {
  // The character functions are undefined for negative values, which a plain char above 127 can
  // have; hence the cast.
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':' || c == '_'; };
  auto skipSpace = [&] { while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos; };
  std::size_t start = pos;
  while (pos < s.size() && isName(s[pos])) ++pos;
  name = std::string(s.substr(start, pos - start));
  // Comments, doctypes and closing tags end here: '!' and '/' are not name characters, so the name
  // is empty.
  if (name.empty()) return false;
  // Each pass reads either the end of the tag or one quoted attribute. On success `pos` stands
  // just after the '>'.
  for (;;) {
    skipSpace();
    if (pos >= s.size()) return false;
    if (s[pos] == '>') { ++pos; selfClosing = false; return true; }
    if (s.substr(pos, 2) == "/>") { pos += 2; selfClosing = true; return true; }
    start = pos;
    while (pos < s.size() && isName(s[pos])) ++pos;
    std::string key(s.substr(start, pos - start));
    if (key.empty()) return false;
    skipSpace();
    if (pos >= s.size() || s[pos] != '=') return false;
    ++pos;
    skipSpace();
    if (pos >= s.size() || (s[pos] != '"' && s[pos] != '\'')) return false;
    char q = s[pos++];
    std::size_t end = s.find(q, pos);
    if (end == std::string_view::npos) return false;
    if (attrs.count(key)) return false;  // a repeated attribute: not ours to guess
    // The value is stored as written, with entities not decoded.
    attrs[key] = std::string(s.substr(pos, end - pos));
    pos = end + 1;
  }
}

// A plain number ("12", "-3.5"); nothing else (no units, no percentages).
bool number(const std::string& v, double& out) {
  // strtod reads nothing from an empty text and stops at its end, which the test below would take
  // for a number.
  if (v.empty()) return false;
  char* end = nullptr;
  out = std::strtod(v.c_str(), &end);
  // Trailing text such as the "px" of "12px" fails, and so do "inf", "nan" and values too large
  // for a double.
  return end && *end == '\0' && std::isfinite(out);
}

// Accepts #rgb and #rrggbb. Colour names and rgb() are refused, which only sends the file the
// longer way.
bool plainColour(const std::string& v) {
  if (v.size() != 4 && v.size() != 7) return false;
  if (v[0] != '#') return false;
  return std::all_of(v.begin() + 1, v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

// Accepts one shape only: an svg root holding a single plainly filled rect that covers the view
// box. A false sends the file through full rasterising, so every doubt is answered with false.
bool looksFlat(std::string_view s) {
  std::size_t pos = 0;
  auto skipSpace = [&] { while (pos < s.size() && std::isspace(static_cast<unsigned char>(s[pos]))) ++pos; };
  // An XML declaration may come first; comments, doctypes and anything else make it "not flat".
  skipSpace();
  if (s.substr(pos, 5) == "<?xml") {
    std::size_t e = s.find("?>", pos);
    if (e == std::string_view::npos) return false;
    pos = e + 2;
    skipSpace();
  }
  if (s.substr(pos, 1) != "<") return false;
  ++pos;
  std::string name;
  Attrs svg;
  bool closed = false;
  if (!readTag(s, pos, name, svg, closed) || name != "svg" || closed) return false;
  // An attribute outside this list, a style for one, could change what is drawn.
  for (auto& [k, v] : svg)
    if (k != "xmlns" && k != "width" && k != "height" && k != "viewBox" && k != "version") return false;
  double vx = 0, vy = 0, vw = 0, vh = 0;
  // The viewBox gives the area to cover. Without one, width and height must be plain numbers and
  // the area starts at (0, 0).
  if (svg.count("viewBox")) {
    std::string vb = svg["viewBox"];
    std::replace(vb.begin(), vb.end(), ',', ' ');
    char* p = vb.data();
    char* end = nullptr;
    double v[4];
    for (double& x : v) {
      x = std::strtod(p, &end);
      // An `end` that has not moved means fewer than four numbers. Anything but white space after
      // the fourth is refused as well.
      if (end == p) return false;
      p = end;
    }
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p) return false;
    vx = v[0]; vy = v[1]; vw = v[2]; vh = v[3];
  } else if (!number(svg["width"], vw) || !number(svg["height"], vh)) {
    return false;
  }
  if (vw <= 0 || vh <= 0) return false;
  skipSpace();
  if (s.substr(pos, 1) != "<") return false;
  ++pos;
  Attrs rect;
  if (!readTag(s, pos, name, rect, closed) || name != "rect") return false;
  // `<rect ...></rect>` is as good as `<rect .../>`, but nothing may stand between the tags except
  // white space.
  if (!closed) {
    skipSpace();
    if (s.substr(pos, 7) != "</rect>") return false;
    pos += 7;
  }
  skipSpace();
  if (s.substr(pos, 6) != "</svg>") return false;
  pos += 6;
  skipSpace();
  if (pos != s.size()) return false;
  // Rounded corners, strokes and transforms are not in this list, since each could leave part of
  // the view box in another colour.
  for (auto& [k, v] : rect)
    if (k != "x" && k != "y" && k != "width" && k != "height" && k != "fill" && k != "fill-opacity" && k != "id")
      return false;
  // x and y default to 0 and the opacity to 1. For viewBox "0 0 100 50" a rect of 100 by 50
  // passes, while one 99 wide fails because 0 + 99 < 100.
  double x = 0, y = 0, w = 0, h = 0, a = 1;
  if (rect.count("x") && !number(rect["x"], x)) return false;
  if (rect.count("y") && !number(rect["y"], y)) return false;
  // For a missing attribute [] makes an empty string, which number() refuses.
  if (!number(rect["width"], w) || !number(rect["height"], h)) return false;
  if (rect.count("fill-opacity") && (!number(rect["fill-opacity"], a) || a < 0 || a > 1)) return false;
  if (!rect.count("fill") || !plainColour(rect["fill"])) return false;  // SVG's default black: spell it out
  // The rectangle covers the view box exactly (or more: what lies outside is not drawn).
  return x <= vx && y <= vy && x + w >= vx + vw && y + h >= vy + vh;
}

// Compares every pixel with the first and returns their colour with the alpha divided out again:
// premultiplied (64, 0, 0, 128) becomes a red of 0.5 at alpha 0.5. Nothing is returned when the
// pixels differ or the buffer is too short.
std::optional<Color> uniformColor(const Picture& p) {
  if (p.width <= 0 || p.height <= 0 || p.rgba.size() < std::size_t(p.width) * p.height * 4) return std::nullopt;
  const std::uint8_t* first = p.rgba.data();
  for (std::size_t i = 4; i < std::size_t(p.width) * p.height * 4; i += 4)
    if (std::memcmp(first, p.rgba.data() + i, 4) != 0) return std::nullopt;
  float a = first[3] / 255.0f;
  // Leaves before the division by an alpha of zero below.
  if (first[3] == 0) return Color{0, 0, 0, 0};
  // min() holds the result at 1 where a colour byte is larger than the alpha.
  return Color{std::min(1.0f, first[0] / 255.0f / a), std::min(1.0f, first[1] / 255.0f / a),
               std::min(1.0f, first[2] / 255.0f / a), a};
}

// The smallest box holding every pixel whose alpha is not zero, both corners included, with rows
// counted as they lie in memory. `pitch` is in bytes and may be larger than w * 4.
void contentBox(const std::uint8_t* rgba, int w, int h, std::size_t pitch, int box[4]) {
  // Starts inside out, so the first visible pixel sets all four sides; x1 still at -1 means there
  // was none.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = rgba + std::size_t(y) * pitch;
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
      if (row[x * 4 + 3]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  // An empty picture gives 0, 0, -1, -1, so x1 - x0 + 1 is 0.
  if (x1 < 0) x0 = y0 = 0, x1 = y1 = -1;
  box[0] = x0;
  box[1] = y0;
  box[2] = x1;
  box[3] = y1;
}

bool allOpaque(const Picture& p) {
  for (std::size_t i = 3; i < p.rgba.size(); i += 4)
    if (p.rgba[i] != 255) return false;
  return true;
}

Size pictureSize(float nativeWidth, float nativeHeight, float shownHeight, int maxTexture) {
  // The clamp below needs an upper bound no smaller than its lower one of 8.
  maxTexture = std::max(16, maxTexture);
  float shown = std::isfinite(shownHeight) ? std::clamp(shownHeight, 8.0f, float(maxTexture)) : 8.0f;
  // Steps of an eighth of the power of two below: at most 12.5 % above the shown height, so small
  // changes of scale (a wobble, a pulse) reuse the picture instead of rasterising it again.
  int need = int(std::ceil(shown));
  // A height of 100 keeps step 8 and gives 104. For 300 the step doubles to 32, as 32 * 16 is over
  // 300, and the result is 320. Below 128 the step stays 8.
  int step = 8;
  while (step * 16 <= need) step *= 2;
  int h = std::min(maxTexture, (need + step - 1) / step * step);
  float aspect = nativeHeight > 0 && nativeWidth > 0 ? nativeWidth / nativeHeight : 1.0f;
  double w = std::max(1.0, std::round(double(h) * aspect));
  // Too wide: the width is capped and the height shrinks with it to keep the shape. A 400 by 100
  // sprite shown 100 high with a limit of 256 goes from 416 by 104 to 256 by 64.
  if (w > maxTexture) {
    h = std::max(1, int(std::floor(double(h) * maxTexture / w)));
    w = maxTexture;
  }
  return {int(w), h};
}

// ---- pictures from surfaces ---------------------------------------------------------------------

namespace {

// A fresh buffer's first touch costs the system a page fault per page, more than decoding into
// it: a large one is touched by a few threads at once.
void touchPages(std::uint8_t* data, std::size_t size) {
#if LW_RASTER_THREADS
  // 4 MiB, the size of a 1024 by 1024 picture; below that one thread clears it all. The buffer is
  // overwritten with zeros either way, so this must run before any pixel is written.
  constexpr std::size_t kSplitFrom = std::size_t(4) << 20;
  if (size >= kSplitFrom) {
    constexpr int kParts = 4;
    // Rounded up to a multiple of 4096 bytes, which can leave the last part shorter; min() keeps
    // it inside the buffer.
    const std::size_t part = (size / kParts + 4095) / 4096 * 4096;
    std::vector<std::thread> helpers;
    for (int i = 1; i < kParts && std::size_t(i) * part < size; ++i)
      helpers.emplace_back([=] { std::memset(data + i * part, 0, std::min(part, size - i * part)); });
    std::memset(data, 0, std::min(part, size));
    // The helpers write through a raw pointer into the caller's buffer, so they must end before
    // this returns.
    for (auto& t : helpers) t.join();
    return;
  }
#endif
  std::memset(data, 0, size);
}

// Premultiplied, bottom-up RGBA of any surface.
std::shared_ptr<Picture> fromSurface(SDL_Surface* in) {
  // On a little-endian machine this format lies in memory as R, G, B, A. The conversion makes a
  // new surface, freed below; `in` stays the caller's.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(in, SDL_PIXELFORMAT_ABGR8888, 0);
  if (!s) return nullptr;
  auto p = std::make_shared<Picture>();
  p->width = s->w;
  p->height = s->h;
  p->rgba.resize(std::size_t(s->w) * s->h * 4);
  touchPages(p->rgba.data(), p->rgba.size());
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + std::ptrdiff_t(y) * s->pitch;
    // Turns the picture upside down: in a picture of height 4, row 0 goes to row 3.
    std::uint8_t* out = &p->rgba[std::size_t(s->h - 1 - y) * s->w * 4];
    for (int x = 0; x < s->w; ++x) {
      const std::uint8_t* px = row + x * 4;
      unsigned a = px[3];
      // Rounds down: 200 at alpha 128 gives 100. A premultiplied colour therefore never exceeds
      // its alpha.
      out[x * 4 + 0] = std::uint8_t(px[0] * a / 255);
      out[x * 4 + 1] = std::uint8_t(px[1] * a / 255);
      out[x * 4 + 2] = std::uint8_t(px[2] * a / 255);
      out[x * 4 + 3] = std::uint8_t(a);
    }
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  p->opaque = allOpaque(*p) ? 1 : 0;
  return p;
}

std::shared_ptr<Picture> rasteriseSvg(const std::string& bytes, int w, int h) {
  // SDL_image keeps a little memory of every file it finds no picture in: what has no <svg> element
  // is no picture, and is not handed to it.
  if (bytes.find("<svg") == std::string::npos) {
    SDL_SetError("no <svg> element");
    return nullptr;
  }
  // SDL reads from `bytes` itself without copying, so the text has to outlive `rw`, which is
  // closed before returning.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  if (!rw) return nullptr;
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  if (!s) return nullptr;
  // The rasteriser rounds its scaled size up, now and then a pixel past the size asked: the picture
  // is the size asked (the cache's size, the texture's), the odd edge cut or left clear.
  if (s->w != w || s->h != h) {
    SDL_Surface* fit = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (fit && s->format->format == fit->format->format) {
      // Row by row: a blit would leave SDL a record of the pair behind (a small leak per picture).
      const int cw = std::min(w, s->w) * 4, ch = std::min(h, s->h);
      // Cleared first, so that what the drawn picture does not reach stays transparent.
      std::memset(fit->pixels, 0, static_cast<std::size_t>(fit->pitch) * h);
      for (int y = 0; y < ch; ++y)
        std::memcpy(static_cast<std::uint8_t*>(fit->pixels) + static_cast<std::ptrdiff_t>(y) * fit->pitch,
                    static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch, cw);
    } else if (fit) {
      // With blending off the blit copies the alpha too, instead of mixing the pixels onto the
      // clear surface.
      SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
      SDL_BlitSurface(s, nullptr, fit, nullptr);
    }
    SDL_FreeSurface(s);
    // The first surface is gone by now in either case; `s` is null when no fitted one could be
    // made.
    s = fit;
    if (!s) return nullptr;
  }
  auto p = fromSurface(s);
  SDL_FreeSurface(s);
  return p;
}

// The whole file into `out` (a string or a byte vector), read in one go; false when it cannot be
// read or is over `limit`.
template <class Bytes>
bool readFile(const fs::path& path, Bytes& out, std::size_t limit) {
  static_assert(sizeof(*out.data()) == 1);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long n = ok ? std::ftell(f) : -1;
  // The limit is tested before the buffer grows, so an oversized file costs no memory.
  ok = n >= 0 && std::size_t(n) <= limit && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(std::size_t(n));
    // A file that got shorter since its size was taken ends in a short read and counts as failed.
    ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  }
  std::fclose(f);
  return ok;
}

}  // namespace

// ---- the disk cache -----------------------------------------------------------------------------

struct DiskCache::State {
  // Guards the fields below, which the queue's workers share. It is mutable because load and store
  // are const.
  mutable std::mutex mutex;
  fs::path dir;
  mutable std::set<std::string> warned;
  mutable std::uint64_t counter = 0;
};

namespace {

// The first setting that applies wins: switched off, a given folder, XDG_CACHE_HOME, then HOME. An
// empty path means no cache, and load, store and prune then do nothing.
fs::path directoryFromEnvironment() {
#ifdef __EMSCRIPTEN__
  // The browser's files live in memory: a cache there would only double the pictures.
  if (!std::getenv("LW_RASTER_CACHE_DIR")) return {};
#endif
  const char* off = std::getenv("LW_RASTER_CACHE");
  if (off && (std::string(off) == "0" || std::string(off) == "off")) return {};
  if (const char* d = std::getenv("LW_RASTER_CACHE_DIR"); d && *d) return fs::path(d);
  // Only an absolute XDG_CACHE_HOME counts (a relative one is to be ignored).
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x == '/') return fs::path(x) / "little-wishes" / "raster";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return fs::path(home) / ".cache" / "little-wishes" / "raster";
  return {};
}

constexpr char kMagic[8] = {'L', 'W', 'R', 'A', 'S', 'T', 'E', 'R'};
// Offsets: magic 0, version 8, width 12, height 16, zeros 20, key 24, body length 32, body
// checksum 40. The runs start at 48.
constexpr std::size_t kHeader = 48;

// Writes the lowest byte first whatever the machine's own order. The buffer must already reach
// past `at`.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
void put64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}
std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t(b[at + i]) << (8 * i);
  return v;
}
std::uint64_t get64(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t(b[at + i]) << (8 * i);
  return v;
}

}  // namespace

// The environment is read here once; later changes to it count only after reset().
DiskCache::DiskCache() : state_(std::make_shared<State>()) { state_->dir = directoryFromEnvironment(); }

DiskCache& DiskCache::instance() {
  static DiskCache c;
  return c;
}

// Returns a copy made under the lock, as another thread may be setting the folder.
fs::path DiskCache::directory() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->dir;
}

void DiskCache::setDirectory(fs::path dir) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->dir = std::move(dir);
}

void DiskCache::reset() { setDirectory(directoryFromEnvironment()); }

// The key as 16 hex digits names the file, so a lookup needs no index. Empty when there is no
// folder.
fs::path DiskCache::fileFor(std::uint64_t key) const {
  fs::path d = directory();
  if (d.empty()) return {};
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.px", static_cast<unsigned long long>(key));
  return d / name;
}

// Pixels as runs: a word with the top bit set is a run of that many copies of the next pixel; one
// without is that many literal pixels following.
std::vector<std::uint8_t> DiskCache::encode(std::uint64_t key, const Picture& p) {
  // Room for the header is kept free now and filled at the end, when the body's length and
  // checksum are known.
  std::vector<std::uint8_t> out(kHeader);
  const std::size_t n = std::size_t(p.width) * p.height;
  auto px = [&](std::size_t i) {
    std::uint32_t v;
    std::memcpy(&v, &p.rgba[i * 4], 4);
    return v;
  };
  auto word = [&](std::uint32_t v) {
    std::size_t at = out.size();
    out.resize(at + 4);
    put32(out, at, v);
  };
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && run < 0x7fffffff && px(i + run) == px(i)) ++run;
    // Four equal pixels A and then a B become 0x80000004, A, 1, B: 16 bytes instead of 20. A run
    // takes 8 bytes, no less than two literal pixels, so it starts to pay at three.
    if (run >= 3) {
      word(0x80000000u | std::uint32_t(run));
      out.insert(out.end(), p.rgba.data() + i * 4, p.rgba.data() + i * 4 + 4);
      i += run;
      continue;
    }
    // Literals until the next run of three.
    std::size_t j = i;
    while (j < n && !(j + 2 < n && px(j) == px(j + 1) && px(j) == px(j + 2)) && j - i < 0x7fffffff) ++j;
    // At least 1, because a run of three at i was handled above. decode depends on it: it refuses
    // a count of zero.
    word(std::uint32_t(j - i));
    out.insert(out.end(), p.rgba.data() + i * 4, p.rgba.data() + j * 4);
    i = j;
  }
  std::memcpy(out.data(), kMagic, 8);
  put32(out, 8, kFormatVersion);
  put32(out, 12, std::uint32_t(p.width));
  put32(out, 16, std::uint32_t(p.height));
  put32(out, 20, 0);
  put64(out, 24, key);
  put64(out, 32, out.size() - kHeader);
  put64(out, 40, hashBytes(out.data() + kHeader, out.size() - kHeader));
  return out;
}

// Checks the header, then the checksum, then each run against both the bytes left and the pixels
// left, so neither a read nor a write leaves its buffer. `why` receives the first reason for a
// refusal.
std::optional<Picture> DiskCache::decode(const std::vector<std::uint8_t>& b, std::uint64_t key, int width, int height,
                                         std::string* why) {
  auto fail = [&](const char* reason) -> std::optional<Picture> {
    if (why) *why = reason;
    return std::nullopt;
  };
  if (b.size() < kHeader || std::memcmp(b.data(), kMagic, 8) != 0) return fail("not a picture cache file");
  if (get32(b, 8) != kFormatVersion) return fail("another format version");
  if (get64(b, 24) != key) return fail("the key does not match its name");
  if (get32(b, 12) != std::uint32_t(width) || get32(b, 16) != std::uint32_t(height)) return fail("another size");
  if (get64(b, 32) != b.size() - kHeader) return fail("truncated or overlong");
  if (get64(b, 40) != hashBytes(b.data() + kHeader, b.size() - kHeader)) return fail("checksum mismatch");
  Picture p;
  p.width = width;
  p.height = height;
  const std::size_t n = std::size_t(width) * height;
  p.rgba.resize(n * 4);
  touchPages(p.rgba.data(), p.rgba.size());
  bool opaque = true;
  std::size_t i = 0, at = kHeader;
  while (at < b.size()) {
    if (b.size() - at < 4) return fail("broken run");
    std::uint32_t w = get32(b, at);
    at += 4;
    std::size_t count = w & 0x7fffffffu;
    // i never exceeds n, so the subtraction cannot wrap around. A count of zero would add no
    // pixels.
    if (count == 0 || count > n - i) return fail("runs overflow the picture");
    if (w & 0x80000000u) {
      if (b.size() - at < 4) return fail("broken run");
      std::uint32_t px;
      std::memcpy(&px, &b[at], 4);
      // The alpha of the repeated pixel is its fourth byte; one look covers the whole run.
      opaque = opaque && b[at + 3] == 255;
      std::uint8_t* out = &p.rgba[i * 4];
      for (std::size_t k = 0; k < count; ++k, out += 4) std::memcpy(out, &px, 4);
      at += 4;
    } else {
      // Dividing the bytes left avoids multiplying a count that came from the file.
      if ((b.size() - at) / 4 < count) return fail("broken run");
      std::memcpy(&p.rgba[i * 4], &b[at], count * 4);
      for (std::size_t k = 0; opaque && k < count; ++k) opaque = b[at + k * 4 + 3] == 255;
      at += count * 4;
    }
    i += count;
  }
  // The pixels not reached would still be the zeros from touchPages.
  if (i != n) return fail("fewer pixels than the picture has");
  p.opaque = opaque ? 1 : 0;
  return p;
}

std::optional<Picture> DiskCache::load(std::uint64_t key, int width, int height, std::string* warning) const {
  fs::path f = fileFor(key);
  if (f.empty() || width <= 0 || height <= 0) return std::nullopt;
  std::error_code ec;
  // An absent file is an ordinary miss and gives no warning.
  if (!fs::is_regular_file(f, ec)) return std::nullopt;
  // Never more than a raw picture and its worst-case run words.
  std::size_t limit = kHeader + std::size_t(width) * height * 8 + 8;
  std::vector<std::uint8_t> bytes;
  std::string why;
  std::optional<Picture> p;
  if (!readFile(f, bytes, limit)) why = "unreadable or too large";
  else p = decode(bytes, key, width, height, &why);
  if (p) {
    std::error_code touch;
    // prune deletes by modification time, so this keeps pictures in use from going first. A
    // failure here is ignored.
    fs::last_write_time(f, fs::file_time_type::clock::now(), touch);  // recently used
  }
  if (!p && warning) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Each file is reported once; after that `warning` stays empty although the load fails again.
    if (state_->warned.insert(f.string()).second)
      *warning = "picture cache: ignoring " + f.string() + " (" + why + "); it is made again";
  }
  return p;
}

// Writes under a temporary name and renames, so a reader finds a whole file or none. A false with
// `error` left empty means there was nothing to do: no folder, a flat picture or a buffer of the
// wrong size.
bool DiskCache::store(std::uint64_t key, const Picture& p, std::string* error) const {
  fs::path f = fileFor(key);
  if (f.empty() || p.flat || p.rgba.size() != std::size_t(p.width) * p.height * 4) return false;
  std::error_code ec;
  fs::create_directories(f.parent_path(), ec);
  std::uint64_t n;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    n = ++state_->counter;
  }
  fs::path tmp = f;
  // The process id and the counter keep two processes, or two workers making the same picture,
  // from writing to one temporary file.
  tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(n);
  auto bytes = encode(key, p);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closed before the test, because the last bytes may be written, and fail, only here.
    out.close();
    if (!out) {
      fs::remove(tmp, ec);
      if (error) *error = "cannot write " + tmp.string();
      return false;
    }
  }
  // Both names are in the same folder, so the rename stays on one file system and replaces an
  // older file in one step.
  fs::rename(tmp, f, ec);
  if (ec) {
    fs::remove(tmp, ec);
    if (error) *error = "cannot rename into " + f.string();
    return false;
  }
  return true;
}

// Returns the bytes of pictures left. Entries that vanish or cannot be read along the way are
// skipped, as another process may be using the same folder.
std::uintmax_t DiskCache::prune(std::uintmax_t maxBytes) const {
  fs::path d = directory();
  if (d.empty()) return 0;
  struct Entry { fs::path path; fs::file_time_type time; std::uintmax_t size; };
  std::vector<Entry> pictures;
  std::uintmax_t total = 0;
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (auto it = fs::directory_iterator(d, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code e;
    if (!it->is_regular_file(e)) continue;
    const std::string name = it->path().filename().string();
    auto time = it->last_write_time(e);
    if (e) continue;
    if (name.find(".tmp") != std::string::npos) {
      // Another run may be writing it right now: only old ones are left over.
      if (now - time > std::chrono::minutes(10)) fs::remove(it->path(), e);
      continue;
    }
    if (!name.ends_with(".px")) continue;  // not ours
    auto size = it->file_size(e);
    if (e) continue;
    pictures.push_back({it->path(), time, size});
    total += size;
  }
  if (total <= maxBytes) return total;
  std::sort(pictures.begin(), pictures.end(), [](const Entry& a, const Entry& b) { return a.time < b.time; });
  for (const Entry& p : pictures) {
    // Goes down to three quarters of the limit, not just below it, so the next few pictures do not
    // call for deleting again: a limit of 400 MB leaves at most 300 if the files can be removed.
    if (total <= maxBytes / 4 * 3) break;
    std::error_code e;
    if (fs::remove(p.path, e)) total -= p.size;
  }
  return total;
}

// ---- making one picture -------------------------------------------------------------------------

namespace {
// What the uploading thread would otherwise find out itself, found on the thread that made it.
void lookOver(Picture& p) {
  // A flat picture is only a colour and has no pixels to look at.
  if (p.flat) return;
  // Negative means not yet known; fromSurface and decode have already set it for the pictures they
  // make.
  if (p.opaque < 0) p.opaque = allOpaque(p) ? 1 : 0;
  if (p.opaque == 0) contentBox(p.rgba.data(), p.width, p.height, std::size_t(p.width) * 4, p.content);
}

// Tries the cheapest way first: a flat colour, then the disk cache, then full rasterising. Files
// that are not SVG are decoded at their own size and bypass the cache. On failure the picture is
// null and `error` says why.
Result makeUnlooked(const Job& job) {
  Result r;
  r.job = job;
  std::string bytes;
  // Files over 64 MiB are refused.
  if (!readFile(job.file, bytes, std::size_t(64) << 20)) {
    r.error = job.file + " cannot be read";
    return r;
  }
  if (!job.svg) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
    // The 1 lets SDL_image close `rw`, also when decoding fails.
    SDL_Surface* s = rw ? IMG_Load_RW(rw, 1) : nullptr;
    if (s) {
      r.picture = fromSurface(s);
      SDL_FreeSurface(s);
    }
    if (!r.picture) r.error = job.file + " cannot be decoded: " + IMG_GetError();
    return r;
  }
  if (looksFlat(bytes)) {
    // A few pixels say which colour it is (as the rasteriser draws it); the border pixels may be
    // partly covered when the shape does not fit the small picture exactly, so only the inside counts.
    Size small = pictureSize(float(job.width), float(job.height), 8, 64);
    if (auto p = rasteriseSvg(bytes, small.width, small.height)) {
      Picture inner;
      // Drops one pixel on each side: a job of 200 by 100 is drawn at 16 by 8 and leaves 14 by 6.
      // A picture one or two pixels wide keeps one column, and min() below holds the index inside
      // it.
      inner.width = std::max(1, p->width - 2);
      inner.height = std::max(1, p->height - 2);
      inner.rgba.resize(std::size_t(inner.width) * inner.height * 4);
      for (int y = 0; y < inner.height; ++y)
        for (int x = 0; x < inner.width; ++x)
          std::memcpy(&inner.rgba[(std::size_t(y) * inner.width + x) * 4],
                      &p->rgba[(std::size_t(std::min(y + 1, p->height - 1)) * p->width + std::min(x + 1, p->width - 1)) * 4], 4);
      // When the inside is not of one colour after all, the file goes on to the cache and the
      // rasteriser like any other.
      if (auto c = uniformColor(inner)) {
        r.picture = std::make_shared<Picture>();
        r.picture->flat = true;
        r.picture->color = *c;
        // Carries the size asked for, although no pixels are stored.
        r.picture->width = job.width;
        r.picture->height = job.height;
        return r;
      }
    }
  }
  DiskCache& cache = DiskCache::instance();
  std::uint64_t key = pictureKey(bytes, job.width, job.height);
  if (cache.enabled()) {
    std::string warning;
    if (auto p = cache.load(key, job.width, job.height, &warning)) {
      r.picture = std::make_shared<Picture>(std::move(*p));
      r.fromDiskCache = true;
      return r;
    }
    if (!warning.empty()) r.warnings.push_back(warning);
  }
  r.picture = rasteriseSvg(bytes, job.width, job.height);
  if (!r.picture) {
    r.error = job.file + " cannot be drawn: " + IMG_GetError();
    return r;
  }
  if (cache.enabled()) {
    std::string error;
    // Failing to store costs only a warning; the job still returns its picture.
    if (!cache.store(key, *r.picture, &error) && !error.empty()) r.warnings.push_back("picture cache: " + error);
  }
  return r;
}

}  // namespace

// Runs on a worker, or on the caller's thread through runPending. Apart from the DiskCache, which
// has its own lock, it works on its own job and result.
Result make(const Job& job) {
  Result r = makeUnlooked(job);
  if (r.picture) lookOver(*r.picture);
  return r;
}

// ---- the queue ----------------------------------------------------------------------------------

struct Queue::Impl {
  mutable std::mutex mutex;
  std::condition_variable wake;      // workers wait for jobs
  std::condition_variable finished;  // finishAll waits for idle workers
  // Jobs that are not background come before all background ones; submit and promote keep it so.
  std::deque<Job> jobs;
  std::vector<Result> done;
  // Jobs being made by workers at this moment, no longer in `jobs` and not yet in `done`.
  std::size_t busy = 0;
  // Counts from submit until takeDone hands the result out, so finished results still waiting are
  // included.
  std::size_t inFlight = 0;
  bool stopping = false;
  bool pruned = false;  // the disk cache is kept in size once a run, on a worker
#if LW_RASTER_THREADS
  std::vector<std::thread> workers;
#endif
};

Queue::Queue(int threads) : impl_(std::make_unique<Impl>()) {
#if LW_RASTER_THREADS
  // A negative count means half the hardware threads, between 1 and 4: 8 give 4, and an unknown
  // count, reported as 0, gives 1. Zero starts no workers.
  if (threads < 0) {
    unsigned hw = std::thread::hardware_concurrency();
    threads = int(std::clamp(hw / 2, 1u, 4u));
  }
  for (int i = 0; i < threads; ++i)
    impl_->workers.emplace_back([this] {
      // SDL keeps its error text per thread; a thread it did not start must let go of it itself.
      struct ThreadLocalsFreed {
        ~ThreadLocalsFreed() { SDL_TLSCleanup(); }
      } freed;
      Impl& im = *impl_;
      std::unique_lock<std::mutex> lock(im.mutex);
      for (;;) {
        // The condition is tested before sleeping and after each wake-up, so a notification sent
        // while all workers were busy is not lost.
        im.wake.wait(lock, [&] { return im.stopping || !im.jobs.empty(); });
        if (im.stopping) return;
        Job job = std::move(im.jobs.front());
        im.jobs.pop_front();
        ++im.busy;
        // Taken and set under the lock, so exactly one worker prunes, before its first job.
        bool prune = !im.pruned;
        im.pruned = true;
        // The slow work runs unlocked; otherwise submit would wait for it and the workers would
        // take turns.
        lock.unlock();
        if (prune) DiskCache::instance().prune();
        Result r = make(job);
        lock.lock();
        // The result is added and `busy` lowered under one lock, so finishAll cannot see an idle
        // queue whose last result is still missing.
        im.done.push_back(std::move(r));
        --im.busy;
        im.finished.notify_all();
        if (onDone) {
          // onDone runs on this worker without the lock, so it may call the queue's own methods
          // without a deadlock.
          lock.unlock();
          onDone();
          lock.lock();
        }
      }
    });
#else
  (void)threads;
#endif
}

// Waiting jobs are dropped, while those already being made are finished first. The joins must come
// before impl_ goes, because the workers use it to their end.
Queue::~Queue() {
#if LW_RASTER_THREADS
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->jobs.clear();
  }
  impl_->wake.notify_all();
  for (auto& t : impl_->workers) t.join();
#endif
}

bool Queue::threaded() const {
#if LW_RASTER_THREADS
  return !impl_->workers.empty();
#else
  return false;
#endif
}

void Queue::submit(Job job) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    auto& jobs = impl_->jobs;
    // A background job goes to the end, any other just before the first background one. With [a,
    // B] waiting, where B is background, a new c gives [a, c, B]; jobs of one kind keep their
    // order.
    auto at = job.background ? jobs.end()
                             : std::find_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.background; });
    jobs.insert(at, std::move(job));
    ++impl_->inFlight;
  }
  impl_->wake.notify_one();
}

// Moves the first waiting background job for this file behind the last foreground one. A job
// already being made, or done, is not in the list, and nothing happens.
void Queue::promote(const std::string& file) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto& jobs = impl_->jobs;
  auto firstBackground = std::find_if(jobs.begin(), jobs.end(), [](const Job& j) { return j.background; });
  for (auto it = firstBackground; it != jobs.end(); ++it)
    if (it->file == file) {
      Job j = std::move(*it);
      j.background = false;
      jobs.erase(it);
      // Erasing from a deque invalidates its iterators, so the place is looked up again.
      firstBackground = std::find_if(jobs.begin(), jobs.end(), [](const Job& k) { return k.background; });
      jobs.insert(firstBackground, std::move(j));
      return;
    }
}

void Queue::waitForDone() {
  if (!threaded()) {
    // A budget of 0 still runs one job, so there is a result if anything was waiting.
    runPending(0);
    return;
  }
  std::unique_lock<std::mutex> lock(impl_->mutex);
  // Also returns when nothing is waiting or being made, as no result would ever come.
  impl_->finished.wait(lock, [&] { return !impl_->done.empty() || (impl_->jobs.empty() && impl_->busy == 0); });
}

// Hands over what is finished, in the order it was finished, which with several workers may differ
// from the order of submission.
std::vector<Result> Queue::takeDone() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  std::vector<Result> out;
  out.swap(impl_->done);
  impl_->inFlight -= out.size();
  return out;
}

// Makes jobs on the calling thread until the budget is spent. Time is checked after each job, so
// at least one runs if any waits, and a long one can overrun. With workers it does nothing.
void Queue::runPending(double budgetMs) {
  if (threaded()) return;
  Uint64 start = SDL_GetPerformanceCounter();
  double freq = double(SDL_GetPerformanceFrequency());
  for (;;) {
    Job job;
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      if (impl_->jobs.empty()) return;
      job = std::move(impl_->jobs.front());
      impl_->jobs.pop_front();
    }
    Result r = make(job);
    {
      std::lock_guard<std::mutex> lock(impl_->mutex);
      impl_->done.push_back(std::move(r));
    }
    if (double(SDL_GetPerformanceCounter() - start) * 1000.0 / freq >= budgetMs) return;
  }
}

std::vector<Result> Queue::finishAll() {
  // Without workers this budget drains the whole list here, and the wait below returns at once.
  if (!threaded()) runPending(1e30);
  {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->finished.wait(lock, [&] { return impl_->jobs.empty() && impl_->busy == 0; });
  }
  return takeDone();
}

std::size_t Queue::inFlight() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->inFlight;
}

}  // namespace engine::raster
