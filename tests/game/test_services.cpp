// The audio manager: music and effects by name through the sound pool, the registry rules, the
// recycling of one-shot sources, mute flags, volume, the surviving pool and the back key.
#include <gtest/gtest.h>

#include <unistd.h>

#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "game/core/GameData.h"
#include "game/services/GameManager.h"
#include "game/services/musicScript.h"
#include "support/game/wav.h"

using namespace game;
namespace fs = std::filesystem;

namespace {

// Every test runs the real manager against a silent audio system that reads clips generated into a
// per-process temporary folder. The manager and the game data are singletons that outlive each
// test's world, so SetUp has to clear whatever the previous test left in them.
class AudioManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("lw_gm_" + std::to_string(::getpid()));
    for (const char* n : {"bgmusic", "bgmusic1", "slap", "pop", "walk", "loopy"})
      lwtest::writeWav(root / "sound" / (std::string(n) + ".wav"), 2.0);
    engine::Prefs::instance().deleteAll();
    world.makeCurrent();
    audio = std::make_unique<engine::AudioSystem>(world, engine::AudioConfig{.assetRoot = root.string(), .silent = true});
    // The pool must exist before gm.init(), which picks it up. Without one, init leaves gm.music
    // empty, as the tests without a pool show.
    pool = world.createObject("music");
    pool->addComponent<musicScript>();
    gm.currentSFX.clear();
    gm.sfxdic.clear();
    gm.bgMusic = nullptr;
    gm.cWalk = nullptr;
    gm.musicName = "";
    gm.init();
    // Zero means audible: the mute test sets these flags to 1 and expects nothing to start.
    gd.isSoundOn = gd.isSfxOn = 0;
  }
  void TearDown() override {
    // The audio system goes first, before the folder it was given as its asset root is deleted.
    audio.reset();
    fs::remove_all(root);
    // The volume is kept in the preferences, so a value stored by one test would otherwise be read
    // by the next init.
    engine::Prefs::instance().deleteAll();
  }
  // Advances game time in fixed steps: 7 frames are about 0.117 s, 130 frames about 2.17 s.
  void frames(int n) {
    for (int i = 0; i < n; ++i) world.frame(1.0f / 60);
  }
  // Counts the starts of a clip in the audio log. A restart on the same source shows up here,
  // where isPlaying() would look no different.
  int starts(const std::string& clip) const {
    int n = 0;
    for (auto& e : audio->log()) n += e.clip == clip;
    return n;
  }
  std::vector<engine::AudioSource*> sources() const { return pool->getComponents<engine::AudioSource>(); }

  fs::path root;
  engine::World world;
  std::unique_ptr<engine::AudioSystem> audio;
  engine::SceneObject* pool = nullptr;
  GameManager& gm = GameManager::getInstance();
  GameData& gd = GameData::getInstance();
};

TEST_F(AudioManagerTest, MusicPlaysOnceUnlessForced) {
  gm.playMusic("bgmusic1", false);
  gm.playMusic("bgmusic1", false);
  EXPECT_EQ(starts("bgmusic1"), 1);
  EXPECT_EQ(gm.musicName, "bgmusic1");
  ASSERT_TRUE(gm.bgMusic);
  EXPECT_TRUE(gm.bgMusic->loop);
  gm.playMusic("bgmusic1", true);
  EXPECT_EQ(starts("bgmusic1"), 2);
  EXPECT_EQ(sources().size(), 1u);  // restarted, never duplicated
  EXPECT_TRUE(gm.bgMusic->isPlaying());
}

TEST_F(AudioManagerTest, LoopThatIsNotBackgroundMusicStopsItWithoutReplacingIt) {
  gm.playMusic("bgmusic", false);
  // Remembers the source itself, to show later that the record still points to the same one and
  // not to a replacement.
  auto* bg = gm.bgMusic.get();
  gm.playMusic("loopy", false);
  EXPECT_FALSE(bg->isPlaying());
  EXPECT_EQ(gm.bgMusic.get(), bg);
  EXPECT_EQ(gm.musicName, "bgmusic");
  gm.playMusic("bgmusic", false);  // the name is still recorded: nothing happens
  EXPECT_EQ(starts("bgmusic"), 1);
  EXPECT_FALSE(bg->isPlaying());
}

