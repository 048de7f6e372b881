/*
 * Builds the paged level grid at start, then turns touches into page slides and button clicks into
 * scene changes. SwipeHandler feeds drag distances to LevelMenu::move and, on release, a force to
 * swipePage, which picks the page to settle on. Dragging shifts the pages inside mainContainer,
 * while settling slides mainContainer itself, so the two offsets add up. `canmove` blocks drags
 * and page steps during a slide, and `isMoving` blocks level clicks during a drag. Scene changes
 * requested by the buttons go through fadeIn, which loads the scene once the screen is black.
 */
#include "game/ui/LevelMenu.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/services/GameManager.h"
#include "game/ui/Localization.h"
#include "game/ui/MenuCommon.h"

namespace game {

void LevelMenu::start() {
  // A menu starts with time running: its fades and slides must not wait on a pause left behind.
  world().time().timeScale = 1.0f;
  // Order matters here: initView reads the star and progress data and the localized texts, so the
  // data and the language must be ready before it runs.
  GameManager::getInstance().init();
  GameData::getInstance().resetData();
  selectSystemLanguage();
  initView();
  mainContainer = world().find("mainContainer");
  groups.clear();
  // Collected after initView, so that page containers it adds under mainContainer are included.
  // swipePage indexes this list by `page`.
  if (mainContainer)
    for (auto& c : mainContainer->children()) groups.emplace_back(c.get());
  GameManager::getInstance().playMusic("bgmusic", false);
}

void LevelMenu::initView() {
  auto& gd = GameData::getInstance();
  float pageWidth = 0;
  if (auto* bg = object().findChild("bg"))
    if (auto* rt = bg->getComponent<engine::RectTransform>()) pageWidth = rt->size().x;

  // `pages` serves as the highest page index, not as a count, which is why the dot loop includes
  // it. With 20 levels at 8 to a page it is 2, giving dots 0, 1 and 2.
  pages = GameData::totalLevel / perpage;
  pageDots.clear();
  if (dot)
    for (int i = 0; i <= pages; ++i) {
      engine::SceneObject* d = world().instantiate(*dot, dot->parent());
      d->setActive(true);
      // clickDot reads the page number back from this name, starting at the fifth character, so
      // the prefix must stay four characters long.
      d->setName("dot_" + std::to_string(i));
      engine::Vec3 at = dot->transform().localPosition();
      // Centres the row on the template: with pages = 2 and a spacing of 44 the offsets are -44, 0
      // and 44.
      at.x += dotSpacing * (static_cast<float>(i) - static_cast<float>(pages) * 0.5f);
      d->transform().setLocalPosition(at);
      pageDots.emplace_back(d);
    }
  setpageDot();
  fadeOut();

  if (!levelButton || !levelButton->parent()) return;
  gContainer.clear();
  gContainer.emplace_back(levelButton->parent());
  levelButton->transform().setLocalScale({1, 1, 1});
  // The containers are copied before any level button is made. Copying later would carry the first
  // page's buttons into every other page.
  while (perpage * static_cast<int>(gContainer.size()) < GameData::totalLevel) {
    engine::SceneObject* first = gContainer.front().get();
    engine::SceneObject* copy = world().instantiate(*first, first->parent());
    copy->transform().setLocalPosition({pageWidth * static_cast<float>(gContainer.size()), 0, 0});
    gContainer.emplace_back(copy);
  }

  engine::Vec3 origin = levelButton->transform().localPosition();
  for (int j = 0; j < GameData::totalLevel; ++j) {
    int level = j + 1;
    // Level 14 with 8 to a page and 4 columns: j = 13 goes to container 1, cell 5, hence column 1
    // and row 1, one spacing right of the template and one below it.
    engine::SceneObject* btn = world().instantiate(*levelButton, gContainer[static_cast<std::size_t>(j / perpage)].get());
    btn->setActive(true);
    btn->transform().setLocalScale({1, 1, 1});
    int cell = j % perpage;
    int cols = std::max(1, columns);
    btn->transform().setLocalPosition({origin.x + cellSpacing.x * static_cast<float>(cell % cols),
                                       origin.y - cellSpacing.y * static_cast<float>(cell / cols), origin.z});
    auto* label = btn->getComponentInChildren<engine::UIText>(true);
    if (label) label->setText(std::to_string(level));
    engine::SceneObject* beside = label ? label->object().parent() : btn;
    // `lvStar` is indexed by level number, not by j. A level beyond its end shows no stars, and at
    // most three are lit.
    if (level < static_cast<int>(gd.lvStar.size())) {
      int stars = gd.lvStar[static_cast<std::size_t>(level)];
      for (int k = 1; k <= stars && k <= 3; ++k)
        if (auto* s = beside->findChild("star" + std::to_string(k)))
          if (auto* img = s->getComponent<engine::UIImage>()) img->setEnabled(true);
    }
    // Open when reached, and only when its scene is there.
    bool open = (j == 0 || j < gd.levelPassed) && GameData::hasLevelScene(level);
    // With levelPassed = 3, levels 1 to 3 are open; with 0, only level 1 can be. Only open buttons
    // get a listener, and their name doubles as the scene name that clickLevel loads.
    if (open) {
      btn->setName("level" + std::to_string(level));
      if (auto* b = btn->getComponent<engine::Button>()) {
        // The listener holds references that it tests on each click, rather than raw pointers to
        // the menu and the button.
        engine::Ref<LevelMenu> self(this);
        engine::ObjectRef me(btn);
        b->addListener([self, me](engine::SceneObject*) {
          if (self && me) self->clickLevel(me.get());
        });
      }
      if (auto* lock = beside->findChild("lock"))
        if (auto* img = lock->getComponent<engine::UIImage>()) img->setEnabled(false);
    } else if (label) {
      label->setEnabled(false);
    }
  }

  if (auto* header = world().find("header"))
    if (auto* title = header->findChild("title"))
      if (auto* t = title->getComponent<engine::UIText>()) t->setText(Localization::Get("levelTitle"));
  if (auto* confirm = world().find("confirm"))
    if (auto* t = confirm->getComponentInChildren<engine::UIText>(true)) t->setText(Localization::Get("btnContinue"));
}

void LevelMenu::setpageDot() {
  for (std::size_t i = 0; i < pageDots.size(); ++i)
    if (pageDots[i])
      if (auto* img = pageDots[i]->getComponent<engine::UIImage>())
        img->setColor({1, 1, 1, static_cast<int>(i) == page ? 1.0f : 0.5f});
}

// Shifts each page rather than mainContainer. The shift is not undone afterwards; tweenToPage
// allows for it by reading the page's current position.
void LevelMenu::move(float dis) {
  if (!canmove || !mainContainer) return;
  for (auto& c : mainContainer->children()) {
    engine::Vec3 p = c->transform().localPosition();
    c->transform().setLocalPosition({p.x + dis, p.y, p.z});
  }
  isMoving = true;
}

// Only the size of `f` counts; the direction comes from where the current page's origin lies on
// the screen. On a screen 1000 wide with the origin at 300, a force of 1 or more goes to the next
// page, because 300 is below 500, while a weaker one returns, because 300 is not below 250. At the
// first or last page the menu slides back instead.
void LevelMenu::swipePage(float f) {
  if (page >= 0 && page < static_cast<int>(groups.size()) && groups[static_cast<std::size_t>(page)]) {
    engine::SceneObject* g = groups[static_cast<std::size_t>(page)].get();
    float p = g->transform().position().x;
    if (auto* rt = g->getComponent<engine::RectTransform>()) p = rt->screenMatrix().apply({0, 0}).x;
    int w = static_cast<int>(engine::Input::get().screenSize().x);
    bool right = false, left = false;
    if (std::fabs(f) < 1) {
      right = p < static_cast<float>(w / 4);
      left = !right && p > static_cast<float>(w);
    } else {
      right = p < static_cast<float>(w / 2);
      left = !right && p > static_cast<float>(w / 2);
    }
    if (right) {
      if (page >= 0 && page < pages) GoRight();
      else returnPage();
    } else if (left) {
      if (page >= 1 && page <= pages) GoLeft();
      else returnPage();
    } else {
      returnPage();
    }
  }
  // Replaces a routine still pending from an earlier release.
  stopRoutine("swiped");
  startRoutine("swiped", swiped());
}

// Keeps `isMoving` set until the frame ends, so a button click arriving in the same frame as the
// release is still ignored by clickLevel.
engine::Routine LevelMenu::swiped() {
  co_await engine::endOfFrame();
  isMoving = false;
}

// Callers clear `canmove` first, so the early return must set it again, or the menu would stay
// locked. Otherwise dotclicked does so when the slide completes.
void LevelMenu::tweenToPage() {
  if (!mainContainer || page < 0 || page >= static_cast<int>(mainContainer->childCount())) {
    canmove = true;
    return;
  }
  // Cancels the page's own offset. If page 1 was laid out at 1000 and dragged to 700, the
  // container slides to -700 and the page ends at 0.
  float target = -mainContainer->child(static_cast<std::size_t>(page))->transform().localPosition().x;
  engine::tween::localMoveX(mainContainer.get(), target, 0.3f)
      .ease(engine::tween::Ease::OutExpo)
      .setUpdate(true)
      .link(this)
      .onComplete([this] { dotclicked(); });
}

void LevelMenu::GoRight() {
  if (!canmove || page >= pages) return;
  ++page;
  canmove = false;
  tweenToPage();
  GameManager::getInstance().playSfx("push");
}

void LevelMenu::GoLeft() {
  if (!canmove || page <= 0) return;
  --page;
  canmove = false;
  tweenToPage();
  GameManager::getInstance().playSfx("push");
}

void LevelMenu::returnPage() {
  canmove = false;
  tweenToPage();
}

// The clicked object is a child of the dot, so the number comes from the parent's name: "dot_3"
// gives page 3. A name without a readable number leaves the page unchanged. Unlike GoRight and
// GoLeft, this does not wait for `canmove`.
void LevelMenu::clickDot(engine::SceneObject* tdot) {
  if (!tdot || !tdot->parent()) return;
  const std::string& name = tdot->parent()->name();
  if (name.size() <= 4) return;
  try {
    page = std::clamp(std::stoi(name.substr(4)), 0, pages);
  } catch (const std::exception&) {
    return;
  }
  GameManager::getInstance().playSfx("click");
  canmove = false;
  tweenToPage();
}

// Runs at the end of a slide, so the dots change when the page arrives, not when the slide begins.
void LevelMenu::dotclicked() {
  canmove = true;
  setpageDot();
}

void LevelMenu::clickLevel(engine::SceneObject* tbtn) {
  if (isMoving || !tbtn) return;
  fadeIn(tbtn->name());
  GameManager::getInstance().playSfx("click");
}

// Starts the highest reached level, kept between 1 and totalLevel: a levelPassed of 0 gives level
// 1.
void LevelMenu::continueLevel() {
  auto& gd = GameData::getInstance();
  int level = gd.levelPassed < GameData::totalLevel ? gd.levelPassed : GameData::totalLevel;
  if (level == 0) level = 1;
  while (level > 1 && !GameData::hasLevelScene(level)) --level;  // the last level that is there
  gd.cLevel = level;
  fadeIn(GameData::levelSceneName(level));
  GameManager::getInstance().playSfx("click");
}

void LevelMenu::playTutoial() { fadeIn("Level0"); }
void LevelMenu::playComic() { fadeIn("startCutScene"); }

void LevelMenu::backMain() {
  GameManager::getInstance().playSfx("click");
  fadeIn("MainMenu");
}

void LevelMenu::loadGameScene() { world().loadScene("Game"); }
void LevelMenu::loadMainScene() { world().loadScene("MainMenu"); }

// The names describe the black mask: fadeOut takes it away to reveal the menu, fadeIn brings it in
// before a scene change.
void LevelMenu::fadeOut() {
  fadeFromBlack(mask.get(), this, true, [this] { fadeOutOver(); });
}

void LevelMenu::fadeIn(const std::string& sceneName) {
  // The next scene's pictures are made while the screen fades.
  if (fadeToBlack(mask.get(), this, true, [this, sceneName] { fadeInOver(sceneName); })) world().prepareScene(sceneName);
}

void LevelMenu::OnUpdateTween(float value) { setMaskAlpha(mask.get(), value); }

void LevelMenu::fadeOutOver() {
  if (mask) mask->object().setActive(false);
}

void LevelMenu::fadeInOver(const std::string& sceneName) { world().loadScene(sceneName); }

// ---- SwipeHandler --------------------------------------------------------------------------------

void SwipeHandler::start() {
  if (auto* canvas = world().find("Canvas")) levelMenu = canvas->getComponent<LevelMenu>();
}

// `touching_` keeps updates coming after a touch has vanished, so that update can still settle the
// page.
double SwipeHandler::nextWake() const {
  return touching_ || engine::Input::get().touchCount() > 0 ? 0 : engine::kNoWake;
}

void SwipeHandler::update() {
  auto& input = engine::Input::get();
  if (input.touchCount() < 1) {
    // A touch that vanished without ending (the window lost focus): cancelled.
    if (touching_) {
      touching_ = false;
      SW = false;
      // A force of 15 selects the half-screen rule in swipePage, so the page still snaps into
      // place.
      if (auto* lm = levelMenu.get()) lm->swipePage(15);
    }
    return;
  }
  engine::Touch touch = input.touch();
  touching_ = touch.phase != engine::TouchPhase::Ended;
  // Screen y is stored in z, so the distances below include vertical movement.
  engine::Vec3 pos{touch.position.x, 0, touch.position.y};
  auto& time = world().time();
  float now = static_cast<float>(time.time);
  switch (touch.phase) {
    case engine::TouchPhase::Began:
      startTime = now;
      finalPosition = {};
      length = 0;
      SW = false;
      startpos = oldpos = pos;
      break;
    case engine::TouchPhase::Moved:
      SW = true;
      if (handleSwipes && pos.x != oldpos.x) {
        engine::Vec3 d = pos - oldpos;
        float sign = d.x < 0 ? -1.0f : 1.0f;
        // The whole drag distance counts, with the sign of its horizontal part. A step of 3 left
        // and 4 up has length 5; at a deltaTime of 0.02 the pages move by -5 * 0.02 * 40 = -4.
        if (auto* lm = levelMenu.get()) lm->move(sign * d.length() * time.deltaTime * 40.0f);
      }
      oldpos = pos;
      break;
    case engine::TouchPhase::Stationary:
      SW = false;
      break;
    case engine::TouchPhase::Ended: {
      endpos = pos;
      finalPosition = endpos - startpos;
      float sign = finalPosition.x < 0 ? -1.0f : 1.0f;
      // 300 pixels to the left at a deltaTime of 0.02 give -2.1; released after 0.2 seconds, that
      // is a force of -10.5, within the default limit of 15.
      length = sign * finalPosition.length() * time.deltaTime * 0.35f;
      float elapsed = now - startTime;
      // A press and release within one frame has no duration: count it as the strongest push in
      // its direction (none for no movement) rather than dividing by zero.
      float raw = elapsed > 0 ? length / elapsed : (length > 0 ? maxForce : length < 0 ? -maxForce : 0.0f);
      force = std::clamp(raw, -maxForce, maxForce);
      if (auto* lm = levelMenu.get()) lm->swipePage(force);
      break;
    }
  }
}

// Other code and scene data reach these members by the quoted names, so a renamed method should
// keep its string. The page lists and `pages` are absent because they are computed at start.
LW_COMPONENT(LevelMenu) {
  t.field("mainContainer", &LevelMenu::mainContainer);
  t.field("levelButton", &LevelMenu::levelButton);
  t.field("dot", &LevelMenu::dot);
  t.field("mask", &LevelMenu::mask);
  t.field("perpage", &LevelMenu::perpage);
  t.field("columns", &LevelMenu::columns);
  t.field("cellSpacing", &LevelMenu::cellSpacing);
  t.field("dotSpacing", &LevelMenu::dotSpacing);
  t.message("continueLevel", &LevelMenu::continueLevel);
  t.message("playTutoial", &LevelMenu::playTutoial);
  t.message("playComic", &LevelMenu::playComic);
  t.message("openGC", &LevelMenu::openGC);
  t.message("backMain", &LevelMenu::backMain);
  t.message("loadGameScene", &LevelMenu::loadGameScene);
  t.message("loadMainScene", &LevelMenu::loadMainScene);
  t.message("clickDot", &LevelMenu::clickDot);
  t.message("clickLevel", &LevelMenu::clickLevel);
  t.message("GoRight", &LevelMenu::GoRight);
  t.message("GoLeft", &LevelMenu::GoLeft);
  t.message("dotclicked", &LevelMenu::dotclicked);
  t.message("OnUpdateTween", &LevelMenu::OnUpdateTween);
  t.message("fadeOutOver", &LevelMenu::fadeOutOver);
  t.message("fadeInOver", &LevelMenu::fadeInOver);
}

LW_COMPONENT(SwipeHandler) {
  t.field("handleSwipes", &SwipeHandler::handleSwipes);
  t.field("handleFlicks", &SwipeHandler::handleFlicks);
  t.field("requiredForceForFlick", &SwipeHandler::requiredForceForFlick);
  t.field("flickType", &SwipeHandler::flickType);
  t.field("lockToClosest", &SwipeHandler::lockToClosest);
  t.field("maxForce", &SwipeHandler::maxForce);
}

}  // namespace game
