// UI texts: the font, line breaking (ICU's line breaker with our Korean rule) and drawing through
// SDL_ttf (see ui.h). In the browser the page's line breaker (web/linebreak.js) stands in for ICU
// and the font is the one packed with the game's data.
#include <SDL_ttf.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <fontconfig/fontconfig.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {
// A field declared on a base class, registered for the derived component.
template <class C, class B, class M>
M C::*inherited(M B::*m) { return static_cast<M C::*>(m); }
}  // namespace


// ---- UTF-8 and character classes ----------------------------------------------------------------

namespace {

struct Glyph {
  char32_t cp;
  std::size_t begin, end;  // byte range in the text
};

std::vector<Glyph> decode(const std::string& s) {
  std::vector<Glyph> out;
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > s.size()) len = 1;
    char32_t cp = len == 1 ? c : c & (0x7f >> len);
    bool bad = len == 1 && c >= 0x80;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) { bad = true; len = 1; break; }
      cp = (cp << 6) | (cc & 0x3f);
    }
    out.push_back({bad ? U'\uFFFD' : cp, i, i + len});
    i += len;
  }
  return out;
}

// Korean is written with spaces between words and breaks there, like Latin text; the line breaking
// library would break between any two syllables.
bool isHangul(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xA960 && c <= 0xA97F) ||
         (c >= 0xAC00 && c <= 0xD7FF);
}

bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x3000; }

std::string& textLanguageSetting() {
  static std::string lang;
  return lang;
}

#ifdef __EMSCRIPTEN__
// The page's breaker: the UTF-16 offsets where a line may begin, written into `out` (at most `cap`);
// returns how many (see web/linebreak.js).
EM_JS(int, lwWebLineStarts, (const char* text, const char* lang, int* out, int cap), {
  const starts = Module.lwLineStarts(UTF8ToString(text), UTF8ToString(lang));
  const n = Math.min(starts.length, cap);
  for (let i = 0; i < n; ++i) HEAP32[(out >> 2) + i] = starts[i];
  return n;
});

