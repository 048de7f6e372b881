#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Writes a 16-bit mono PCM WAV of `seconds` of a quiet tone.
void writeWav(const fs::path& file, double seconds, int rate = 22050) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  std::uint32_t samples = static_cast<std::uint32_t>(seconds * rate);
  out.write("RIFF", 4); u32(36 + samples * 2); out.write("WAVE", 4);
  out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * 2)); u16(2); u16(16);
  out.write("data", 4); u32(samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 50 < 25) ? 800 : -800));
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("lw_audio_" + std::to_string(::getpid()));
    writeWav(root / "sound" / "slap.wav", 0.5);
    writeWav(root / "sound" / "bgmusic.wav", 1.0);
    world.makeCurrent();
    audio = std::make_unique<AudioSystem>(world, AudioConfig{.assetRoot = root.string(), .silent = true});
    obj = world.createObject("music");
  }
  void TearDown() override {
    audio.reset();
    fs::remove_all(root);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame(1.0f / 60);
  }
  AudioSource* source(const std::string& clip, bool loop = false) {
    auto* s = obj->addComponent<AudioSource>();
    s->clip = clip;
    s->loop = loop;
    return s;
  }

  fs::path root;
  World world;
  std::unique_ptr<AudioSystem> audio;
  SceneObject* obj = nullptr;
};

TEST(AudioPaths, ClipPathsMapToFilesInsideTheRoot) {
  struct Case { const char* path; const char* stem; } cases[] = {
      {"sound\\slap", "r/sound/slap"}, {"sound/slap", "r/sound/slap"}, {"slap", "r/slap"},
      {"", ""}, {"/etc/passwd", ""}, {"\\x", ""}, {"sound\\..\\..\\x", ""}, {"./x", ""}, {"a//b", ""},
  };
  for (auto& c : cases) EXPECT_EQ(clipFileStem("r", c.path), c.stem) << c.path;
}

// A game played for hours keeps no record of the clips it played; the sound plays all the same.
TEST_F(AudioTest, WithTheLogOffStartsAreNotKept) {
  auto* s = source("sound\\slap");
  s->play();
  ASSERT_EQ(audio->log().size(), 1u);
  audio->setLogKept(false);
  EXPECT_TRUE(audio->log().empty());
  for (int i = 0; i < 100; ++i) {
    s->play();
    frames(1);
  }
  EXPECT_TRUE(s->isPlaying());
  EXPECT_TRUE(audio->log().empty());
  EXPECT_EQ(audio->log().capacity(), 0u);
  audio->setLogKept(true);
  s->play();
  EXPECT_EQ(audio->log().size(), 1u);
}

TEST_F(AudioTest, OneShotPlaysForItsLengthInFrameTimeAndIsLogged) {
  frames(3);
  auto* s = source("sound\\slap");
  s->play();
  ASSERT_TRUE(s->isPlaying());
  ASSERT_EQ(audio->log().size(), 1u);
  EXPECT_EQ(audio->log()[0].clip, "slap");
  EXPECT_NEAR(audio->log()[0].unscaledTime, world.time().unscaledTime, 1e-9);
  ASSERT_NE(s->clipInfo(), nullptr);
  EXPECT_NEAR(s->clipInfo()->length, 0.5, 0.01);
  frames(29);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->playingTime(), 29.0 / 60, 1e-4);
  frames(2);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(audio->playingCount(), 0);
}

// The game's clips are Ogg Vorbis; an .ogg is preferred over a .wav of the same name.
TEST_F(AudioTest, DecodesOggClips) {
  fs::path ogg = root / "sound" / "slap.ogg";
  std::string cmd = "sox -n -r 22050 -c 1 '" + ogg.string() + "' synth 0.3 sine 440 2>/dev/null";
  if (std::system(cmd.c_str()) != 0 || !fs::exists(ogg)) GTEST_SKIP() << "sox with Ogg support is not installed";
  const AudioClip* c = audio->load("sound\\slap");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->file, ogg.string());
  EXPECT_NEAR(c->length, 0.3, 0.02);
}

