// musicScript: the sound pool on the scene object "music". The first pool survives every scene
// load; copies placed in later scenes remove themselves. It owns the audio sources of music and
// effects, recycles one-shot sources (15 at a time once more than 30 exist) and answers the
// platform back key.
#pragma once

#include <vector>

#include "engine/audio/audio.h"
#include "engine/scene/scene.h"

namespace game {

class musicScript : public engine::Component {
 public:
  static inline engine::Ref<musicScript> instance;
  std::vector<engine::Ref<engine::AudioSource>> asgroups;  // one-shot sources, oldest first

  static constexpr std::size_t kRecycleAbove = 30;
  static constexpr std::size_t kRecycleCount = 15;

  void awake() override;
  void update() override;

  // Plays `clip` on the pool. A looped clip already on the pool is restarted instead of duplicated.
  // Returns the source, or nullptr when there is no clip.
  engine::AudioSource* PlayAudioClip(const engine::AudioClip* clip, bool isloop);

  // One recycling step: destroys the oldest sources while more than 30 are listed.
  void recycle();

  // Reacts to the back key: the scene change of backKeyTarget, with the time scale back to 1; where
  // the key leads nowhere (the tutorial, the main menu) nothing changes, the time scale included.
  void onBackKey();

 private:
  engine::Routine recycleLoop();
  bool isCopy_ = false;
};

}  // namespace game
