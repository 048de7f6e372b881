/*
 * Plays clips for scene sources through SDL_mixer, but decides from a clock advanced frame by
 * frame, not from the mixer, when each one has ended. A source asks the system to load its clip,
 * which is cached by path, and receives a voice id; the voice ties source, clip, start time and
 * mixer channel together until stopVoice or onEndOfFrame erases it. The header parsers supply
 * lengths without decoding, for runs with no mixer and for choosing between streaming and decoding
 * whole. Process-wide state is limited to gActive, through which sources reach the system that
 * holds the mixer.
 */
#include "engine/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/scene/registry.h"

namespace engine {

// Only settings and the two messages are registered. voice_ stays out because it is run-time
// state, meaningful only to the live system's voice map.
LW_COMPONENT(AudioSource) {
  t.field("clip", &AudioSource::clip);
  t.field("loop", &AudioSource::loop);
  t.field("playOnAwake", &AudioSource::playOnAwake);
  t.field("volume", &AudioSource::volume);
  t.field("minDistance", &AudioSource::minDistance);
  t.field("maxDistance", &AudioSource::maxDistance);
  t.field("rolloff", &AudioSource::rolloff);
  t.field("stopWithScene", &AudioSource::stopWithScene);
  t.message("play", &AudioSource::play);
  t.message("stop", &AudioSource::stop);
}

namespace {

// Set by the first system constructed and cleared by its destructor. Sources test it for null
// because they may outlive the system.
AudioSystem* gActive = nullptr;

// Adding 0.5 before the cast rounds to the nearest step: with a maximum of 128, 0.7 gives 89.6,
// then 90.1, then 90. Out-of-range volumes are clamped first.
int mixVolume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }

std::string shortName(std::string_view path) {
  auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// The bytes are assembled one by one, so the result depends on neither the host's byte order nor
// the pointer's alignment. The top byte is widened to unsigned first, since shifting a value of
// 128 or more by 24 would not fit a signed int.
std::uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint64_t le64(const unsigned char* p) { return le32(p) | std::uint64_t(le32(p + 4)) << 32; }

// `data` is the start of the file, `fileSize` its whole size.
bool wavLength(const std::string& data, std::size_t fileSize, double& seconds, std::string& why) {
  auto* b = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t n = data.size();
  if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
    why = "not a RIFF/WAVE file";
    return false;
  }
  std::uint32_t rate = 0;
  std::uint16_t block = 0;
  // Walks the chunks, each an 8-byte header (tag and size) followed by its body. Only chunks whose
  // whole header lies in `data` are looked at.
  for (std::size_t at = 12; at + 8 <= n;) {
    std::uint32_t size = le32(b + at + 4);
    const unsigned char* body = b + at + 8;
    // Counted against the whole file, not `data`, because the samples usually run far past the
    // part that was read. It cannot wrap: the loop condition keeps at + 8 within `data`.
    std::size_t avail = fileSize - at - 8;
    if (std::memcmp(b + at, "fmt ", 4) == 0 && size >= 16 && n - at - 8 >= 16) {
      rate = le32(body + 4);
      block = le16(body + 12);
    } else if (std::memcmp(b + at, "data", 4) == 0) {
      // The samples cannot be timed without a format, so a data chunk that comes before a usable
      // "fmt " chunk ends the search in failure.
      if (rate == 0 || block == 0) break;
      // Taking the smaller of the stated size and the bytes present keeps a truncated file from
      // claiming more than it holds. The integer division drops a partial frame: 88200 bytes in
      // blocks of 4 are 22050 frames, which at 44100 Hz last 0.5 s.
      seconds = double(std::min<std::size_t>(size, avail) / block) / rate;
      return true;
    }
    // Chunk bodies are padded to an even size, and the pad byte is not in the stated size: a body
    // of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + std::size_t(size) + (size & 1);
  }
  why = "no format or no samples";
  return false;
}

// Ogg Vorbis or Opus: the sample rate from the first page's header packet, the sample count from
// the granule position of the last page.
// `data` is the start of the file, `tail` its end.
bool oggLength(const std::string& data, const std::string& tail, double& seconds, std::string& why) {
  auto* b = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t n = data.size();
  // An Ogg page header has 27 fixed bytes, the last being the number of entries in the segment
  // table after it. The final test ensures that at least one byte of the packet follows that
  // table.
  if (n < 28 || std::memcmp(b, "OggS", 4) != 0 || 27u + b[26] >= n) {
    why = "not an Ogg file";
    return false;
  }
  const unsigned char* packet = b + 27 + b[26];
  std::size_t left = n - std::size_t(packet - b);
  double rate = 0;
  std::uint64_t skip = 0;
  if (left >= 16 && packet[0] == 1 && std::memcmp(packet + 1, "vorbis", 6) == 0) {
    rate = le32(packet + 12);
  } else if (left >= 19 && std::memcmp(packet, "OpusHead", 8) == 0) {
    // Opus granule positions count at 48 kHz whatever the rate of the original recording.
    rate = 48000;
    // The pre-skip is the number of leading samples a decoder discards, yet the granule position
    // includes them. A last granule of 48312 with a skip of 312 therefore means exactly 1 s.
    // Vorbis leaves the skip at 0.
    skip = le16(packet + 10);
  } else {
    why = "neither Vorbis nor Opus";
    return false;
  }
  if (rate <= 0) {
    why = "no sample rate";
    return false;
  }
  auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  // Searches backwards so that the last usable page wins. The count starts one past the last
  // offset with room for a 27-byte header, because the condition decrements before the body runs;
  // a shorter tail skips the loop.
  for (std::size_t at = tail.size() < 27 ? 0 : tail.size() - 27 + 1; at-- > 0;) {
    if (std::memcmp(t + at, "OggS", 4) != 0) continue;
    // Only a whole page counts: a file cut short ends in part of one.
    std::size_t segments = t[at + 26], body = 0;
    // The segment table must lie inside the tail before its entries are summed; their sum is the
    // size of the page body.
    if (at + 27 + segments > tail.size()) continue;
    for (std::size_t i = 0; i < segments; ++i) body += t[at + 27 + i];
    if (at + 27 + segments + body > tail.size()) continue;
    std::uint64_t granule = le64(t + at + 6);
    if (granule == ~std::uint64_t(0)) continue;  // a page on which no packet ends
    if (granule <= skip) break;                  // only the headers are left
    seconds = double(granule - skip) / rate;
    return true;
  }
  why = "cut short: no sound in it";
  return false;
}

}  // namespace