TEST_F(AudioTest, TimeScaleZeroDoesNotStopTheClockButPauseDoes) {
  auto* s = source("sound/slap");
  s->play();
  world.time().timeScale = 0;
  frames(20);
  EXPECT_NEAR(s->playingTime(), 20.0 / 60, 1e-4);
  audio->pauseAll();
  frames(100);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->playingTime(), 20.0 / 60, 1e-4);
  audio->resumeAll();
  frames(11);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioTest, LoopsPlayUntilStoppedAndSourcesAreIndependent) {
  auto* music = source("sound\\bgmusic", true);
  auto* sfx = source("sound\\slap");
  music->play();
  sfx->play();
  frames(150);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_FALSE(sfx->isPlaying());
  sfx->play();  // replays from the start
  music->stop();
  EXPECT_FALSE(music->isPlaying());
  EXPECT_TRUE(sfx->isPlaying());
  ASSERT_EQ(audio->log().size(), 3u);
  EXPECT_EQ(audio->log()[0].clip, "bgmusic");
}

TEST_F(AudioTest, ManySourcesPlayAtOnce) {
  std::vector<AudioSource*> all;
  for (int i = 0; i < 40; ++i) all.push_back(source("sound\\slap"));
  for (auto* s : all) s->play();
  frames(1);
  EXPECT_EQ(audio->playingCount(), 40);
  all[7]->stop();
  EXPECT_EQ(audio->playingCount(), 39);
}

TEST_F(AudioTest, MissingClipPlaysNothingAndWarnsOncePerName) {
  LogCapture cap;
  auto* s = source("sound\\nothere");
  s->play();
  s->play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_TRUE(audio->log().empty());
  int warnings = 0;
  for (auto& l : cap.lines)
    if (l.find("nothere") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(audio->load("sound\\..\\..\\slap"), nullptr);
}

TEST_F(AudioTest, DeactivatingOrDestroyingTheObjectStopsItsSources) {
  auto* a = source("sound\\bgmusic", true);
  a->play();
  obj->setActive(false);
  EXPECT_FALSE(a->isPlaying());
  a->play();  // inactive sources do not start
  EXPECT_FALSE(a->isPlaying());
  obj->setActive(true);

  auto* other = world.createObject("other");
  auto* b = other->addComponent<AudioSource>();
  b->clip = "sound\\bgmusic";
  b->loop = true;
  b->play();
  EXPECT_EQ(audio->playingCount(), 1);
  world.destroy(other);
  frames(1);
  EXPECT_EQ(audio->playingCount(), 0);
}

TEST_F(AudioTest, PlayOnAwakeStartsWhenTheObjectIsBuilt) {
  SceneObject* o = nullptr;
  {
    BuildScope scope(world);
    o = world.createObject("jingle");
    auto* s = o->addComponent<AudioSource>();
    s->clip = "sound\\slap";
    s->playOnAwake = true;
  }
  EXPECT_TRUE(o->getComponent<AudioSource>()->isPlaying());
}

TEST(AudioDevice, WithNoUsableDeviceItPlaysSilentlyAndKeepsTime) {
  fs::path root = fs::temp_directory_path() / ("lw_audio_dev_" + std::to_string(::getpid()));
  writeWav(root / "sound" / "pop.wav", 0.25);
  ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
  {
    World world;
    world.makeCurrent();
    LogCapture cap;
    AudioSystem audio(world, AudioConfig{.assetRoot = root.string()});
    EXPECT_FALSE(audio.hasDevice());
    EXPECT_TRUE(cap.contains("no audio device"));
    auto* s = world.createObject("o")->addComponent<AudioSource>();
    s->clip = "sound\\pop";
    s->play();
    EXPECT_TRUE(s->isPlaying());
    for (int i = 0; i < 16; ++i) world.frame(1.0f / 60);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(audio.log().size(), 1u);
  }
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  fs::remove_all(root);
}

// Leaving a scene frees the clips it loaded, except those still playing (music that plays on).
TEST_F(AudioTest, LeavingASceneFreesTheClipsNoSourcePlays) {
  auto* music = source("sound\\bgmusic", true);
  auto* sfx = source("sound\\slap");
  music->play();
  sfx->play();
  frames(40);  // the slap has ended
  ASSERT_EQ(audio->loadedClips(), 2u);
  world.keepAlive(obj);
  world.unloadScene();
  EXPECT_EQ(audio->loadedClips(), 1u);
  EXPECT_TRUE(music->isPlaying());
  EXPECT_EQ(music->clipInfo()->name, "bgmusic");
  sfx->play();  // loads again
  EXPECT_TRUE(sfx->isPlaying());
  EXPECT_EQ(audio->loadedClips(), 2u);
  music->stop();
  sfx->stop();
  world.unloadScene();
  EXPECT_EQ(audio->loadedClips(), 0u);
}

// Silent runs decode nothing: the length comes from the header and is the decoded length.
TEST_F(AudioTest, SilentRunsReadLengthsFromHeadersAndDecodeNothing) {
  const AudioClip* c = audio->load("sound\\bgmusic");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->chunk, nullptr);
  EXPECT_NEAR(c->length, 1.0, 1e-3);
  EXPECT_FALSE(audio->hasDevice());

  // A file that is not a clip (or is cut inside its header) is refused with its name.
  struct Case { const char* name; std::string bytes; } cases[] = {
      {"junk", "hello, not a sound"},
      {"cut", std::string("RIFF\x24\0\0\0WAVEfmt ", 16)},
      {"oggcut", std::string("OggS\0\2", 6)},
  };
  for (auto& k : cases) {
    std::ofstream(root / "sound" / (std::string(k.name) + ".wav"), std::ios::binary) << k.bytes;
    LogCapture cap;
    EXPECT_EQ(audio->load(std::string("sound/") + k.name), nullptr) << k.name;
    EXPECT_TRUE(cap.contains(std::string(k.name) + ".wav")) << k.name;
  }
}

