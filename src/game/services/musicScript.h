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
  double nextWake() const override { return engine::kNoWake; }  // the back key is an input event

  // Plays `clip` on the pool. A looped clip already on the pool is restarted instead of duplicated.
  // Returns the source, or nullptr when there is no clip.
  engine::AudioSource* PlayAudioClip(const engine::AudioClip* clip, bool isloop);

  // One recycling step: destroys the oldest sources while more than 30 are listed.
  void recycle();

  // Reacts to the back key: first it closes the topmost open panel (BackClose); with none open, the
  // scene change of backKeyTarget, with the time scale back to 1; where the key leads nowhere, the
  // scene's "PanelQuit" question opens when it has one (the main menu), else nothing changes, the
  // time scale included.
  void onBackKey();

 private:
  engine::Routine recycleLoop();
  bool isCopy_ = false;
};

// On a panel's root: the back key presses `button` (the panel's own close or cancel button, so the
// panel closes the way it always does) while the panel is open. With several open, the one drawn
// last (latest in the scene's order) is closed first.
class BackClose : public engine::Component {
 public:
  engine::ObjectRef button;

  // Presses the button of the topmost open panel; false when none is open.
  static bool closeTopmost(engine::World& w);
};

}  // namespace game