TEST_F(AudioManagerTest, MissingClipStopsMusicAndKeepsItsRecord) {
  gm.playMusic("bgmusic", false);
  auto* bg = gm.bgMusic.get();
  gm.playMusic("bgnothere", false);
  EXPECT_FALSE(bg->isPlaying());
  EXPECT_EQ(gm.musicName, "bgmusic");
  EXPECT_EQ(gm.bgMusic.get(), bg);
  EXPECT_EQ(gm.playSfx("nothere"), nullptr);
  EXPECT_FALSE(gm.isPlayingSfx("nothere"));
}

// While a registered "slap" still plays, a second one gets its own source but no registry entry,
// so two calls leave one entry. isPlayingSfx answers for the registered source: after the stop it
// says false although b is still heard.
TEST_F(AudioManagerTest, EffectRegistryAndStopByName) {
  auto* a = gm.playSfx("slap");
  auto* b = gm.playSfx("slap");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(gm.currentSFX.size(), 1u);
  EXPECT_TRUE(gm.isPlayingSfx("slap"));
  gm.stopMusic("slap");
  EXPECT_FALSE(a->isPlaying());
  EXPECT_TRUE(b->isPlaying());  // only the first source found stops
  EXPECT_FALSE(gm.isPlayingSfx("slap"));
  gm.playSfx("slap");  // registered again once stopped
  // Stopping does not drop the old entry: the first "slap" and the newly registered one make two.
  EXPECT_EQ(gm.currentSFX.size(), 2u);

  // "walk" is also held in cWalk, and stopping it by name must clear that reference too.
  auto* w = gm.playSfx("walk");
  EXPECT_EQ(gm.cWalk.get(), w);
  gm.stopMusic("walk");
  EXPECT_FALSE(gm.cWalk);
  EXPECT_FALSE(w->isPlaying());

  gm.stopAllSFX();
  EXPECT_TRUE(gm.currentSFX.empty() && gm.sfxdic.empty());
}

// A sound played again and again (a buzz every few seconds) leaves ended sources of its name on the
// pool: stopping it by name stops the one that is heard. Effects and the level's own loops end with
// their scene; background music plays on.
TEST_F(AudioManagerTest, StopByNameStopsThePlayingOneAndLevelSoundsEndWithTheScene) {
  auto* first = gm.playSfx("pop");
  frames(130);  // 2 s: the first has ended
  ASSERT_FALSE(first->isPlaying());
  auto* second = gm.playSfx("pop");
  // Both "pop" sources are still on the pool, the ended one ahead of the playing one. Taking the
  // first match by name alone would stop the silent source and leave the second sounding.
  gm.stopMusic("pop");
  EXPECT_FALSE(second->isPlaying());

  world.setSceneBuilder([](engine::World& w, const std::string&, std::string&) {
    w.createObject("thing");
    return true;
  });
  gm.playMusic("bgmusic", false);
  gm.playMusic("loopy", false);
  // The newest source is last in the list, so this must be read before "slap" adds another.
  auto* loop = sources().back();
  auto* slap = gm.playSfx("slap");
  // Both must be playing before the load. The two frames that follow last about 0.03 s, far less
  // than a 2 s clip, so silence afterwards comes from the scene change and not from a clip running
  // out.
  ASSERT_TRUE(loop->isPlaying() && slap->isPlaying() && loop->loop);
  world.loadScene("next");
  frames(2);
  EXPECT_FALSE(loop->isPlaying());
  EXPECT_FALSE(slap->isPlaying());
  // Another background name is used because "loopy" stopped "bgmusic" without clearing its record,
  // and an unforced request for the recorded name is ignored.
  gm.playMusic("bgmusic1", false);
  world.loadScene("other");
  frames(2);
  EXPECT_TRUE(gm.bgMusic && gm.bgMusic->isPlaying());
}

// The order of the two play calls matters: the music's source is the first on the pool, so it is
// the one an empty name stops.
TEST_F(AudioManagerTest, StopWithEmptyNameStopsTheFirstSourceOnThePool) {
  gm.playMusic("bgmusic", false);
  auto* pop = gm.playSfx("pop");
  gm.stopMusic("");
  EXPECT_FALSE(gm.bgMusic->isPlaying());
  EXPECT_TRUE(pop->isPlaying());
}