bool clipLengthFromHeader(const std::string& file, double& seconds, std::string& why) {
  // Only the head and the tail are read: the headers, and the Ogg page that ends the stream.
  constexpr std::size_t kSpan = 64 * 1024;
  // Opening at the end lets tellg give the file size. A failed tellg returns -1, which is clamped
  // to 0 below and ends as an unrecognised file.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) {
    why = "cannot read the file";
    return false;
  }
  auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
  // Returns what could be read, which may be shorter than asked. The stream state is cleared
  // afterwards because a short read sets the fail bit, and that would block the next seek.
  auto readAt = [&](std::size_t from, std::size_t count) {
    std::string out(count, '\0');
    in.seekg(static_cast<std::streamoff>(from));
    in.read(out.data(), static_cast<std::streamsize>(count));
    out.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
    in.clear();
    return out;
  };
  std::string head = readAt(0, std::min(size, kSpan));
  // A file of at most 64 KiB is already complete in `head`, so the same bytes serve as its tail.
  if (head.size() >= 4 && std::memcmp(head.data(), "OggS", 4) == 0)
    return oggLength(head, size <= kSpan ? head : readAt(size - kSpan, kSpan), seconds, why);
  return wavLength(head, size, seconds, why);
}

// Rebuilds the path segment by segment with forward slashes, so one bad segment rejects the whole
// path and the result stays textually below the root.
std::string clipFileStem(std::string_view root, std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return {};
  std::string rel;
  std::size_t i = 0;
  // The bound is inclusive so that a trailing separator yields one last, empty segment: "sound/"
  // reaches i = 6, the path's size, and is rejected. Doubled separators fail the same way.
  while (i <= path.size()) {
    std::size_t j = path.find_first_of("/\\", i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg.empty() || seg == "." || seg == "..") return {};
    if (!rel.empty()) rel += '/';
    rel += seg;
    i = j + 1;
  }
  std::string out(root);
  if (!out.empty() && out.back() != '/') out += '/';
  return out + rel;
}

