// Audio: clips played by sources on scene objects, mixed by SDL_mixer.
//
//   engine::AudioSystem audio(world, {.assetRoot = "assets"});   // the app owns it
//   auto* src = obj->addComponent<engine::AudioSource>();
//   src->clip = "sound\\slap";   // or "sound/slap": assets/sound/slap.ogg, else .wav
//   src->play();
//
// Clips. A clip is named by its resource path below the asset root, with backslashes or slashes
// between folders and no extension; the file is NAME.ogg, else NAME.wav. It is decoded once, on
// first use, and kept until a scene is left while no source plays it. A path that names no file
// (or leaves the asset root) gives no clip: playing it plays nothing, and a warning is logged once
// per path.
//
// Sources. Every AudioSource plays on its own mixer channel, so sources have their own volume and
// can be stopped one by one; channels are added as needed. A music-length clip plays on the
// mixer's one music stream instead, read from its file as it plays (see AudioClip::music).
// A source plays while its object is active and it is enabled: disabling or destroying it stops it.
//
// Time. Whether a source is playing is decided by the audio clock, which advances by the real
// (unscaled) seconds of each frame and stands still while audio is paused: a one-shot clip of
// 0.5 s plays for 0.5 s of frames, whatever the time scale and whatever the sound card does. That
// keeps headless runs repeatable. With no audio device at all the system opens SDL's silent dummy
// driver instead (logged once) and goes on: clips still decode, the clock and the log still work.
// A silent system (headless runs, tests) opens no mixer at all and decodes nothing: a clip's
// length is read from its file's header (Ogg Vorbis or Opus, WAV), so timings and the log are
// those of a real run, and starting and quitting cost nothing.
//
// The log. Every start of a clip is appended to the AudioLog with the game time and the real time
// of the frame; tests and play scripts read it (`expect sound NAME`). Nothing else does, and it
// would grow for as long as the game is played: the game keeps it only in script runs
// (`setLogKept(false)` otherwise).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/scene.h"

struct Mix_Chunk;
typedef struct _Mix_Music Mix_Music;

namespace engine {

// A decoded clip. `name` is the last segment of its path ("slap" for "sound\\slap").
struct AudioClip {
  std::string name;
  std::string resource;  // the path it was loaded by ("sound\\slap")
  std::string file;      // the file it was decoded from
  double length = 0;     // seconds
  Mix_Chunk* chunk = nullptr;  // owned by the AudioSystem; null when decoding was not possible
  // Music-length clips (kStreamSeconds and longer) are streamed: decoded as they play, on the
  // mixer's music stream, and `chunk` stays null. A second one playing while the stream is taken
  // is decoded whole then (and kept, like any clip).
  Mix_Music* music = nullptr;  // owned by the AudioSystem
  static constexpr double kStreamSeconds = 15;
};

enum class AudioRolloff { Logarithmic, Linear };

class AudioSource : public Component {
 public:
  std::string clip;          // resource path of the clip ("sound\\slap")
  bool loop = false;         // play again from the start when the end is reached
  bool playOnAwake = false;  // start as soon as the object is active (scene files)
  float volume = 1.0f;       // 0 to 1; changes reach a playing source by the end of the frame
  // Stored for the scene's sake; the 2D mix ignores distance.
  float minDistance = 1.0f;
  float maxDistance = 500.0f;
  AudioRolloff rolloff = AudioRolloff::Logarithmic;
  // Stops when the scene is unloaded even though its object survives the load: an effect of the
  // old scene played by a pool that lives on (a buzz looping until the level ends).
  bool stopWithScene = false;

  // Starts the clip from the beginning (stopping what this source was playing). Does nothing when
  // the clip is missing, the source is not active and enabled, or no AudioSystem is installed.
  void play();
  void stop();
  bool isPlaying() const;
  // Seconds since the current clip started (audio clock), 0 when not playing.
  double playingTime() const;
  // The clip named by `clip`, loaded on demand; nullptr when it is missing.
  const AudioClip* clipInfo() const;
  // The clip's short name ("slap" for "sound\\slap"), whether or not the file exists.
  std::string clipName() const;
  // Sets `clip` to the resource of a loaded clip (nullptr clears it).
  void setClip(const AudioClip* c) { clip = c ? c->resource : std::string(); }