void appendUtf8(std::string& s, char32_t c) {
  if (c < 0x80) s += static_cast<char>(c);
  else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string breakLocale(const std::string& lang) { return lang.empty() ? std::string("en") : lang; }

// allowed[i]: a line may begin at glyph i of [from, to) (a paragraph without '\n').
void breakOpportunities(const std::vector<Glyph>& g, std::size_t from, std::size_t to, const std::string& locale,
                        std::vector<char>& allowed) {
  std::string text;
  std::vector<std::size_t> glyphAt;  // UTF-16 offset -> glyph index
  for (std::size_t i = from; i < to; ++i) {
    appendUtf8(text, g[i].cp);
    glyphAt.push_back(i);
    if (g[i].cp > 0xFFFF) glyphAt.push_back(i);
  }
  glyphAt.push_back(to);
  std::vector<int> starts(glyphAt.size());
  int n = lwWebLineStarts(text.c_str(), locale.c_str(), starts.data(), static_cast<int>(starts.size()));
  for (int k = 0; k < n; ++k) {
    if (starts[k] < 0 || static_cast<std::size_t>(starts[k]) >= glyphAt.size()) continue;
    std::size_t i = glyphAt[static_cast<std::size_t>(starts[k])];
    if (i <= from || i >= to) continue;
    if (isHangul(g[i].cp) && isHangul(g[i - 1].cp)) continue;
    allowed[i] = 1;
  }
}
#else
// The ICU locale of the line breaker for a language tag: strict breaking everywhere (no small kana
// or prolonged sound mark at the start of a line), and Japanese kept together by phrase.
std::string breakLocale(const std::string& lang) {
  if (lang.rfind("ja", 0) == 0) return "ja@lb=strict;lw=phrase";
  if (lang == "zh-Hant" || lang.rfind("zh-TW", 0) == 0 || lang.rfind("zh-HK", 0) == 0) return "zh_Hant@lb=strict";
  if (lang.rfind("zh", 0) == 0) return "zh@lb=strict";
  if (lang.rfind("ko", 0) == 0) return "ko@lb=strict";
  if (lang.rfind("en", 0) == 0) return "en@lb=strict";
  return "@lb=strict";
}

// One line-break iterator per locale, made on first use and kept (the engine has one thread).
icu::BreakIterator* breakerFor(const std::string& locale) {
  static std::map<std::string, std::unique_ptr<icu::BreakIterator>> cache;
  auto it = cache.find(locale);
  if (it != cache.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> bi(icu::BreakIterator::createLineInstance(icu::Locale(locale.c_str()), status));
  if (U_FAILURE(status)) {
    logWarn("line breaking: no breaker for " + locale + " (" + u_errorName(status) + "); breaking by characters");
    bi.reset();
  }
  return (cache[locale] = std::move(bi)).get();
}

// allowed[i]: a line may begin at glyph i of [from, to) (a paragraph without '\n').
void breakOpportunities(const std::vector<Glyph>& g, std::size_t from, std::size_t to, const std::string& locale,
                        std::vector<char>& allowed) {
  icu::UnicodeString u;
  std::vector<std::size_t> glyphAt;  // UTF-16 offset -> glyph index
  for (std::size_t i = from; i < to; ++i) {
    char32_t cp = g[i].cp;
    u.append(static_cast<UChar32>(cp));
    glyphAt.push_back(i);
    if (cp > 0xFFFF) glyphAt.push_back(i);
  }
  glyphAt.push_back(to);
  icu::BreakIterator* bi = breakerFor(locale);
  if (!bi) {
    for (std::size_t i = from + 1; i < to; ++i) allowed[i] = 1;
    return;
  }
  bi->setText(u);
  for (int32_t p = bi->next(); p != icu::BreakIterator::DONE; p = bi->next()) {
    std::size_t i = glyphAt[static_cast<std::size_t>(p)];
    if (i <= from || i >= to) continue;
    // Between two Hangul syllables only where a space separates the words.
    if (isHangul(g[i].cp) && isHangul(g[i - 1].cp)) continue;
    allowed[i] = 1;
  }
}

#endif

}  // namespace

void setTextLanguage(std::string languageTag) { textLanguageSetting() = std::move(languageTag); }
const std::string& textLanguage() { return textLanguageSetting(); }

std::vector<std::string> breakLines(const std::string& text, float maxWidth, const std::function<float(const std::string&)>& measure) {
  return breakLines(text, maxWidth, measure, textLanguageSetting());
}

std::vector<std::string> breakLines(const std::string& text, float maxWidth, const std::function<float(const std::string&)>& measure,
                                    const std::string& language) {
  std::vector<std::string> lines;
  std::vector<Glyph> g = decode(text);
  auto slice = [&](std::size_t a, std::size_t b) {  // glyphs [a, b) without trailing spaces
    while (b > a && isSpace(g[b - 1].cp)) --b;
    if (b <= a) return std::string();
    return text.substr(g[a].begin, g[b - 1].end - g[a].begin);
  };
  const std::string locale = breakLocale(language);
  const std::size_t n = g.size();
  std::vector<char> allowed(n + 1, 0);
  for (std::size_t a = 0; a < n;) {
    std::size_t b = a;
    while (b < n && g[b].cp != U'\n') ++b;
    if (b > a + 1) breakOpportunities(g, a, b, locale, allowed);
    a = b + 1;
  }
  std::size_t start = 0;
  std::size_t lastBreak = 0;  // 0 = none in the current line
  std::size_t i = 0;
  while (i < n) {
    if (g[i].cp == U'\n') {
      lines.push_back(slice(start, i));
      start = ++i;
      lastBreak = 0;
      continue;
    }
    if (i > start && allowed[i]) lastBreak = i;
    if (i > start && !isSpace(g[i].cp) && measure(slice(start, i + 1)) > maxWidth) {
      std::size_t at = lastBreak > start ? lastBreak : i;  // no opportunity: break by characters
      lines.push_back(slice(start, at));
      start = at;
      while (start < n && isSpace(g[start].cp)) ++start;
      i = start;
      lastBreak = 0;
      continue;
    }
    ++i;
  }
  if (start < n || lines.empty() || (n > 0 && g[n - 1].cp == U'\n')) lines.push_back(slice(start, n));
  return lines;
}

std::vector<std::string> balancedLines(const std::string& text, float maxWidth,
                                       const std::function<float(const std::string&)>& measure) {
  std::vector<std::string> lines = breakLines(text, maxWidth, measure);
  if (lines.size() < 2 || lines.size() > 4 || text.find('\n') != std::string::npos) return lines;
  // A last line of some length reads well as it is: only a short tail is evened out.
  if (measure(lines.back()) >= maxWidth * 0.4f) return lines;
  // The narrowest width that still needs no more lines: every line about as long as the others,
  // and no lone word or character left on the last one.
  float lo = maxWidth * 0.4f, hi = maxWidth;
  std::vector<std::string> best = lines;
  for (int step = 0; step < 10 && hi - lo > 1.0f; ++step) {
    float mid = (lo + hi) / 2;
    std::vector<std::string> tryLines = breakLines(text, mid, measure);
    if (tryLines.size() <= lines.size()) {
      hi = mid;
      best = std::move(tryLines);
    } else {
      lo = mid;
    }
  }
  return best;
}

// ---- the font -----------------------------------------------------------------------------------

namespace {

#ifdef __EMSCRIPTEN__
// The page packs one font (a subset of a CJK face to the characters the game writes) with the data.
constexpr const char* kPackedFont = "/fonts/ui.otf";

std::string findFont() {
  if (const char* env = std::getenv("LW_FONT"); env && *env && std::filesystem::exists(env)) return env;
  if (std::filesystem::exists(kPackedFont)) return kPackedFont;
  logWarn(std::string("the packed font ") + kPackedFont + " is missing from the page's data; texts will not be drawn");
  return {};
}
#else
bool coversCJK(FcPattern* font) {
  FcCharSet* cs = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) != FcResultMatch || !cs) return false;
  return FcCharSetHasChar(cs, 0x4E2D) && FcCharSetHasChar(cs, 0x3042) && FcCharSetHasChar(cs, 0xD55C) && FcCharSetHasChar(cs, 'A');
}