// With a mixer, music-length clips stream: nothing is decoded up front, the clock still decides
// when they end; a second one while the stream is taken plays from memory.
TEST(AudioDevice, MusicLengthClipsStreamAndASecondOnePlaysDecoded) {
  fs::path root = fs::temp_directory_path() / ("lw_audio_stream_" + std::to_string(::getpid()));
  writeWav(root / "sound" / "bgone.wav", 16.0, 8000);
  writeWav(root / "sound" / "bgtwo.wav", 16.0, 8000);
  writeWav(root / "sound" / "pop.wav", 0.25);
  {
    World world;
    world.makeCurrent();
    AudioSystem audio(world, AudioConfig{.assetRoot = root.string()});
    auto* o = world.createObject("o");
    auto* one = o->addComponent<AudioSource>();
    one->clip = "sound/bgone";
    one->loop = true;
    auto* two = o->addComponent<AudioSource>();
    two->clip = "sound/bgtwo";
    auto* pop = o->addComponent<AudioSource>();
    pop->clip = "sound/pop";
    one->play();
    const AudioClip* c = one->clipInfo();
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->music, nullptr);
    EXPECT_EQ(c->chunk, nullptr);
    EXPECT_NEAR(c->length, 16.0, 1e-3);
    pop->play();
    EXPECT_NE(pop->clipInfo()->chunk, nullptr) << "short clips are decoded whole";
    EXPECT_EQ(pop->clipInfo()->music, nullptr);
    two->play();
    EXPECT_NE(two->clipInfo()->chunk, nullptr) << "the stream was taken";
    EXPECT_EQ(audio.playingCount(), 3);
    for (int i = 0; i < 30; ++i) world.frame(1.0f / 60);
    EXPECT_TRUE(one->isPlaying());
    EXPECT_FALSE(pop->isPlaying());
    one->stop();
    EXPECT_FALSE(one->isPlaying());
    one->play();  // the stream is free again
    EXPECT_TRUE(one->isPlaying());
    EXPECT_EQ(audio.log().size(), 4u);
    world.unloadScene();  // the sources go with their object, their clips with the scene
    EXPECT_EQ(audio.playingCount(), 0);
    EXPECT_EQ(audio.loadedClips(), 0u);
  }
  fs::remove_all(root);
}