TEST_F(AudioManagerTest, MuteFlagsAndVolume) {
  gd.isSoundOn = 1;
  gm.playMusic("bgmusic", false);
  EXPECT_EQ(starts("bgmusic"), 0);
  // A muted request must not record its name. Otherwise the unforced request for "bgmusic" further
  // down would count as a repeat and start nothing.
  EXPECT_EQ(gm.musicName, "");
  gd.isSfxOn = 1;
  EXPECT_EQ(gm.playSfx("pop"), nullptr);
  gd.isSoundOn = gd.isSfxOn = 0;

  engine::Prefs::instance().setFloat("volume", 0.25f);
  // The stored volume is read by init, so it has to run again after the preference changes.
  gm.init();
  EXPECT_FLOAT_EQ(gm.getVolume(), 0.25f);
  gm.playMusic("bgmusic", false);
  auto* pop = gm.playSfx("pop");
  EXPECT_FLOAT_EQ(pop->volume, 0.25f);
  // A change reaches the sources already playing, effect and music alike, and also sets the level
  // for later ones such as the "slap" below.
  gm.changeVolume(0.5f);
  EXPECT_FLOAT_EQ(pop->volume, 0.5f);
  EXPECT_FLOAT_EQ(gm.bgMusic->volume, 0.5f);
  EXPECT_FLOAT_EQ(gm.playSfx("slap")->volume, 0.5f);
}

TEST_F(AudioManagerTest, OneShotSourcesAreRecycledFifteenAtATime) {
  auto* script = pool->getComponent<musicScript>();
  // Held as Refs because recycling destroys the sources: a Ref then tests false, where a raw
  // pointer would dangle.
  std::vector<engine::Ref<engine::AudioSource>> made;
  for (int i = 0; i < 31; ++i) made.emplace_back(gm.playSfx("pop"));
  gm.playMusic("bgmusic", false);  // looped sources are not recycled
  EXPECT_EQ(script->asgroups.size(), 31u);
  frames(7);  // > 0.1 s: one recycling step
  // Recycling starts above 30 one-shots and takes the 15 oldest in one step: 31 - 15 = 16. They go
  // even though their 2 s clips have run for only about 0.12 s.
  EXPECT_EQ(script->asgroups.size(), 16u);
  for (int i = 0; i < 15; ++i) EXPECT_FALSE(made[i]) << i;
  for (int i = 15; i < 31; ++i) EXPECT_TRUE(made[i]) << i;
  EXPECT_TRUE(gm.bgMusic);
  // The registered first "pop" was recycled: changing the volume skips it safely.
  gm.changeVolume(0.3f);
  gm.stopAllSFX();
  frames(7);
  EXPECT_EQ(script->asgroups.size(), 16u);  // 30 or fewer: nothing more goes
}

TEST_F(AudioManagerTest, WithoutPoolNothingPlays) {
  world.destroy(pool);
  // Gives the destroyed pool a frame to disappear before init looks for it.
  frames(1);
  gm.init();
  EXPECT_FALSE(gm.music);
  gm.playMusic("bgmusic", false);
  EXPECT_EQ(gm.playSfx("pop"), nullptr);
  gm.stopMusic("");
  EXPECT_TRUE(audio->log().empty());
}

// Each loaded scene brings its own "music" object. The copy has to give way to the pool already
// there, since the playing background source sits on that one.
TEST_F(AudioManagerTest, PoolSurvivesSceneLoadsAndCopiesRemoveThemselves) {
  world.setSceneBuilder([](engine::World& w, const std::string&, std::string&) {
    auto* copy = w.createObject("music");
    copy->addComponent<musicScript>();
    w.createObject("thing");
    return true;
  });
  gm.playMusic("bgmusic", false);
  world.loadScene("next");
  frames(2);
  auto all = world.findAllByName("music", true);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0], pool);
  EXPECT_EQ(musicScript::instance.get(), pool->getComponent<musicScript>());
  EXPECT_TRUE(gm.bgMusic && gm.bgMusic->isPlaying());
}

TEST_F(AudioManagerTest, PoolPlacedAfterTheManagerStartedIsUsed) {
  world.destroy(pool);
  frames(1);
  gm.init();  // as at start-up, before any scene has a pool
  EXPECT_FALSE(gm.music);
  auto* later = world.createObject("music");
  later->addComponent<musicScript>();
  // The effect call itself looks for the pool again when init found none, so no second init is
  // needed.
  ASSERT_NE(gm.playSfx("pop"), nullptr);
  EXPECT_EQ(gm.music.get(), later);
  EXPECT_EQ(starts("pop"), 1);
}