std::string findFont() {
  if (const char* env = std::getenv("LW_FONT"); env && *env) {
    if (std::filesystem::exists(env)) return env;
    logWarn(std::string("LW_FONT names a missing font: ") + env + "; looking for a system font");
  }
  std::string found;
  if (FcInit()) {
    // The best match for a Chinese sans-serif face, if it also covers kana and hangul.
    if (FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"))) {
      FcConfigSubstitute(nullptr, pat, FcMatchPattern);
      FcDefaultSubstitute(pat);
      FcResult res;
      if (FcPattern* m = FcFontMatch(nullptr, pat, &res)) {
        FcChar8* file = nullptr;
        if (coversCJK(m) && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch) found = reinterpret_cast<char*>(file);
        FcPatternDestroy(m);
      }
      FcPatternDestroy(pat);
    }
    // Otherwise any installed font covering all of them.
    if (found.empty()) {
      FcPattern* pat = FcPatternCreate();
      FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_CHARSET, nullptr);
      if (FcFontSet* set = FcFontList(nullptr, pat, os)) {
        for (int i = 0; i < set->nfont && found.empty(); ++i) {
          FcChar8* file = nullptr;
          if (coversCJK(set->fonts[i]) && FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
            found = reinterpret_cast<char*>(file);
        }
        FcFontSetDestroy(set);
      }
      FcObjectSetDestroy(os);
      FcPatternDestroy(pat);
    }
    FcFini();  // nothing of fontconfig is kept: only the file name
  }
  if (found.empty()) logWarn("no font covering Latin, Chinese, Japanese and Korean was found (install fonts-noto-cjk or set LW_FONT); texts will not be drawn");
  else logInfo("ui font: " + found);
  return found;
}
#endif

// The face is opened once and set to each size as it is asked for: a font opened per size would load
// the face's tables again for each (some 2.6 MiB apiece for the CJK face), and a text shrinking to
// fit asks for several sizes. Closed at exit.
struct FontFace {
  TTF_Font* font = nullptr;
  int pixels = 0;
  bool failed = false;
  ~FontFace() {
    if (font) TTF_CloseFont(font);
    if (TTF_WasInit()) TTF_Quit();
  }
};

