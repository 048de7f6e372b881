// Sprite pictures without GL: sizes, flat pieces, the disk cache and the worker queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/render/raster.h"

using namespace engine;
using namespace engine::raster;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
  fs::path path;
  TempFolder() {
    static int n = 0;
    path = fs::temp_directory_path() / ("lw_raster_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return path / name;
  }
};

// The process-wide cache pointed at a folder of its own for one test, then back.
struct CacheIn {
  TempFolder folder;
  CacheIn() { DiskCache::instance().setDirectory(folder.path / "raster"); }
  CacheIn(const CacheIn&) = delete;
  fs::path before = DiskCache::instance().directory();
  ~CacheIn() { DiskCache::instance().setDirectory(before); }
};

// Run by hand or by ctest, these tests never write into the user's own cache.
struct PrivateCache : ::testing::Environment {
  TempFolder folder;
  void SetUp() override { DiskCache::instance().setDirectory(folder.path / "raster"); }
};
[[maybe_unused]] ::testing::Environment* const kPrivateCache = ::testing::AddGlobalTestEnvironment(new PrivateCache);

const char* kArt =
    "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100' viewBox='0 0 200 100'>"
    "<rect width='100' height='100' fill='#ff0000'/><circle cx='150' cy='50' r='40' fill='#0000ff'/></svg>";

std::string svg(const std::string& root, const std::string& body) {
  return "<svg xmlns='http://www.w3.org/2000/svg' " + root + ">" + body + "</svg>";
}

Picture gradientPicture(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Long runs on the left, every pixel different on the right.
      std::uint8_t v = x < w / 2 ? 40 : std::uint8_t(x * 7 + y);
      p.rgba.insert(p.rgba.end(), {v, std::uint8_t(y), 200, 255});
    }
  return p;
}

}  // namespace

TEST(PictureSize, ShownHeightInSmallStepsWidthFromTheShapeWithinTheTextureLimit) {
  struct Case { float w, h, shown; int maxTex; };
  for (Case c : {Case{100, 100, 100, 4096}, Case{400, 40, 37, 4096}, Case{4096, 975, 720, 4096}, Case{300, 170, 333, 4096},
                 Case{100, 100, 1500, 4096}, Case{10000, 100, 500, 2048}, Case{100, 5000, 9000, 1024}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " shown " << c.shown << " max " << c.maxTex);
    Size s = pictureSize(c.w, c.h, c.shown, c.maxTex);
    EXPECT_LE(s.width, c.maxTex);
    EXPECT_LE(s.height, c.maxTex);
    EXPECT_GE(s.width, 1);
    float aspect = c.w / c.h;
    EXPECT_NEAR(float(s.width) / float(s.height), aspect, aspect * (1.0f / float(s.height) + 1.0f / float(s.width)));
    if (s.width < c.maxTex && c.shown <= float(c.maxTex)) {
      EXPECT_GE(float(s.height), c.shown);             // never drawn blurred by its own picture
      EXPECT_LE(float(s.height), c.shown * 1.125f + 8);  // nor much larger than shown
    }
  }
  // Not powers of two; nearby sizes share a picture, far ones do not.
  EXPECT_EQ(pictureSize(300, 170, 333, 4096).height, 352);
  EXPECT_EQ(pictureSize(300, 170, 340, 4096).height, 352);
  EXPECT_NE(pictureSize(300, 170, 400, 4096).height, 352);
  // Nonsense sizes give a small picture, not a failure.
  EXPECT_GE(pictureSize(100, 100, std::nanf(""), 4096).height, 1);
  EXPECT_GE(pictureSize(100, 100, -5, 4096).height, 1);
}