const AudioClip* loadAudioClip(std::string_view path) {
  World* w = World::currentOrNull();
  AudioSystem* sys = w ? AudioSystem::of(*w) : nullptr;
  return sys ? sys->load(path) : nullptr;
}

// ---- AudioSource ---------------------------------------------------------------------------------

void AudioSource::awake() {
  if (playOnAwake) play();
}

void AudioSource::play() {
  AudioSystem* sys = AudioSystem::of(world());
  if (!sys) {
    static bool warned = false;
    if (!warned) logWarn("audio: no audio system installed; sources stay silent");
    warned = true;
    return;
  }
  if (!isActiveAndEnabled()) return;
  // Stopping first keeps a source to one voice and frees the music stream, so a restarted long
  // clip can stream again. It also comes before the load: a missing clip still silences what was
  // playing.
  stop();
  const AudioClip* c = sys->load(clip);
  if (!c) return;
  voice_ = sys->startVoice(*this, *c);
}

void AudioSource::stop() {
  if (voice_ == 0) return;
  // With the system gone there is nothing left to halt, and clearing the id is enough.
  if (gActive) gActive->stopVoice(voice_);
  voice_ = 0;
}

// A nonzero voice_ is not proof of playing: between the clock passing the clip's end and
// onEndOfFrame, the id is still set.
bool AudioSource::isPlaying() const { return voice_ != 0 && gActive && gActive->voicePlaying(voice_); }

// isPlaying has already found the voice, so the lookup below cannot return null. The time is not
// wrapped for loops: a 2 s loop started 5 s ago gives 5.
double AudioSource::playingTime() const {
  if (!isPlaying()) return 0;
  return gActive->clock() - gActive->voice(voice_)->start;
}

// May read and decode the file on the first call for a path.
const AudioClip* AudioSource::clipInfo() const { return gActive ? gActive->load(clip) : nullptr; }

std::string AudioSource::clipName() const { return shortName(clip); }

void AudioSource::onDisable() { stop(); }
void AudioSource::onDestroy() { stop(); }

// ---- AudioSystem ---------------------------------------------------------------------------------

AudioSystem::AudioSystem(World& world, AudioConfig config) : world_(world), config_(std::move(config)) {
  // The later system still registers with its world, but it leaves gActive alone and opens no
  // mixer, so its destructor returns before the mixer cleanup.
  if (gActive) logError("audio: a second AudioSystem was created; the first one keeps the mixer");
  // A failed device open undoes the subsystem start, which keeps SDL's reference count balanced
  // and lets the second attempt pick another driver.
  auto open = [this]() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(config_.frequency, AUDIO_S16SYS, 2, 1024) != 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    return true;
  };
  if (!gActive && config_.silent) {
    gActive = this;  // no mixer, no audio thread, nothing decoded: lengths come from the headers
  } else if (!gActive) {
    Mix_Init(MIX_INIT_OGG);
    mixer_ = open();
    if (!mixer_ && !config_.silent) {
      logWarn(std::string("audio: no audio device (") + SDL_GetError() + "); playing silently");
      // Must be set before the retry, as SDL reads the driver hint when audio starts. The override
      // priority beats an environment variable.
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
      mixer_ = open();
    }
    if (!mixer_) logWarn(std::string("audio: the mixer could not start (") + SDL_GetError() + "); clips have no length");
    if (mixer_) {
      const char* driver = SDL_GetCurrentAudioDriver();
      device_ = driver && std::string_view(driver) != "dummy";
      // Sized by the number of channels the mixer actually granted, all free at first.
      channelOwner_.assign(static_cast<std::size_t>(Mix_AllocateChannels(16)), 0);
    }
    gActive = this;
  }
  world_.addSystem(this);
}

void AudioSystem::leaveDeviceAtExit() {
  if (gActive != this || !mixer_) return;
  // Halted under the mixer's lock: from here on the mixing callback finds nothing to play, and the
  // clips can be freed while the device thread goes on feeding silence until the process ends. The
  // mixer's own state stays allocated (it is freed only by closing), so the callback stays safe.
  Mix_HaltChannel(-1);
  Mix_HaltMusic();
  leaveAtExit_ = true;
}

