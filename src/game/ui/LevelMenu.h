// The level menu "LevelMenu": one button per level, eight to a page, on pages that follow the finger
// and snap to a page after a swipe, with one dot per page. LevelMenu (on "Canvas") builds the grid
// from the template button and dot and starts levels through a black fade; SwipeHandler turns drags
// of the first touch (the mouse on the desktop) into page moves.
//
// The template button carries the level number (its first text) and, beside it, the images
// "star1" to "star3" (disabled) and "lock". An open level's button is named "level" + N and starts
// that level; a locked one keeps the template's name and shows only the lock. The grid places the
// buttons of a page in `columns` columns from the template's own position, `cellSpacing` apart, and
// the page dots in a row `dotSpacing` apart, centred on the template dot.
#pragma once

#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"

namespace engine {
class UIImage;
}

namespace game {

class LevelMenu : public engine::Component {
 public:
  engine::ObjectRef mainContainer;
  std::vector<engine::ObjectRef> groups;
  bool isMoving = false;
  engine::ObjectRef levelButton;
  engine::ObjectRef dot;
  int page = 0;
  int pages = 1;
  int perpage = 8;
  std::vector<engine::ObjectRef> gContainer;
  std::vector<engine::ObjectRef> pageDots;
  engine::Ref<engine::UIImage> mask;
  bool canmove = true;
  // Grid layout of one page (canvas units).
  int columns = 4;
  engine::Vec2 cellSpacing{220, 220};
  float dotSpacing = 44;  // page dots sit in a row centred on the template's position

  void start() override;
  void initView();

  void continueLevel();
  void playTutoial();
  void playComic();
  void openGC() {}
  void backMain();
  void loadGameScene();
  void loadMainScene();

  void move(float dis);
  void swipePage(float force);
  void clickDot(engine::SceneObject* tdot);
  void clickLevel(engine::SceneObject* tbtn);
  void GoRight();
  void GoLeft();
  void returnPage();

  void setpageDot();
  void dotclicked();
  void fadeOut();
  void fadeIn(const std::string& sceneName);
  void OnUpdateTween(float value);
  void fadeOutOver();
  void fadeInOver(const std::string& sceneName);

 private:
  void tweenToPage();
  engine::Routine swiped();
};

enum class FlickType { Inertia = 0, MoveOne = 1 };

class SwipeHandler : public engine::Component {
 public:
  bool handleSwipes = true;
  bool handleFlicks = true;
  float requiredForceForFlick = 7;
  FlickType flickType = FlickType::Inertia;
  bool lockToClosest = true;
  float maxForce = 15;
  engine::Vec3 finalPosition, startpos, endpos, oldpos;
  float length = 0;
  float startTime = 0;
  float mouseMove = 0;
  float force = 0;
  bool SW = false;
  engine::Ref<LevelMenu> levelMenu;

  bool isSwiping() const { return SW || length != 0; }

  void start() override;
  void update() override;
  // Follows a touch while there is one (or one just vanished); idle otherwise.
  double nextWake() const override;

 private:
  bool touching_ = false;  // a touch began and has not ended
};

}  // namespace game
