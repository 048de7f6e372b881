#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