// Playback is halted before the clips are freed, and voices go before the clips they point to.
// Sources may still hold ids afterwards; with gActive null these count as not playing.
AudioSystem::~AudioSystem() {
  world_.removeSystem(this);
  if (gActive != this) return;
  if (mixer_) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
  }
  voices_.clear();
  for (auto& [path, c] : clips_) {
    if (c->chunk) Mix_FreeChunk(c->chunk);
    if (c->music) Mix_FreeMusic(c->music);
  }
  clips_.clear();
  if (mixer_ && !leaveAtExit_) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // Balances Mix_Init even when no mixer opened. Dropping the hint lets a later system try the
  // real device again.
  if (!config_.silent && !leaveAtExit_) {
    Mix_Quit();
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  }
  gActive = nullptr;
}

// Both outcomes are remembered: a path that failed goes into missing_ and is not tried again by
// this system, even if its file appears later. The key is the path as written, so "sound\\slap"
// and "sound/slap" are separate entries with separate data.
const AudioClip* AudioSystem::load(std::string_view path) {
  if (auto it = clips_.find(path); it != clips_.end()) return it->second.get();
  if (missing_.count(path)) return nullptr;
  auto clip = std::make_unique<AudioClip>();
  clip->name = shortName(path);
  std::string stem = clipFileStem(config_.assetRoot, path);
  std::string file;
  if (!stem.empty()) {
    // The empty extension comes last and serves paths that already carry one.
    for (const char* ext : {".ogg", ".wav", ""}) {
      std::error_code ec;
      if (std::filesystem::is_regular_file(stem + ext, ec)) { file = stem + ext; break; }
    }
  }
  const AudioClip* result = nullptr;
  if (file.empty()) {
    logWarn("audio: no clip \"" + std::string(path) + "\" (looked for " +
            (stem.empty() ? std::string("a path inside the assets") : stem + ".ogg or .wav") + ")");
  } else if (mixer_) {
    clip->file = file;
    double length = 0;
    std::string why;
    // A clip of 14.9 s is decoded whole, one of 15 s is streamed. If the header cannot be read or
    // the stream fails to open, whole decoding is tried instead.
    if (clipLengthFromHeader(file, length, why) && length >= AudioClip::kStreamSeconds)
      clip->music = Mix_LoadMUS(file.c_str());
    if (clip->music) {
      clip->length = length;
      result = clip.get();
    } else if (decodeWhole(*clip)) {
      result = clip.get();
    }
  } else {
    // No mixer (silent runs): the clip exists, plays nothing and lasts as long as its file says.
    std::string why;
    if (clipLengthFromHeader(file, clip->length, why))
      result = clip.get();
    else
      logWarn("audio: " + file + ": cannot read: " + why);
  }
  if (!result) {
    missing_.emplace(path);
    return nullptr;
  }
  clip->resource = std::string(path);
  clip->file = file;
  // The map takes over the clip, but the object itself does not move, so `result` stays valid
  // until the entry is erased.
  clips_.emplace(std::string(path), std::move(clip));
  return result;
}

bool AudioSystem::decodeWhole(AudioClip& clip) {
  clip.chunk = Mix_LoadWAV(clip.file.c_str());
  if (!clip.chunk) {
    logWarn("audio: " + clip.file + ": cannot decode: " + Mix_GetError());
    return false;
  }
  int freq = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&freq, &format, &channels);
  // Mix_LoadWAV converts samples to the mixer's output format, so the length follows from that
  // format, not the file's. At 44100 Hz, 2 channels and 16 bits, a second is 176400 bytes, and
  // 88200 bytes last 0.5 s.
  double bytesPerSecond = double(freq) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
  // A streamed clip keeps its header length, because voices already playing it are timed against
  // that value.
  if (!clip.music) clip.length = bytesPerSecond > 0 ? clip.chunk->alen / bytesPerSecond : 0;
  return true;
}