// The header lengths of the game's own clips are what the mixer decodes (within a millisecond or
// two of resampling), so timings in silent runs are those of the window.
TEST(AudioDevice, HeaderLengthsOfTheGamesClipsMatchTheirDecodedLengths) {
  const char* assets = std::getenv("LW_ASSETS");
  if (!assets) GTEST_SKIP() << "LW_ASSETS is not set";
  World world;
  world.makeCurrent();
  AudioSystem audio(world, AudioConfig{.assetRoot = assets});
  int checked = 0;
  for (auto& e : fs::directory_iterator(fs::path(assets) / "sound")) {
    if (e.path().extension() != ".ogg" && e.path().extension() != ".wav") continue;
    const AudioClip* c = audio.load("sound/" + e.path().stem().string());
    ASSERT_NE(c, nullptr) << e.path();
    double header = -1;
    std::string why;
    ASSERT_TRUE(clipLengthFromHeader(c->file, header, why)) << e.path() << ": " << why;
    if (c->music) {  // streamed: decode it here to compare
      auto* o = world.createObject("o");
      auto* a = o->addComponent<AudioSource>();
      auto* b = o->addComponent<AudioSource>();
      a->setClip(c);
      b->setClip(c);
      a->play();
      b->play();  // the stream is taken: this decodes the clip whole
      world.destroy(o);
      world.frame(1.0f / 60);
    }
    ASSERT_NE(c->chunk, nullptr) << e.path();
    int freq = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&freq, &format, &channels), 0);
    double decoded = c->chunk->alen / (double(freq) * channels * (SDL_AUDIO_BITSIZE(format) / 8));
    EXPECT_NEAR(header, decoded, 0.002) << e.path();
    EXPECT_NEAR(c->length, decoded, 0.002) << e.path();
    ++checked;
  }
  EXPECT_GT(checked, 10);

  // A clip cut inside its headers has no length to give.
  fs::path cut = fs::temp_directory_path() / ("lw_audio_cut_" + std::to_string(::getpid()) + ".ogg");
  fs::copy_file(fs::path(assets) / "sound" / "bgmusic.ogg", cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, 300);
  double length = -1;
  std::string why;
  EXPECT_FALSE(clipLengthFromHeader(cut.string(), length, why));
  EXPECT_NE(why, "");
  fs::remove(cut);
}

}  // namespace

// Quitting leaves the device to the system: the mixing thread goes on after every clip is freed,
// until the process ends, and must find nothing to play (the child process must end cleanly, its
// last frames with music and sounds playing).
TEST(AudioDeviceDeathTest, LeftAtExitTheDeviceOutlivesItsClipsSafely) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::path root = fs::temp_directory_path() / ("lw_audio_exit_" + std::to_string(::getpid()));
  writeWav(root / "sound" / "bgmusic.wav", 16.0, 8000);
  writeWav(root / "sound" / "pop.wav", 0.5);
  EXPECT_EXIT(
      {
        {
          World world;
          world.makeCurrent();
          auto audio = std::make_unique<AudioSystem>(world, AudioConfig{.assetRoot = root.string()});
          auto* o = world.createObject("o");
          for (const char* clip : {"sound/bgmusic", "sound/pop"}) {
            auto* s = o->addComponent<AudioSource>();
            s->clip = clip;
            s->loop = true;
            s->play();
          }
          for (int i = 0; i < 5; ++i) world.frame(1.0f / 60);
          audio->leaveDeviceAtExit();
          world.unloadScene();
          audio.reset();
          SDL_Delay(100);  // the device thread runs on over the freed clips
        }
        std::fprintf(stderr, "ended\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "ended");
  fs::remove_all(root);
}
