// Uses every web library once, built for node by scripts/web-libs before it marks a prefix complete:
// a library built without a format the game needs (PNG load and save, SVG, Ogg, WAV, TrueType and
// CFF fonts), or a prefix that does not link, is caught here rather than in the browser.
//
//   web-libs-check SOUND.ogg FONT.ttf FONT.otf|.ttc SCRATCH_DIR
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <box2d/box2d.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "web-libs check: %s failed (%s)\n", what, SDL_GetError());
    ++failures;
  }
}

// The RGBA bytes of the pixel at (x, y), whatever the surface's format.
std::uint32_t rgbaAt(SDL_Surface* s, int x, int y) {
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  if (c == nullptr) return 0;
  const auto* p = static_cast<const std::uint8_t*>(c->pixels) + y * c->pitch + x * 4;
  std::uint32_t v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                    (std::uint32_t{p[2]} << 8) | p[3];
  SDL_FreeSurface(c);
  return v;
}

void checkImages(const std::string& scratch) {
  // PNG through the saver (miniz) and back through the loader (stb_image).
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
  check(s != nullptr, "surface");
  if (s == nullptr) return;
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 20, 30, 255));
  SDL_Rect one{2, 1, 1, 1};
  SDL_FillRect(s, &one, SDL_MapRGBA(s->format, 200, 100, 50, 128));
  const std::string png = scratch + "/check.png";
  check(IMG_SavePNG(s, png.c_str()) == 0, "PNG save");
  SDL_FreeSurface(s);
  SDL_Surface* back = IMG_Load(png.c_str());
  check(back != nullptr, "PNG load");
  if (back != nullptr) {
    check(back->w == 3 && back->h == 2, "PNG size");
    check(rgbaAt(back, 0, 0) == 0x0a141eff && rgbaAt(back, 2, 1) == 0xc8643280, "PNG pixels");
    SDL_FreeSurface(back);
  }

  // SVG through nanosvg: a red square on a clear field.
  const char svg[] =
      "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
      "<rect x='2' y='2' width='4' height='4' fill='#ff0000'/></svg>";
  SDL_Surface* v = IMG_LoadSVG_RW(SDL_RWFromConstMem(svg, sizeof svg - 1));
  check(v != nullptr, "SVG load");
  if (v != nullptr) {
    check(v->w == 8 && v->h == 8, "SVG size");
    check(rgbaAt(v, 4, 4) == 0xff0000ff && (rgbaAt(v, 0, 0) & 0xff) == 0, "SVG pixels");
    SDL_FreeSurface(v);
  }
}

// A WAV file of `frames` 16-bit mono samples at 22050 Hz.
std::vector<std::uint8_t> tinyWav(std::uint32_t frames) {
  std::vector<std::uint8_t> w;
  auto u32 = [&w](std::uint32_t x) { for (int i = 0; i < 4; ++i) w.push_back(std::uint8_t(x >> (8 * i))); };
  auto u16 = [&w](std::uint16_t x) { w.push_back(std::uint8_t(x)); w.push_back(std::uint8_t(x >> 8)); };
  auto tag = [&w](const char* t) { w.insert(w.end(), t, t + 4); };
  tag("RIFF"); u32(36 + frames * 2); tag("WAVE");
  tag("fmt "); u32(16); u16(1); u16(1); u32(22050); u32(22050 * 2); u16(2); u16(16);
  tag("data"); u32(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i) u16(std::uint16_t((i % 50) * 600));
  return w;
}

void checkSound(const char* ogg) {
  check(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0, "audio open (dummy driver)");
  check((Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) != 0, "Ogg support");
  Mix_Chunk* chunk = Mix_LoadWAV(ogg);
  check(chunk != nullptr && chunk->alen > 0, "Ogg as a clip");
  if (chunk != nullptr) Mix_FreeChunk(chunk);
  Mix_Music* music = Mix_LoadMUS(ogg);
  check(music != nullptr, "Ogg as music");
  if (music != nullptr) Mix_FreeMusic(music);
  const std::vector<std::uint8_t> wav = tinyWav(2205);
  Mix_Chunk* w = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), int(wav.size())), 1);
  // 0.1 s resampled to 44.1 kHz stereo 16-bit is 17640 bytes.
  check(w != nullptr && w->alen == 17640, "WAV clip");
  if (w != nullptr) Mix_FreeChunk(w);
  Mix_CloseAudio();
}

void checkFont(const char* path, const char* text, const char* what) {
  TTF_Font* f = TTF_OpenFont(path, 24);
  check(f != nullptr, what);
  if (f == nullptr) return;
  SDL_Surface* t = TTF_RenderUTF8_Blended(f, text, SDL_Color{255, 255, 255, 255});
  check(t != nullptr && t->w > 10 && t->h >= TTF_FontHeight(f) - 1, what);
  if (t != nullptr) SDL_FreeSurface(t);
  TTF_CloseFont(f);
}

void checkPhysics() {
  b2World world(b2Vec2(0.0f, -10.0f));
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(0.0f, 10.0f);
  b2Body* body = world.CreateBody(&def);
  b2PolygonShape box;
  box.SetAsBox(0.5f, 0.5f);
  body->CreateFixture(&box, 1.0f);
  for (int i = 0; i < 60; ++i) world.Step(1.0f / 60.0f, 8, 3);
  // One second of free fall: about 5 m.
  check(body->GetPosition().y < 5.5f && body->GetPosition().y > 4.5f, "Box2D fall");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: web-libs-check SOUND.ogg FONT.ttf FONT.otf SCRATCH_DIR\n");
    return 2;
  }
  // No page here: the dummy audio driver stands in for the browser's.
  
  check(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0, "SDL_Init");
  checkImages(argv[4]);
  checkSound(argv[1]);
  check(TTF_Init() == 0, "TTF_Init");
  checkFont(argv[2], "Little Wishes", "TrueType font");
  checkFont(argv[3], "\xe5\xb0\x8f\xe3\x81\x95\xe3\x81\xaa\xe9\xa1\x98\xe3\x81\x84", "CFF font");
  TTF_Quit();
  checkPhysics();
  const auto j = nlohmann::json::parse(R"({"a":[1,2]})");
  check(j.at("a").size() == 2, "JSON");
  SDL_Quit();
  if (failures == 0) std::printf("web-libs check: all libraries work\n");
  return failures == 0 ? 0 : 1;
}
