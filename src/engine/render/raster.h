// Sprite pictures made ready for the GPU: rasterising SVG (or decoding PNG) into premultiplied RGBA,
// spotting flat-colour pieces, a cache of rasterised pictures on disk, and a queue that does this
// work on worker threads while the main thread keeps drawing.
//
// Everything here is free of GL and safe to call from any thread; uploading is the renderer's job.
//
// Flat-colour pieces. An SVG whose only shape is one rectangle filling its whole view box with one
// plain fill (no stroke, transform, gradient, pattern or filter) is a flat piece. It is confirmed
// by rasterising a few pixels and finding them all the same colour; the renderer then draws it as
// a quad of that colour without a texture of its own.
//
// Disk cache. Rasterised SVG pictures are kept in `$XDG_CACHE_HOME/little-wishes/raster/` (else
// `~/.cache/little-wishes/raster/`), one file per picture named by a hash of the file's bytes, the
// picture size and the format version. Files are written to a temporary name and renamed, and are
// checked when read (magic, version, key, size, length, checksum); one that fails is ignored with one
// warning and written again. `LW_RASTER_CACHE=0` turns the cache off; `LW_RASTER_CACHE_DIR=DIR`
// puts it elsewhere; code may do either through `DiskCache::setDirectory`. The folder is kept under
// 128 MiB, the pictures least recently used going first. In the browser it is off
// unless LW_RASTER_CACHE_DIR names a folder (its files would live in memory).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/colored.h"

namespace engine::raster {

constexpr std::uint32_t kFormatVersion = 1;

// Pixel buffers whose resize leaves the new bytes as they are: whoever makes a picture writes every
// pixel, and a background of ten megabytes is not cleared first for nothing.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  UnclearedAllocator() = default;
  template <class U>
  UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
};
using Pixels = std::vector<std::uint8_t, UnclearedAllocator<std::uint8_t>>;

// A picture ready to upload: premultiplied RGBA8, rows bottom to top (GL's order), tightly packed.
// A flat piece has no pixels: `flat` is set and `color` is its (straight, not premultiplied) colour.
struct Picture {
  int width = 0, height = 0;
  Pixels rgba;
  bool flat = false;
  Color color;
  // 1 when every pixel is at full alpha, 0 when one is not, -1 when not looked at (found out on
  // the worker that made the picture, so that the uploading thread need not scan it).
  signed char opaque = -1;
  // Where a picture that is not opaque is not fully transparent (see contentBox); x1 = -2 when
  // not looked at.
  int content[4] = {0, 0, -2, -2};
};
// The box {x0, y0, x1, y1} (pixels, x1 and y1 included) where `rgba` (w × h, rows `pitch` bytes
// apart) is not fully transparent; {0, 0, -1, -1} when it is clear all over.
void contentBox(const std::uint8_t* rgba, int w, int h, std::size_t pitch, int box[4]);
// Whether every pixel of the picture is at full alpha.
bool allOpaque(const Picture& p);

// 64-bit hash of bytes (not cryptographic; for cache keys and checksums).
std::uint64_t hashBytes(const void* data, std::size_t size, std::uint64_t seed = 0);
// The cache key of an SVG's bytes rasterised at width x height.
std::uint64_t pictureKey(std::string_view fileBytes, int width, int height);

// Whether the SVG text is one full-view-box rectangle with a plain fill (see above). Cheap; a yes
// still needs the pixels to agree (`uniformColor`).
bool looksFlat(std::string_view svgText);
// The colour when every pixel of the premultiplied picture is the same (straight colour returned).
std::optional<Color> uniformColor(const Picture& p);

// The size to rasterise an SVG of `nativeSize` (units) shown `shownHeight` pixels tall: the height
// rounded up in small steps (at most an eighth above), the width from the shape, both within
// `maxTexture` pixels (the shape kept).
struct Size { int width = 0, height = 0; };
Size pictureSize(float nativeWidth, float nativeHeight, float shownHeight, int maxTexture);

// The picture cache on disk. Thread-safe.
class DiskCache {
 public:
  static DiskCache& instance();
  // The folder in use; empty when the cache is off (no folder could be named, or turned off).
  std::filesystem::path directory() const;
  // Points the cache at `dir` (created when first written); an empty path turns it off.
  void setDirectory(std::filesystem::path dir);
  // Back to what the environment says.
  void reset();
  bool enabled() const { return !directory().empty(); }

  // The picture stored under `key`, when an intact file of that size is there. A damaged, truncated or
  // foreign file gives nullopt and, once per file, `warning` (then the caller rasterises and stores).
  std::optional<Picture> load(std::uint64_t key, int width, int height, std::string* warning = nullptr) const;
  // Stores atomically (temporary file, rename). False (with the reason) when it cannot.
  bool store(std::uint64_t key, const Picture& p, std::string* error = nullptr) const;
  std::filesystem::path fileFor(std::uint64_t key) const;
  // Keeps the folder under `maxBytes`: the pictures least recently used go first, and temporary
  // files an interrupted write left behind. Returns the bytes kept. The queue does it once a run.
  static constexpr std::uintmax_t kDefaultMaxBytes = std::uintmax_t{128} << 20;
  std::uintmax_t prune(std::uintmax_t maxBytes = kDefaultMaxBytes) const;

  // The file format, exposed for tests and tools: header then run-length-coded pixels.
  static std::vector<std::uint8_t> encode(std::uint64_t key, const Picture& p);
  static std::optional<Picture> decode(const std::vector<std::uint8_t>& bytes, std::uint64_t key, int width, int height,
                                       std::string* why = nullptr);

 private:
  DiskCache();
  struct State;
  std::shared_ptr<State> state_;
};

// One picture to make: `file` rasterised at width x height (SVG) or decoded (PNG).
struct Job {
  std::string file;
  bool svg = true;
  int width = 0, height = 0;
  int bucket = 0;  // the caller's key for the result (the height bucket; 0 for PNG)
  // Not wanted for the picture on screen (a sprite out of view): made after every other job.
  bool background = false;
};
struct Result {
  Job job;
  std::shared_ptr<Picture> picture;  // null on failure
  std::string error;                  // why it failed (the file named)
  std::vector<std::string> warnings;  // for the main thread to log (damaged cache files)
  bool fromDiskCache = false;
};

// Makes a picture now, on the calling thread: flat check, disk cache, rasterise, store.
Result make(const Job& job);

// Worker threads that run `make`. Results are collected on the thread that asks for them. Where the
// platform has no threads (or threads = 0) the work runs in `runPending` on the caller's thread.
class Queue {
 public:
  explicit Queue(int threads = -1);  // -1: a few, from the number of cores
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  // Jobs for the screen go before every background job still waiting, in the order submitted.
  void submit(Job job);
  // The waiting background jobs for `file` become jobs for the screen (moved up accordingly).
  void promote(const std::string& file);
  // Blocks until a result is there to take or nothing is in flight; without workers, runs one job.
  void waitForDone();
  // The finished results so far (may be empty).
  std::vector<Result> takeDone();
  // Waits for every submitted job and returns every result not yet taken.
  std::vector<Result> finishAll();
  // Without workers: runs queued jobs on this thread until `budgetMs` is spent (at least one).
  void runPending(double budgetMs);
  std::size_t inFlight() const;  // submitted and not yet taken
  bool threaded() const;
  // Called on a worker after each finished job (e.g. to wake a sleeping event loop).
  std::function<void()> onDone;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::raster