FontFace& fontFace() {
  static FontFace face;
  if (face.font || face.failed) return face;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    logWarn(std::string("cannot start SDL_ttf: ") + TTF_GetError());
    face.failed = true;
    return face;
  }
  const std::string& path = uiFontPath();
  if (path.empty()) {
    face.failed = true;
    return face;
  }
  constexpr int kFirstPixels = 24;
  face.font = TTF_OpenFont(path.c_str(), kFirstPixels);
  if (!face.font) {
    logWarn("cannot open font " + path + ": " + TTF_GetError());
    face.failed = true;
    return face;
  }
  face.pixels = kFirstPixels;
  return face;
}

bool fontAvailable() { return fontFace().font != nullptr; }

// The face at `pixels` (until the next call asks for another size); nullptr without a font.
TTF_Font* fontAt(int pixels) {
  FontFace& face = fontFace();
  if (!face.font) return nullptr;
  pixels = std::clamp(pixels, 4, 512);
  if (pixels != face.pixels) {
    if (TTF_SetFontSize(face.font, pixels) != 0) {
      logWarn(std::string("cannot set the font to ") + std::to_string(pixels) + " pixels: " + TTF_GetError());
      return nullptr;
    }
    face.pixels = pixels;
  }
  return face.font;
}

float measureWith(TTF_Font* f, const std::string& s) {
  if (s.empty()) return 0;
  int w = 0, h = 0;
  if (TTF_SizeUTF8(f, s.c_str(), &w, &h) != 0) return 0;
  return float(w);
}

}  // namespace

std::string uiFontPath() {
  static const std::string path = findFont();
  return path;
}

// ---- UIText -------------------------------------------------------------------------------------

struct UIText::Cache {
  std::string text;
  int pixels = 0;
  int widthPx = 0;
  int heightPx = 0;
  bool wrap = true;
  struct Line { Renderer::TextureRef tex; float w = 0, h = 0; };
  std::vector<Line> lines;
  float lineSkip = 0;
  Renderer* renderer = nullptr;
};

namespace {

struct TextLayout {
  int pixels = 0;
  TTF_Font* font = nullptr;
  std::vector<std::string> lines;
  bool fits = true;
};

// Lays `text` out in a box of `boxW` x `boxH` pixels, starting at `pixels` and shrinking, down to
// `minShrink` of it, while the lines are too many for the height or one is wider than the box.
TextLayout layoutText(const std::string& text, int pixels, float boxW, float boxH, bool wrap, float lineSpacing,
                      float minShrink) {
  TextLayout out;
  int smallest = std::max(1, int(std::lround(pixels * std::clamp(minShrink, 0.1f, 1.0f))));
  for (int px = pixels;; px = std::max(smallest, int(std::floor(px * 0.92f)))) {
    TTF_Font* f = fontAt(px);
    if (!f) return out;
    auto measure = [f](const std::string& s) { return measureWith(f, s); };
    out.pixels = px;
    out.font = f;
    out.lines = wrap ? balancedLines(text, boxW, measure) : breakLines(text, 1e30f, measure);
    float height = float(TTF_FontHeight(f)) + float(TTF_FontLineSkip(f)) * lineSpacing * float(out.lines.size() - 1);
    float widest = 0;
    for (auto& l : out.lines) widest = std::max(widest, measure(l));
    out.fits = height <= boxH + 0.5f && widest <= boxW + 0.5f;
    if (out.fits || px <= smallest) return out;
  }
}

}  // namespace

std::vector<std::string> UIText::lines() const {
  RectTransform* rt = rectTransform();
  if (!rt || !fontAvailable()) return breakLines(text, 1e30f, [](const std::string&) { return 0.0f; });
  Rect rect = rt->rect();
  return layoutText(text, fontSize, rect.w, rect.h, wrap, lineSpacing, minShrink).lines;
}

float UIText::fittedFontSize() const {
  RectTransform* rt = rectTransform();
  if (!rt || !fontAvailable()) return float(fontSize);
  Rect rect = rt->rect();
  return float(layoutText(text, fontSize, rect.w, rect.h, wrap, lineSpacing, minShrink).pixels);
}