TEST(FlatPieces, OnlyOnePlainRectangleOverTheWholeViewBox) {
  const std::string box = "width='16' height='16' viewBox='0 0 16 16'";
  struct Case { std::string text; bool flat; };
  const Case cases[] = {
      {svg(box, "<rect x='0' y='0' width='16' height='16' fill='#ffffff'/>"), true},
      {"<?xml version='1.0'?>\n" + svg(box, "\n<rect width='16' height='16' fill='#2a1c28' fill-opacity='0.55'/>\n"), true},
      {svg("width='40' height='10'", "<rect width='40' height='10' fill='#abc'></rect>"), true},
      {svg(box, "<rect x='-2' y='-2' width='20' height='20' fill='#000'/>"), true},  // larger: cut to the box
      {svg(box, "<rect x='1' y='0' width='16' height='16' fill='#fff'/>"), false},     // a strip stays empty
      {svg(box, "<rect width='15' height='16' fill='#fff'/>"), false},
      {svg(box, "<rect width='16' height='16' fill='#fff' stroke='#000'/>"), false},
      {svg(box, "<rect width='16' height='16' rx='3' fill='#fff'/>"), false},
      {svg(box, "<rect width='16' height='16' fill='url(#g)'/>"), false},
      {svg(box, "<rect width='16' height='16' fill='#fff' transform='rotate(10)'/>"), false},
      {svg(box, "<rect width='16' height='16' fill='#fff' opacity='0.5'/>"), false},
      {svg(box, "<rect width='16' height='16'/>"), false},  // no fill named
      {svg(box, "<rect width='16' height='16' fill='#fff'/><circle r='2' fill='#000'/>"), false},
      {svg(box + " opacity='0.5'", "<rect width='16' height='16' fill='#fff'/>"), false},
      {svg(box, "<!-- a --><rect width='16' height='16' fill='#fff'/>"), false},
      {svg(box, "<rect width='100%' height='100%' fill='#fff'/>"), false},
      {svg(box, "<rect width='16' height='16' fill='#fff' fill='#000'/>"), false},
      {"<svg", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksFlat(c.text), c.flat) << c.text;
}

TEST(FlatPieces, AFlatFileBecomesItsColourAndArtStaysAPicture) {
  TempFolder f;
  auto flat = f.write("dim.svg", svg("width='16' height='16' viewBox='0 0 16 16'",
                                     "<rect width='16' height='16' fill='#204080' fill-opacity='0.5'/>"));
  Result r = make({flat.string(), true, 320, 320, 320});
  ASSERT_TRUE(r.picture) << r.error;
  EXPECT_TRUE(r.picture->flat);
  EXPECT_TRUE(r.picture->rgba.empty());
  EXPECT_NEAR(r.picture->color.r, 0x20 / 255.0f, 0.02f);
  EXPECT_NEAR(r.picture->color.g, 0x40 / 255.0f, 0.02f);
  EXPECT_NEAR(r.picture->color.b, 0x80 / 255.0f, 0.02f);
  EXPECT_NEAR(r.picture->color.a, 0.5f, 0.02f);

  auto art = f.write("art.svg", kArt);
  Result a = make({art.string(), true, 301, 150, 150});
  ASSERT_TRUE(a.picture) << a.error;
  EXPECT_FALSE(a.picture->flat);
  EXPECT_EQ(a.picture->width, 301);  // the size asked, not a power of two
  EXPECT_EQ(a.picture->height, 150);
  EXPECT_FALSE(uniformColor(*a.picture));
  // Rows bottom to top, premultiplied: the red square is on the left, the circle's blue on the right.
  auto px = [&](int x, int y) { return &a.picture->rgba[(std::size_t(y) * a.picture->width + x) * 4]; };
  EXPECT_EQ(px(20, 10)[0], 255);
  EXPECT_EQ(px(225, 75)[2], 255);
  EXPECT_EQ(px(296, 3)[3], 0);  // outside the circle: clear
}

TEST(DiskCacheFile, RoundTripKeepsEveryPixel) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{301, 150}}) {
    Picture p = gradientPicture(w, h);
    auto bytes = DiskCache::encode(42, p);
    std::string why;
    auto back = DiskCache::decode(bytes, 42, w, h, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->rgba, p.rgba);
    EXPECT_EQ(back->opaque, 1);  // found out while reading: the uploading thread need not look
    // One clear pixel, in a run or among literals, and the picture is not opaque.
    for (std::size_t at : {std::size_t(0), p.rgba.size() - 4}) {
      Picture q = p;
      q.rgba[at + 3] = 0;
      auto b = DiskCache::decode(DiskCache::encode(42, q), 42, w, h, &why);
      ASSERT_TRUE(b) << why;
      EXPECT_EQ(b->rgba, q.rgba);
      EXPECT_EQ(b->opaque, 0);
    }
  }
  // Runs make flat art small.
  Picture flatish = gradientPicture(400, 400);
  std::fill(flatish.rgba.begin(), flatish.rgba.end(), 9);
  EXPECT_LT(DiskCache::encode(1, flatish).size(), 200u);

  CacheIn cache;
  Picture p = gradientPicture(64, 32);
  ASSERT_TRUE(DiskCache::instance().store(7, p));
  EXPECT_TRUE(fs::exists(DiskCache::instance().fileFor(7)));
  auto back = DiskCache::instance().load(7, 64, 32);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rgba, p.rgba);
  EXPECT_FALSE(DiskCache::instance().load(8, 64, 32));  // nothing stored under another key
  // No temporary file is left beside it.
  int files = 0;
  for (auto& e : fs::directory_iterator(DiskCache::instance().directory())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(DiskCacheFile, KeyFollowsTheFileBytesAndTheSize) {
  std::string a = kArt, b = kArt;
  b[b.size() - 10] ^= 1;  // one bit of one byte
  std::uint64_t k = pictureKey(a, 100, 50);
  EXPECT_EQ(k, pictureKey(std::string(kArt), 100, 50));
  EXPECT_NE(k, pictureKey(b, 100, 50));
  EXPECT_NE(k, pictureKey(a, 101, 50));
  EXPECT_NE(k, pictureKey(a, 100, 51));
  EXPECT_NE(k, pictureKey(a, 50, 100));
}

// A file that is damaged, cut short, of another picture or not ours at all is ignored (one warning
// per file) and the picture is made again and written over it.
TEST(DiskCacheFile, DamagedFilesAreIgnoredOnceWarnedAndRewritten) {
  CacheIn cache;
  TempFolder f;
  auto art = f.write("art.svg", kArt);
  Job job{art.string(), true, 120, 60, 60};
  Result first = make(job);
  ASSERT_TRUE(first.picture) << first.error;
  EXPECT_FALSE(first.fromDiskCache);
  EXPECT_TRUE(first.warnings.empty());
  Result again = make(job);
  EXPECT_TRUE(again.fromDiskCache);
  EXPECT_EQ(again.picture->rgba, first.picture->rgba);
  EXPECT_EQ(first.picture->opaque, 0);  // the art has clear corners
  EXPECT_EQ(again.picture->opaque, 0);
  // Where it is not clear is found on the worker too, the same from the cache as drawn.
  int box[4];
  contentBox(first.picture->rgba.data(), 120, 60, 120 * 4, box);
  EXPECT_EQ(std::vector<int>(first.picture->content, first.picture->content + 4), std::vector<int>(box, box + 4));
  EXPECT_EQ(std::vector<int>(again.picture->content, again.picture->content + 4), std::vector<int>(box, box + 4));
  EXPECT_GE(box[2], box[0]);

  std::string bytes;
  auto file = DiskCache::instance().fileFor(pictureKey(kArt, 120, 60));
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(bytes.size(), 60u);
  std::string other;
  {
    Picture p = gradientPicture(120, 60);
    auto o = DiskCache::encode(pictureKey("other", 120, 60), p);
    other.assign(o.begin(), o.end());
  }
  std::string flipped = bytes;
  flipped[bytes.size() - 3] ^= 0x5a;
  std::string badMagic = bytes;
  badMagic[0] = 'X';
  const std::pair<const char*, std::string> damage[] = {
      {"truncated", bytes.substr(0, bytes.size() - 5)},
      {"header only", bytes.substr(0, 48)},
      {"shorter than a header", bytes.substr(0, 10)},
      {"a flipped byte", flipped},
      {"another magic", badMagic},
      {"another picture's file", other},
      {"empty", ""},
      {"text", "hello, cache"},
  };
  bool firstTime = true;
  for (auto& [what, content] : damage) {
    SCOPED_TRACE(what);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    std::string warning;
    EXPECT_FALSE(DiskCache::instance().load(pictureKey(kArt, 120, 60), 120, 60, &warning));
    // One warning for the file, the first time; not one a read.
    EXPECT_EQ(warning.empty(), !firstTime) << warning;
    if (firstTime) {
      EXPECT_NE(warning.find(file.string()), std::string::npos);
    }
    firstTime = false;
    Result r = make(job);
    ASSERT_TRUE(r.picture);
    EXPECT_FALSE(r.fromDiskCache);
    EXPECT_EQ(r.picture->rgba, first.picture->rgba);
    Result fixed = make(job);
    EXPECT_TRUE(fixed.fromDiskCache);  // written again
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "again";
  EXPECT_TRUE(make(job).warnings.empty());
}

TEST(DiskCacheFile, EnvironmentNamesTheFolderOrTurnsItOff) {
  CacheIn keep;  // the folder in use comes back afterwards
  struct Env {
    std::string name;
    std::string old;
    bool had;
    Env(std::string n, const char* v) : name(std::move(n)) {
      const char* o = std::getenv(name.c_str());
      had = o != nullptr;
      if (o) old = o;
      if (v) setenv(name.c_str(), v, 1);
      else unsetenv(name.c_str());
    }
    ~Env() {
      if (had) setenv(name.c_str(), old.c_str(), 1);
      else unsetenv(name.c_str());
    }
  };
  {
    Env a("LW_RASTER_CACHE_DIR", nullptr), b("XDG_CACHE_HOME", "/x/cache"), c("LW_RASTER_CACHE", nullptr);
    DiskCache::instance().reset();
    EXPECT_EQ(DiskCache::instance().directory(), fs::path("/x/cache/little-wishes/raster"));
  }
  {
    Env a("LW_RASTER_CACHE_DIR", nullptr), b("XDG_CACHE_HOME", "relative/ignored"), h("HOME", "/home/me"),
        c("LW_RASTER_CACHE", nullptr);
    DiskCache::instance().reset();
    EXPECT_EQ(DiskCache::instance().directory(), fs::path("/home/me/.cache/little-wishes/raster"));
  }
  {
    Env a("LW_RASTER_CACHE_DIR", "/tmp/somewhere"), c("LW_RASTER_CACHE", "0");
    DiskCache::instance().reset();
    EXPECT_FALSE(DiskCache::instance().enabled());
    EXPECT_FALSE(DiskCache::instance().store(1, gradientPicture(2, 2)));
  }
}

TEST(PictureQueue, WorkersAndTheCallersThreadGiveTheSameResults) {
  CacheIn cache;
  TempFolder f;
  auto art = f.write("art.svg", kArt);
  auto bad = f.write("bad.svg", "not an svg");
  for (int threads : {0, 3}) {
    SCOPED_TRACE(threads);
    Queue q(threads);
    EXPECT_EQ(q.threaded(), threads > 0);
    for (int h : {40, 80, 120}) q.submit({art.string(), true, 2 * h, h, h});
    q.submit({bad.string(), true, 10, 10, 10});
    q.submit({(f.path / "missing.svg").string(), true, 10, 10, 10});
    EXPECT_EQ(q.inFlight(), 5u);
    auto results = q.finishAll();
    EXPECT_EQ(q.inFlight(), 0u);
    ASSERT_EQ(results.size(), 5u);
    int good = 0;
    for (auto& r : results) {
      if (r.picture) {
        ++good;
        EXPECT_EQ(r.picture->height, r.job.height);
      } else {
        EXPECT_NE(r.error.find(r.job.file), std::string::npos) << r.error;  // names the file
      }
    }
    EXPECT_EQ(good, 3);
  }
  // Without workers, queued jobs run a budget at a time, at least one a call.
  Queue q(0);
  q.submit({art.string(), true, 100, 50, 50});
  q.submit({art.string(), true, 200, 100, 100});
  q.runPending(0);
  EXPECT_EQ(q.takeDone().size(), 1u);
  EXPECT_EQ(q.inFlight(), 1u);
}

// Jobs for the screen run before those for sprites out of view, and one of those wanted on the
// screen after all moves up.
TEST(PictureQueue, JobsForTheScreenGoFirst) {
  CacheIn cache;
  TempFolder f;
  auto art = f.write("art.svg", kArt);
  auto job = [&](int h, bool background) { return Job{art.string(), true, 2 * h, h, h, background}; };
  Queue q(0);
  q.submit(job(10, true));
  q.submit(job(20, false));
  q.submit(job(30, true));
  q.submit(job(40, false));
  q.submit(job(50, true));
  auto other = f.write("other.svg", kArt);
  q.submit(Job{other.string(), true, 60, 30, 30, true});
  q.promote(other.string());
  std::vector<int> order;
  while (q.inFlight() > 0) {
    q.waitForDone();
    for (auto& r : q.takeDone()) order.push_back(r.job.height);
  }
  EXPECT_EQ(order, (std::vector<int>{20, 40, 30, 10, 30, 50}));
}

// The folder is kept in size: the least recently used pictures go first (a read counts as a use),
// and so do temporary files an interrupted write left; files that are not ours stay.
TEST(DiskCacheFile, PruningDropsTheLeastRecentlyUsedFirst) {
  CacheIn cache;
  DiskCache& c = DiskCache::instance();
  Picture p = gradientPicture(64, 64);
  const auto now = fs::file_time_type::clock::now();
  for (std::uint64_t k = 1; k <= 6; ++k) {
    ASSERT_TRUE(c.store(k, p));
    fs::last_write_time(c.fileFor(k), now - std::chrono::hours(10 - k));  // 1 oldest ... 6 newest
  }
  ASSERT_TRUE(c.load(2, 64, 64));  // used now
  auto size = fs::file_size(c.fileFor(1));
  auto stale = c.directory() / "00000000000000aa.px.tmp1-1";
  auto fresh = c.directory() / "00000000000000bb.px.tmp1-2";
  auto foreign = c.directory() / "notes.txt";
  for (auto& f : {stale, fresh, foreign}) std::ofstream(f) << "x";
  fs::last_write_time(stale, now - std::chrono::hours(1));
  EXPECT_EQ(c.prune(size * 100), size * 6);  // under the cap: nothing goes
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(stale));
  std::uintmax_t kept = c.prune(size * 4);  // down to three quarters of the cap
  EXPECT_EQ(kept, size * 3);
  for (std::uint64_t k : {1, 3, 4}) EXPECT_FALSE(fs::exists(c.fileFor(k))) << k;
  for (std::uint64_t k : {2, 5, 6}) EXPECT_TRUE(fs::exists(c.fileFor(k))) << k;
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(fs::exists(fresh));
}
