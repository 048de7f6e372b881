// The hint panels of a level scene.
//
// PanelTips (the scene object "PanelTips", opened by the level's tips button) lists the three tips
// of the current level N. The tip counter, the preference "level" + N + "tips", says how many are
// open: rows below the counter show their text ("level" + N + "tips" + i), the row at the counter
// offers the next tip (its button opens the promotion popup, whose link adds one to the counter),
// later rows are locked. While the panel is shown the game is paused (time scale 0) and input to
// the level is locked; closing it gives both back.
//
// Layout the panel expects (names are exact):
//   PanelTips
//     bg                      the sliding part; its local position when first opened is the closed one
//       Header/Text 1, Header/Text 2    the title
//       bar0, bar1, bar2      one row each: "Text" (UI text), "btnOpenTip" (button), "locked" (picture)
//       btnClose
//
// The shared pieces of the level's panels live here too: slides on unscaled time, texts by key,
// the coin display, and the rule that the level's own buttons open no panel while the level is
// locked, won or failed.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/scene.h"
#include "engine/tween/tween.h"

namespace engine {
class UIText;
}

namespace game {

namespace panels {

constexpr int kTipPrice = 20;   // coins for the single tip of a level
constexpr int kSkipPrice = 60;  // coins for skipping a level

// Slides `part` along its local y to `y` in `seconds` of real time (out-expo), so it runs while the
// game stands still. Any slide of `part` still running is stopped first. `done` runs at the end
// unless `owner` has gone by then.
engine::tween::Tween slideY(engine::Component& owner, engine::SceneObject* part, float y, float seconds,
                            std::function<void()> done = {});
// The UI text at `path` below `root` (inactive objects included); nullptr when there is none.
engine::UIText* textAt(engine::SceneObject* root, std::string_view path);
// Sets the text at `path` below `root` to the localized text of `key`.
void setTextKey(engine::SceneObject* root, std::string_view path, const std::string& key);
// Sets the caption of the button at `path` below `root` (the first UI text in or under it).
void setCaptionKey(engine::SceneObject* root, std::string_view path, const std::string& key);
// Shows GameData's coin balance in the level controller's coin text.
void showCoins();
// The tip counter of the current level: the preference "level" + cLevel + "tips".
std::string tipCounterKey();
// Whether the level's own buttons may open a panel now: not while input is locked (an animation,
// another panel) and not once the level is won or failed.
bool levelAcceptsPanels();

}  // namespace panels

// PanelButton: put beside a Button of the level scene to open a panel with it. A click calls the
// operation named `message` ("showMe") on the components of `panel` directly, because a panel is
// inactive until it is shown and an inactive object hears no named message.
class PanelButton : public engine::Component {
 public:
  engine::ObjectRef panel;
  std::string message = "showMe";

  void awake() override;
  void open(engine::SceneObject* pressed);
};

class PanelTips : public engine::Component {
 public:
  engine::ObjectRef bg;
  engine::ObjectRef btnClose;
  engine::Vec3 startPos{};
  std::vector<engine::Ref<engine::UIText>> tipTexts;
  std::vector<engine::ObjectRef> tipButtons;
  std::vector<engine::ObjectRef> locked;
  engine::ObjectRef panelNoTip;

  static constexpr float kOpenY = 1.0f;
  static constexpr float kSlideSeconds = 0.2f;

  void onEnable() override;
  void onDisable() override;

  // Redraws the rows from the tip counter.
  void refreshTips();
  // No advert could be played, or it failed: the no-tip notice.
  void noReward();
  void rewardError();
  void clickClose();
  void clickTipDetail(engine::SceneObject* g);

 private:
  void firstOpen();
  bool filled_ = false;
  bool closing_ = false;
};

}  // namespace game