bool UIText::overflows() const {
  RectTransform* rt = rectTransform();
  if (!rt || text.empty() || !fontAvailable()) return false;
  Rect rect = rt->rect();
  return !layoutText(text, fontSize, rect.w, rect.h, wrap, lineSpacing, minShrink).fits;
}

void UIText::draw(Renderer& r) {
  RectTransform* rt = rectTransform();
  if (!rt || text.empty() || r.collecting()) return;
  Canvas* c = rt->canvas();
  float px = (c ? c->scaleFactor() : 1.0f) * r.pixelDensity();  // pixels per canvas unit
  int pixels = std::max(1, int(std::lround(fontSize * px)));
  if (!fontAvailable()) return;
  Rect rect = rt->rect();
  int widthPx = int(rect.w * px);
  int heightPx = int(rect.h * px);
  if (!cache_ || cache_->text != text || cache_->pixels != pixels || cache_->widthPx != widthPx ||
      cache_->heightPx != heightPx || cache_->wrap != wrap ||
      cache_->renderer != &r || !std::all_of(cache_->lines.begin(), cache_->lines.end(), [](const Cache::Line& l) {
        return !l.tex || Renderer::isLive(l.tex);
      })) {
    auto cache = std::make_shared<Cache>();
    cache->text = text;
    cache->pixels = pixels;
    cache->widthPx = widthPx;
    cache->heightPx = heightPx;
    cache->wrap = wrap;
    cache->renderer = &r;
    TextLayout layout = layoutText(text, pixels, float(widthPx), float(heightPx), wrap, lineSpacing, minShrink);
    TTF_Font* f = layout.font ? fontAt(layout.pixels) : nullptr;
    if (!f) return;
    cache->lineSkip = float(TTF_FontLineSkip(f));
    for (auto& l : layout.lines) {
      Cache::Line line;
      if (!l.empty()) {
        if (SDL_Surface* s = TTF_RenderUTF8_Blended(f, l.c_str(), SDL_Color{255, 255, 255, 255})) {
          line.tex = r.textureFromSurface(s);
          line.w = float(s->w);
          line.h = float(s->h);
          SDL_FreeSurface(s);
        }
      }
      cache->lines.push_back(line);
    }
    cache_ = cache;
  }
  // Lay the lines out in rect-local canvas units.
  float skip = cache_->lineSkip * lineSpacing / px;
  float total = skip * float(cache_->lines.size());
  int a = static_cast<int>(alignment);
  int row = a / 3, col = a % 3;  // row: 0 upper, 1 middle, 2 lower; col: 0 left, 1 centre, 2 right
  float top = row == 0 ? rect.y + rect.h : row == 1 ? rect.y + rect.h / 2 + total / 2 : rect.y + total;
  Affine2 m = rt->screenMatrix();
  Color k{tint.r * extraTint.r, tint.g * extraTint.g, tint.b * extraTint.b, tint.a * extraTint.a};
  for (std::size_t i = 0; i < cache_->lines.size(); ++i) {
    auto& line = cache_->lines[i];
    if (!line.tex) continue;
    float w = line.w / px;
    float x = col == 0 ? rect.x : col == 1 ? rect.x + (rect.w - w) / 2 : rect.x + rect.w - w;
    float y1 = top - skip * float(i), y0 = y1 - line.h / px;
    Vec2 corners[4] = {m.apply({x, y0}), m.apply({x + w, y0}), m.apply({x + w, y1}), m.apply({x, y1})};
    r.drawQuad(line.tex, corners, {0, 0, 1, 1}, k, material());
  }
}

LW_COMPONENT(UIText) {
  t.field("text", &UIText::text);
  t.field("fontSize", &UIText::fontSize);
  t.field("color", inherited<UIText>(&UIGraphic::tint));
  t.field("alignment", &UIText::alignment);
  t.field("wrap", &UIText::wrap);
  t.field("lineSpacing", &UIText::lineSpacing);
  t.field("minShrink", &UIText::minShrink);
  t.field("raycastTarget", inherited<UIText>(&UIGraphic::raycastTarget));
}

}  // namespace engine