TEST_F(AudioManagerTest, BackKeyFollowsTheRoadOfTheScene) {
  engine::Input input;
  world.addSystem(&input);
  std::vector<std::string> loads;
  world.setSceneBuilder([&](engine::World& w, const std::string& name, std::string&) {
    loads.push_back(name);
    // The next press chooses its road by the current scene name, so the builder has to set it:
    // level5 leads to LevelMenu, and from there to MainMenu.
    w.setSceneName(name);
    return true;
  });
  world.setSceneName("level5");
  world.time().timeScale = 0;  // a panel had paused the game
  input.pressBack();
  frames(2);
  ASSERT_EQ(loads, std::vector<std::string>{"LevelMenu"});
  EXPECT_EQ(world.time().timeScale, 1.0f);
  input.pressBack();
  frames(2);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1], "MainMenu");
  // Where the key leads nowhere, a panel that paused the scene keeps it paused.
  for (const char* stay : {"Level0", "mainMenu"}) {
    // Only the name is changed, without a load, so the list must stay at the two entries recorded
    // above.
    world.setSceneName(stay);
    world.time().timeScale = 0;
    input.pressBack();
    frames(2);
    EXPECT_EQ(loads.size(), 2u) << stay;
    EXPECT_EQ(world.time().timeScale, 0.0f) << stay;
  }
  // The input is a local and dies before the fixture's world, which must not keep a pointer to it.
  world.removeSystem(&input);
}

// Answers a sign-in at once, inside authenticate(), with whatever `accept` holds, so a test can
// check the manager's state right after the call. The counters tell a repeated sign-in from a
// skipped one.
class FakeLeaderboard : public LeaderboardService {
 public:
  bool accept = true;
  int signIns = 0, shown = 0;
  bool signedIn = false;
  void authenticate(std::function<void(bool)> done) override {
    ++signIns;
    signedIn = accept;
    done(accept);
  }
  bool isAuthenticated() const override { return signedIn; }
  void showLeaderboard() override { ++shown; }
};

TEST(Services, DesktopHasNoAdvertsAndNoSignIn) {
  auto& gm = GameManager::getInstance();
  // Passing null still leaves usable services: ads() can be asked below and reports that nothing
  // is ready.
  gm.setAdService(nullptr);
  gm.setLeaderboardService(nullptr);
  EXPECT_FALSE(gm.ads().isReady(gm.rewardPlacementId));
  engine::LogCapture log;
  gm.isAuthored = false;
  gm.ShowLeaderboard();
  EXPECT_TRUE(log.contains("showLeaderboard"));
  gm.submitGameCenter();  // asks for a sign-in again, which the desktop refuses
  EXPECT_FALSE(gm.isAuthored);
}

TEST(Services, SignInThenSubmitAndShow) {
  auto& gm = GameManager::getInstance();
  auto fake = std::make_unique<FakeLeaderboard>();
  // The manager takes ownership, so this pointer is good only until the service is replaced at the
  // end of the test.
  auto* lb = fake.get();
  lb->accept = false;
  gm.setLeaderboardService(std::move(fake));
  gm.isAuthored = false;
  gm.ShowLeaderboard();
  EXPECT_EQ(lb->shown, 0);
  gm.submitGameCenter();  // not signed in: a new sign-in, refused
  EXPECT_EQ(lb->signIns, 1);
  EXPECT_FALSE(gm.isAuthored);
  lb->accept = true;
  gm.initGameCenter();
  EXPECT_TRUE(gm.isAuthored);
  gm.submitGameCenter();  // signed in: no new sign-in
  // One refused attempt from submitGameCenter and one accepted from initGameCenter make two; the
  // submit after that adds none.
  EXPECT_EQ(lb->signIns, 2);
  gm.ShowLeaderboard();
  EXPECT_EQ(lb->shown, 1);
  // The manager is shared by the whole test program, so the fake and the signed-in flag are taken
  // back out.
  gm.setLeaderboardService(nullptr);
  gm.isAuthored = false;
}

TEST(BackKey, Roads) {
  struct Case { const char* scene; const char* target; };
  // An empty target means the key does nothing. The level road depends on case, as "Level0" leads
  // nowhere while "level5" does, and "lev" covers a name shorter than the word "level".
  const Case cases[] = {{"level5", "LevelMenu"}, {"level17", "LevelMenu"}, {"LevelMenu", "MainMenu"},
                        {"MainMenu", ""},        {"mainMenu", ""},         {"Level0", ""},
                        {"startCutScene", ""},   {"lev", ""}};
  for (auto c : cases) EXPECT_EQ(backKeyTarget(c.scene), c.target) << c.scene;
}

}  // namespace