// Draining channels are not free, so a finished clip's tail is not cut by a new one. When all are
// taken the count doubles, say from 16 to 32, and the first new index, 16, is returned; -1 means
// the mixer granted no more.
int AudioSystem::freeChannel() {
  for (std::size_t i = 0; i < channelOwner_.size(); ++i)
    if (channelOwner_[i] == 0) return static_cast<int>(i);
  int old = static_cast<int>(channelOwner_.size());
  int now = Mix_AllocateChannels(std::max(16, old * 2));
  channelOwner_.resize(static_cast<std::size_t>(now), 0);
  return now > old ? old : -1;
}

void AudioSystem::releaseChannel(int channel, bool halt) {
  // Voices without a channel carry -1, which must not get through: SDL_mixer would take it to mean
  // every channel.
  if (channel < 0 || channel >= static_cast<int>(channelOwner_.size())) return;
  if (halt) {
    Mix_HaltChannel(channel);
    channelOwner_[static_cast<std::size_t>(channel)] = 0;
  } else {
    channelOwner_[static_cast<std::size_t>(channel)] = 2;  // the tail may still be sounding
  }
}

// The voice is created, timed and logged even when nothing can be heard, so game timing does not
// depend on the mixer. Callers always get a nonzero id.
std::uint64_t AudioSystem::startVoice(AudioSource& source, const AudioClip& clip) {
  Voice v;
  v.source = Ref<AudioSource>(&source);
  v.clip = &clip;
  v.start = clock_;
  v.loop = source.loop;
  // Ids count up from 1 and are not reused, so a stale id cannot match a newer voice, and 0 can
  // mean none.
  std::uint64_t id = nextVoice_++;
  if (mixer_ && clip.music && musicVoice_ == 0) {
    Mix_VolumeMusic(mixVolume(source.volume));
    // The two play calls count differently: music takes the number of plays, so 1 is once, while a
    // channel takes the number of repeats, so 0 is once. For both, -1 loops forever.
    if (Mix_PlayMusic(clip.music, v.loop ? -1 : 1) == 0) {
      v.music = true;
      musicVoice_ = id;
      // A sound started during a pause is held at once, in step with the frozen clock; resumeAll
      // lets it go.
      if (paused_) Mix_PauseMusic();
    } else {
      logWarn("audio: cannot play \"" + clip.name + "\": " + Mix_GetError());
    }
  } else if (mixer_ && clip.music && !clip.chunk) {
    // The clip is one of the system's own non-const objects, so casting away const to fill in its
    // chunk is valid.
    decodeWhole(const_cast<AudioClip&>(clip));  // the stream is taken: this one plays from memory
  }
  if (mixer_ && clip.chunk && !v.music) {
    int ch = freeChannel();
    // With no channel to be had, the voice stays silent but still runs its full length.
    if (ch >= 0) {
      Mix_Volume(ch, mixVolume(source.volume));
      if (Mix_PlayChannel(ch, clip.chunk, v.loop ? -1 : 0) >= 0) {
        channelOwner_[static_cast<std::size_t>(ch)] = 1;
        v.channel = ch;
        if (paused_) Mix_Pause(ch);
      } else {
        logWarn("audio: cannot play \"" + clip.name + "\": " + Mix_GetError());
      }
    }
  }
  voices_.emplace(id, std::move(v));
  if (logKept_) log_.push_back({clip.name, world_.time().time, world_.time().unscaledTime});
  return id;
}

void AudioSystem::onSceneUnloaded() {
  // Collected first because stop() erases from voices_, which would invalidate the loop's
  // iterator.
  std::vector<AudioSource*> stop;
  for (auto& [id, v] : voices_)
    if (AudioSource* src = v.source.get(); src && src->stopWithScene) stop.push_back(src);
  for (AudioSource* src : stop) src->stop();
  // The clips of the scene left go too, but for those still playing (music that plays on); the
  // next scene loads what it plays again.
  std::set<const AudioClip*> playing;
  for (auto& [id, v] : voices_) playing.insert(v.clip);
  for (auto it = clips_.begin(); it != clips_.end();) {
    AudioClip* c = it->second.get();
    if (playing.count(c)) {
      ++it;
      continue;
    }
    if (c->chunk) {
      // A draining channel has no voice, so its clip counts as not playing although the mixer may
      // still be reading the samples. It is halted and marked free before the chunk goes.
      for (std::size_t ch = 0; ch < channelOwner_.size(); ++ch)
        if (channelOwner_[ch] == 2 && Mix_GetChunk(static_cast<int>(ch)) == c->chunk) {
          Mix_HaltChannel(static_cast<int>(ch));
          channelOwner_[ch] = 0;
        }
      Mix_FreeChunk(c->chunk);
    }
    if (c->music) Mix_FreeMusic(c->music);
    it = clips_.erase(it);
  }
}

