// Line breaking, and UI pictures drawn offscreen: image fills and texts in every language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/assets/assets.h"
#include "support/engine/offscreen.h"
#include "engine/ui/ui.h"

#include <SDL2/SDL_ttf.h>

using namespace engine;

namespace {

// Every character is 10 wide (one code point = one character here).
float width10(const std::string& s) {
  float n = 0;
  for (unsigned char c : s)
    if ((c & 0xc0) != 0x80) n += 10;
  return n;
}

}  // namespace

TEST(BreakLines, LatinAndCJKRules) {
  struct Case {
    const char* text;
    float width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"hello world", 200, {"hello world"}},
      {"hello world", 60, {"hello", "world"}},               // at the space, which is dropped
      {"hello  big world", 90, {"hello", "big world"}},
      {"abcdefghij", 40, {"abcd", "efgh", "ij"}},             // a too-long word breaks by characters
      {"one\ntwo", 500, {"one", "two"}},                      // explicit breaks
      {"一二三四五六", 30, {"一二三", "四五六"}},              // between CJK characters
      {"你好。世界", 20, {"你", "好。", "世界"}},              // never before closing punctuation
      {"我说「你好」", 30, {"我说", "「你", "好」"}},              // never after opening punctuation
      {"ありがとう、ございます", 50, {"ありがと", "う、ござい", "ます"}},
      {"ちょっと", 20, {"ちょ", "っと"}},                     // small kana do not begin a line
      {"안녕하세요 친구", 30, {"안녕하", "세요", "친구"}},    // a too-long Korean word breaks by characters
      {"오늘은 좋은 날", 50, {"오늘은", "좋은 날"}},            // Korean breaks between words
      {"Level 3を開く", 60, {"Level", "3を開く"}},
      {"", 100, {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(breakLines(c.text, c.width, width10), c.lines) << c.text << " @ " << c.width;
}

TEST(BreakLines, JapaneseBreaksByPhraseAndBalancedLinesLeaveNoLoneTail) {
  // By phrase, "ステージ" and "ねがいごと" are not cut in the middle; by character they would be.
  auto ja = breakLines("ステージをクリアしてねがいごとをかなえよう。", 90, width10, "ja");
  for (auto& l : ja) {
    EXPECT_EQ(l.find("ステー") != std::string::npos, l.find("ステージ") != std::string::npos) << l;
  }
  EXPECT_EQ(breakLines("ちょっと待って", 40, width10, "ja").front(), "ちょっと");
  // Korean still breaks between words only.
  EXPECT_EQ(breakLines("오늘은 좋은 날", 50, width10, "ko"), (std::vector<std::string>{"오늘은", "좋은 날"}));

  struct Case {
    const char* text;
    float width;
    std::vector<std::string> greedy, balanced;
  };
  const Case cases[] = {
      // a lone "吗？" on the last line moves up into an even pair
      {"你想要一个什么样的礼物吗？", 110, {"你想要一个什么样的礼物", "吗？"}, {"你想要一个什么", "样的礼物吗？"}},
      {"one two three four five", 180, {"one two three four", "five"}, {"one two three", "four five"}},
      {"short", 150, {"short"}, {"short"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(breakLines(c.text, c.width, width10, "zh-Hans"), c.greedy) << c.text;
    setTextLanguage("zh-Hans");
    EXPECT_EQ(balancedLines(c.text, c.width, width10), c.balanced) << c.text;
    setTextLanguage("");
  }
}

TEST(BreakLines, BrokenUtf8NeverCrashes) {
  std::string bad = "ab\xe4\xb8" "cd\xff\xfe" "ef";
  auto lines = breakLines(bad, 20, width10);
  EXPECT_FALSE(lines.empty());
  auto again = breakLines("\xe4", 5, width10);
  EXPECT_EQ(again.size(), 1u);
}

namespace {

struct DrawTest : ::testing::Test {
  World w;
  Input in;
  static Window* window;
  static Renderer* renderer;
  SceneObject* canvas = nullptr;
  static void SetUpTestSuite() {
    lwtest::openOffscreen(window, renderer);
  }
  static void TearDownTestSuite() { lwtest::closeOffscreen(window, renderer); }
  void SetUp() override {
    w.makeCurrent();
    w.addSystem(&in);
    auto* cam = w.createObject("cam")->addComponent<Camera>();
    cam->clearColor = Color::black();
    canvas = w.createObject("Canvas");
    canvas->addComponent<Canvas>();
  }
  RectTransform* rect(const std::string& name, Vec2 pos, Vec2 size) {
    auto* o = w.createObject(name, canvas);
    auto* rt = o->addComponent<RectTransform>();
    rt->sizeDelta = size;
    rt->setAnchoredPosition(pos);
    return rt;
  }
  Image shot() {
    renderer->render(w);
    return window->readPixels();
  }
  // Pixel at a screen point (bottom-left origin).
  static Color at(const Image& img, Vec2 s) { return img.pixel(int(s.x), img.height - 1 - int(s.y)); }
  // Count of bright pixels inside a screen rect.
  static int bright(const Image& img, Rect r) {
    int n = 0;
    for (int y = int(r.y); y < int(r.y + r.h); ++y)
      for (int x = int(r.x); x < int(r.x + r.w); ++x)
        if (at(img, {float(x), float(y)}).g > 0.5f) ++n;
    return n;
  }
};
Window* DrawTest::window = nullptr;
Renderer* DrawTest::renderer = nullptr;

}  // namespace

TEST_F(DrawTest, ImageWithHorizontalFillCoversOnlyItsPart) {
  auto* rt = rect("bar", {0, 0}, {400, 100});  // screen x 440..840, y 310..410
  auto* img = rt->object().addComponent<UIImage>();  // no sprite: a plain coloured rect
  img->setColor({0, 1, 0, 1});
  img->fillMethod = FillMethod::Horizontal;
  img->setFillAmount(0.5f);
  Image pic = shot();
  EXPECT_GT(at(pic, {500, 360}).g, 0.9f);
  EXPECT_GT(at(pic, {630, 360}).g, 0.9f);
  EXPECT_LT(at(pic, {660, 360}).g, 0.1f);
  EXPECT_LT(at(pic, {800, 360}).g, 0.1f);
  img->fillMethod = FillMethod::Radial360;  // from the bottom, clockwise: a quarter is lower-left
  img->setFillAmount(0.25f);
  pic = shot();
  EXPECT_GT(at(pic, {600, 330}).g, 0.9f);
  EXPECT_LT(at(pic, {700, 330}).g, 0.1f);
  EXPECT_LT(at(pic, {600, 400}).g, 0.1f);
}

TEST_F(DrawTest, LaterSiblingsDrawOverEarlierOnes) {
  auto* a = rect("a", {0, 0}, {200, 200})->object().addComponent<UIImage>();
  a->setColor({1, 0, 0, 1});
  auto* b = rect("b", {50, 0}, {200, 200})->object().addComponent<UIImage>();
  b->setColor({0, 0, 1, 1});
  Image pic = shot();
  EXPECT_GT(at(pic, {560, 360}).r, 0.9f);
  EXPECT_GT(at(pic, {700, 360}).b, 0.9f);
  EXPECT_LT(at(pic, {700, 360}).r, 0.1f);
  b->object().setActive(false);
  pic = shot();
  EXPECT_GT(at(pic, {700, 360}).r, 0.9f);
}

TEST(UIFont, TheGameFontHasGlyphsForEveryLanguage) {
  // A missing glyph draws as a box, which looks like text to a pixel count: ask the font itself.
  ASSERT_FALSE(uiFontPath().empty()) << "no font covering the game's languages is installed";
  ASSERT_EQ(TTF_Init(), 0);
  TTF_Font* font = TTF_OpenFont(uiFontPath().c_str(), 24);
  ASSERT_NE(font, nullptr) << uiFontPath();
  for (char32_t c : {U'A', U'z', U'7', U'中', U'關', U'あ', U'レ', U'한', U'。'})
    EXPECT_TRUE(TTF_GlyphIsProvided32(font, static_cast<Uint32>(c))) << "U+" << std::hex << static_cast<unsigned>(c);
  TTF_CloseFont(font);
  TTF_Quit();
}

TEST_F(DrawTest, TextsInEveryLanguageDrawVisibleGlyphs) {
  ASSERT_FALSE(uiFontPath().empty()) << "no CJK font installed";
  const char* texts[] = {"Level complete!", "关卡完成了", "關卡完成了", "レベルクリア", "레벨 완료"};
  for (const char* t : texts) {
    auto* rt = rect("text", {0, 0}, {600, 100});
    auto* text = rt->object().addComponent<UIText>();
    text->setText(t);
    text->fontSize = 48;
    text->setColor({0, 1, 0, 1});
    text->alignment = TextAlign::MiddleCenter;
    Image pic = shot();
    int lit = bright(pic, {340, 310, 600, 100});
    EXPECT_GT(lit, 400) << t;
    EXPECT_EQ(bright(pic, {0, 0, 300, 300}), 0) << t;
    // Glyphs, not boxes: the text has holes and strokes, so far from every pixel of its box is lit.
    EXPECT_LT(lit, 600 * 100 / 2) << t;
    w.destroy(&rt->object());
    w.frame(1.0f / 60);
  }
}

TEST_F(DrawTest, TextWrapsInItsRectAndMissingGlyphsDoNotCrash) {
  auto* rt = rect("text", {0, 0}, {200, 400});
  auto* text = rt->object().addComponent<UIText>();
  text->fontSize = 32;
  text->setText("这是一个很长的句子，需要换行才能放进去。");
  auto lines = text->lines();
  EXPECT_GE(lines.size(), 2u);
  for (std::size_t i = 1; i < lines.size(); ++i) EXPECT_NE(lines[i].rfind("，", 0), 0u) << lines[i];
  text->setText("\xF0\x9F\x98\x80 \xEE\x80\x80 \xff");  // emoji, private use, broken byte
  shot();
}

// The item bar's drag picture: the UI canvas belongs to the main camera, and a second camera of
// higher depth draws the picture over it; a free canvas still draws over everything.
TEST_F(DrawTest, CanvasOfACameraSitsBelowLaterCamerasAndFreeCanvasesOnTop) {
  namespace fs = std::filesystem;
  fs::path old = Assets::instance().root();
  fs::path root = fs::temp_directory_path() / ("lw_ui_" + std::to_string(::getpid()));
  fs::create_directories(root / "sprites");
  std::ofstream(root / "sprites" / "green.svg")
      << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><rect width='100' height='100' fill='#00ff00'/></svg>";
  Assets::instance().setRoot(root);

  Camera* mainCam = Camera::main(w);
  mainCam->excludeLayers = {"Drag"};
  canvas->getComponent<Canvas>()->camera = &mainCam->object();
  auto* bar = rect("bar", {0, 0}, {400, 200})->object().addComponent<UIImage>();
  bar->setColor({1, 0, 0, 1});
  auto* special = w.createObject("specialCam")->addComponent<Camera>();
  special->depth = 5;
  special->clearMode = ClearMode::DepthOnly;
  special->cullingLayers = {"Drag"};
  auto* pic = w.createObject("__specialSp");
  pic->setLayer("Drag");
  pic->addComponent<SpriteRenderer>()->sprite = "green";  // 1 unit = 72 px at the centre
  Image img = shot();
  EXPECT_GT(at(img, {640, 360}).g, 0.9f);
  EXPECT_GT(at(img, {800, 360}).r, 0.9f);

  auto* top = w.createObject("TopCanvas");
  top->addComponent<Canvas>();
  auto* o = w.createObject("mask", top);
  o->addComponent<RectTransform>()->sizeDelta = {50, 50};
  o->addComponent<UIImage>()->setColor({0, 0, 1, 1});
  img = shot();
  EXPECT_GT(at(img, {640, 360}).b, 0.9f);
  EXPECT_GT(at(img, {672, 360}).g, 0.9f);

  Assets::instance().setRoot(old);
  std::error_code ec;
  fs::remove_all(root, ec);
}
