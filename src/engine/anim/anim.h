// Sprite animation controllers: a small state machine of frame animations fired by named triggers.
//
// A SpriteAnimator sits on an object whose children are the frames (poses): each state lists child
// objects by path ("pose/a", inactive ones included), and the animator keeps exactly one of them
// active, the current frame of the current state; every other frame object it knows is inactive.
// In a scene file:
//
//   {"type": "SpriteAnimator",
//    "states": [{"name": "idle", "frames": ["pose/a", "pose/b"], "fps": 8, "loop": true},
//               {"name": "eat", "frames": ["eat/0", "eat/1", "eat/2"], "fps": 10, "loop": false,
//                "next": "idle"}],
//    "transitions": [{"from": "idle", "trigger": "eat", "to": "eat"},
//                    {"from": "*", "trigger": "fly", "to": "fly"}],
//    "initial": "idle"}
//
// State keys: "name" (required), "frames" (child paths), "fps" (frames per second, default 8),
// "loop" (default true), "next" (where a state that does not loop goes when its last frame has
// been shown for its time; without it the last frame stays). Transition keys: "from" (a state
// name, or "*" for any state), "trigger", "to". `initial` defaults to the first state.
//
// Time: frames advance in update() by the frame's game seconds (they stand still at time scale 0)
// or, with `unscaledTime`, by real seconds. Entering a state (by a trigger, by "next" or by
// play()) shows its first frame at once. Each time the animator is enabled on an active object it
// starts again from its initial state, so showing an object and then setting a trigger plays the
// triggered state. `setTrigger` fires the first transition that matches the current state (its own
// "from" before "*"); a trigger no transition knows does nothing and is not remembered. The
// named message "setTrigger" (string argument) does the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/scene.h"

namespace engine {

class SpriteAnimator : public Component {
 public:
  struct State {
    std::string name;
    std::vector<std::string> frames;  // child paths
    float fps = 8;
    bool loop = true;
    std::string next;
  };
  struct Transition {
    std::string from;  // a state name or "*"
    std::string trigger;
    std::string to;
  };

  std::vector<State> states;
  std::vector<Transition> transitions;
  std::string initial;
  bool unscaledTime = false;

  // Read the scene-file forms above; throw std::runtime_error naming the bad entry.
  void loadStates(const nlohmann::json& j);
  void loadTransitions(const nlohmann::json& j);

  void setTrigger(const std::string& trigger);
  bool play(std::string_view state);  // false (and nothing changes) for an unknown state
  void restart();                     // back to the initial state, first frame

  const std::string& currentState() const;  // empty before the animator first ran
  int frameIndex() const { return frame_; }
  SceneObject* currentFrame() const;

  void onEnable() override;
  void update() override;
  // Due when the next picture of the state is (or a state that does not loop moves on).
  double nextWake() const override;
  void onFieldsLoaded() override;

 private:
  const State* find(std::string_view name) const;
  void enter(int stateIndex);
  void show(int frame);
  SceneObject* frameObject(const std::string& path) const;

  int state_ = -1;
  int frame_ = 0;
  float time_ = 0;
  ObjectRef shown_;
};

}  // namespace engine