// An id whose voice has already been retired is ignored. Clearing musicVoice_ opens the stream to
// the next long clip.
void AudioSystem::stopVoice(std::uint64_t id) {
  auto it = voices_.find(id);
  if (it == voices_.end()) return;
  releaseChannel(it->second.channel, true);
  if (it->second.music) {
    Mix_HaltMusic();
    musicVoice_ = 0;
  }
  voices_.erase(it);
}

const AudioSystem::Voice* AudioSystem::voice(std::uint64_t id) const {
  auto it = voices_.find(id);
  return it == voices_.end() ? nullptr : &it->second;
}

bool AudioSystem::voicePlaying(std::uint64_t id) const {
  const Voice* v = voice(id);
  // A loop plays until it is stopped. A one-shot of length 0 does not count as playing even at its
  // start.
  return v && (v->loop || clock_ - v->start < v->clip->length);
}

int AudioSystem::playingCount() const {
  int n = 0;
  for (auto& [id, v] : voices_)
    if (voicePlaying(id)) ++n;
  return n;
}

void AudioSystem::pauseAll() {
  if (paused_) return;
  paused_ = true;
  if (mixer_) {
    Mix_Pause(-1);
    Mix_PauseMusic();
  }
}

void AudioSystem::resumeAll() {
  if (!paused_) return;
  paused_ = false;
  if (mixer_) {
    Mix_Resume(-1);
    Mix_ResumeMusic();
  }
}

void AudioSystem::onInput() {
  // Pausing freezes this clock, and with it the end of each voice, so a paused one-shot resumes
  // with its remaining time intact.
  if (!paused_) clock_ += world_.time().unscaledDeltaTime;
  // Free the channels whose tails have finished.
  if (mixer_)
    for (std::size_t i = 0; i < channelOwner_.size(); ++i)
      if (channelOwner_[i] == 2 && !Mix_Playing(static_cast<int>(i))) channelOwner_[i] = 0;
}

double AudioSystem::nextWake() const {
  double wake = kNoWake;
  for (const auto& [id, v] : voices_) {
    // Checked before the pause test, so a voice whose source is gone asks for an immediate frame
    // even while paused, and onEndOfFrame can release it.
    if (!v.source) return 0;  // to be released
    if (v.loop || paused_) continue;
    // Started at 10 with length 0.5, a voice seen at clock 10.2 is due in 0.3 s. An overdue one
    // gives 0, not a negative wait.
    wake = std::min(wake, std::max(0.0, v.start + v.clip->length - clock_));
  }
  return wake;
}

void AudioSystem::onEndOfFrame() {
  for (auto it = voices_.begin(); it != voices_.end();) {
    Voice& v = it->second;
    AudioSource* src = v.source.get();
    bool ended = !v.loop && clock_ - v.start >= v.clip->length;
    if (!src || ended) {
      // Halts only when the source is gone. After a natural end the channel is left draining,
      // because the mixer may lag behind the frame clock and a halt would clip the last samples.
      releaseChannel(v.channel, !src);
      if (v.music) {
        if (!src) Mix_HaltMusic();
        musicVoice_ = 0;
      }
      // The id is cleared only if it is still this voice's, so a source that has moved on to
      // another voice keeps the newer one.
      if (src && src->voice_ == it->first) src->voice_ = 0;
      it = voices_.erase(it);
      continue;
    }
    // Volume is sent again each frame, which is how changes to the field reach a sound already
    // playing.
    if (v.channel >= 0) Mix_Volume(v.channel, mixVolume(src->volume));
    if (v.music) Mix_VolumeMusic(mixVolume(src->volume));
    ++it;
  }
}

}  // namespace engine