  void awake() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  friend class AudioSystem;
  std::uint64_t voice_ = 0;  // the AudioSystem's voice this source plays, 0 = none
};

struct AudioLogEntry {
  std::string clip;          // short name ("slap")
  double gameTime = 0;       // World::time().time when it started
  double unscaledTime = 0;   // World::time().unscaledTime when it started
};

struct AudioConfig {
  std::string assetRoot = "assets";  // folder that holds sound/...
  bool silent = false;               // no mixer and no decoding (headless runs, tests)
  int frequency = 44100;
};

// Owned by the app (or a test); registers itself with the world on construction and removes itself
// on destruction. One at a time per process (SDL_mixer is process-wide).
class AudioSystem : public System {
 public:
  AudioSystem(World& world, AudioConfig config = {});
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  static AudioSystem* of(World& world) { return world.system<AudioSystem>(); }

  // Loads (once) the clip at `path`; nullptr when it is missing (warned once per path).
  const AudioClip* load(std::string_view path);

  // Focus loss: every channel stops where it is and the audio clock stands still.
  void pauseAll();
  void resumeAll();
  bool paused() const { return paused_; }

  // The process is about to end: when it goes, the audio device is left to the system instead of
  // being closed, which waits for the audio thread to play out two buffers of silence (some 50 ms).
  // Everything the mixer plays is stopped at once; the saved progress is not affected.
  // Only for the last AudioSystem of the process: a mixer left open cannot be opened again.
  void leaveDeviceAtExit();

  // True when SDL_mixer runs on a real device (false: dummy driver, or no mixer at all).
  bool hasDevice() const { return device_; }
  double clock() const { return clock_; }

  const std::vector<AudioLogEntry>& log() const { return log_; }
  void clearLog() { log_.clear(); }
  // Whether starts are logged (the default); turning it off also empties the log.
  void setLogKept(bool kept) {
    logKept_ = kept;
    if (!kept) std::vector<AudioLogEntry>().swap(log_);  // the memory too
  }
  bool logKept() const { return logKept_; }

  // Sources currently playing (for tests and debugging).
  int playingCount() const;

  void onInput() override;
  void onEndOfFrame() override;
  // Due when the first clip that does not loop ends (its source stops playing then).
  double nextWake() const override;
  // Stops every source marked stopWithScene that is still playing, and frees every loaded clip
  // that no source is playing (a clip pointer from `load` is good until the scene is left).
  void onSceneUnloaded() override;
  std::size_t loadedClips() const { return clips_.size(); }

 private:
  friend class AudioSource;
  struct Voice {
    Ref<AudioSource> source;
    const AudioClip* clip = nullptr;
    int channel = -1;
    double start = 0;
    bool loop = false;
    bool music = false;  // plays on the music stream
  };
  bool decodeWhole(AudioClip& clip);
  std::uint64_t startVoice(AudioSource& source, const AudioClip& clip);
  void stopVoice(std::uint64_t id);
  bool voicePlaying(std::uint64_t id) const;
  const Voice* voice(std::uint64_t id) const;
  int freeChannel();
  void releaseChannel(int channel, bool halt);

  World& world_;
  AudioConfig config_;
  bool mixer_ = false;  // Mix_OpenAudio succeeded
  bool leaveAtExit_ = false;
  bool device_ = false;
  bool paused_ = false;
  double clock_ = 0;
  std::uint64_t nextVoice_ = 1;
  std::uint64_t musicVoice_ = 0;  // the voice on the music stream, 0 = none
  std::map<std::uint64_t, Voice> voices_;
  std::vector<int> channelOwner_;  // per channel: 0 free, 1 in use, 2 draining its tail
  std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> clips_;
  std::set<std::string, std::less<>> missing_;  // paths already warned about
  std::vector<AudioLogEntry> log_;
  bool logKept_ = true;
};

// The current world's AudioSystem's `load`; nullptr when there is no AudioSystem or no such clip.
const AudioClip* loadAudioClip(std::string_view path);

// Maps a clip path to its file stem below `root`: "sound\\slap" -> "root/sound/slap". Empty when the
// path is empty, absolute, or has a "." or ".." segment.
std::string clipFileStem(std::string_view root, std::string_view path);

// The length in seconds of an Ogg (Vorbis or Opus) or WAV file, from its headers alone; false and
// a reason when the file is not one of those or is cut short before its headers.
bool clipLengthFromHeader(const std::string& file, double& seconds, std::string& why);

}  // namespace engine
