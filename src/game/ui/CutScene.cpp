/*
 * Runs the opening comic: pictures fade in one after another, speech bubbles and sounds follow,
 * and a fade to black leads to the next scene. start prepares the pictures and texts, then
 * timeline drives the steps, with n carrying the current picture from fadeInPicture to showText.
 * The last picture hands over to secondBubble, which ends in closing; the skip button reaches the
 * same closing early.
 */
#include "game/ui/CutScene.h"

#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/Store.h"
#include "game/services/GameManager.h"
#include "game/ui/Localization.h"
#include "game/ui/MenuCommon.h"

namespace game {

namespace {

void setBubbleText(engine::SceneObject* pic, const char* bubble, const std::string& key) {
  if (!pic) return;
  if (auto* t = pic->findChild(std::string(bubble) + "/Text"))
    if (auto* text = t->getComponent<engine::UIText>()) text->setText(Localization::Get(key));
}

// Switches on the image and text components, not the object itself; a missing part is passed over.
void enableBubble(engine::SceneObject* pic, const char* bubble) {
  engine::SceneObject* b = pic ? pic->findChild(bubble) : nullptr;
  if (!b) return;
  if (auto* img = b->getComponent<engine::UIImage>()) img->setEnabled(true);
  if (auto* t = b->findChild("Text"))
    if (auto* text = t->getComponent<engine::UIText>()) text->setEnabled(true);
}

}  // namespace

void CutScene::start() {
  // The comic runs on game time: whatever paused the scene before it does not hold it.
  world().time().timeScale = 1.0f;
  startRoutine(firstFrame());
  startRoutine("tick", tick());
  // Chosen before the loop below fetches the bubble texts.
  selectSystemLanguage();
  GameManager::getInstance().playMusic("bgMorning", false);
  pics.clear();
  for (int i = 0; i <= 4; ++i) {
    engine::SceneObject* pic = world().find("pic" + std::to_string(i));
    auto* img = pic ? pic->getComponent<engine::UIImage>() : nullptr;
    // A missing picture still gets an entry, so that the index in pics stays equal to the
    // picture's number.
    pics.emplace_back(img);
    // White with alpha 0: the picture is invisible until fadeInPicture raises the alpha to 1.
    if (img) img->setColor({1, 1, 1, 0});
    if (i <= 3) {
      setBubbleText(pic, "bubble", "startCut" + std::to_string(i));
    } else {
      setBubbleText(pic, "bubble0", "startCut4_0");
      setBubbleText(pic, "bubble1", "startCut4_1");
    }
  }
  startRoutine("timeline", timeline());
}

engine::Routine CutScene::firstFrame() { co_await engine::nextFrame(); }

engine::Routine CutScene::tick() {
  for (;;) {
    co_await engine::seconds(1.0f);
    ++ticks;
  }
}

void CutScene::fadeInPicture(int index) {
  // Recorded even when the picture is missing, because showText uses n to pick the bubble. It must
  // therefore run before the showText meant for that picture.
  n = index;
  if (index < 0 || index >= static_cast<int>(pics.size())) return;
  if (auto* img = pics[static_cast<std::size_t>(index)].get()) engine::tween::fade(&img->object(), 1.0f, 1.0f);
}

void CutScene::ringBell() {
  auto& gm = GameManager::getInstance();
  if (auto* bell = world().find("dingdong")) {
    if (auto* img = bell->getComponent<engine::UIImage>()) img->setEnabled(true);
    // Both tweens start after 0.2 s and run beside the timeline: the bell has faded out at 2.2 s,
    // while its move ends at 3.2 s.
    engine::tween::localMoveBy(bell, {100, 0, 0}, 3.0f).delay(0.2f);
    engine::tween::fade(bell, 0.0f, 2.0f).delay(0.2f);
  }
  gm.playSfx("dingdong");
}

// Each step waits its delay after the step before it ran.
engine::Routine CutScene::timeline() {
  // Counted from the start, the pictures appear at 0, 5, 7, 8.5 and 11.5 s and their texts at 2,
  // 6, 7.5, 9.5 and 12.5 s. The second bubble follows at 14.5 s and closing at 19.5 s.
  auto& gm = GameManager::getInstance();
  fadeInPicture(0);
  co_await engine::seconds(2.0f);
  showText();
  co_await engine::seconds(2.0f);
  ringBell();
  co_await engine::seconds(1.0f);
  fadeInPicture(1);
  gm.playSfx("enman");
  co_await engine::seconds(1.0f);
  showText();
  co_await engine::seconds(1.0f);
  fadeInPicture(2);
  co_await engine::seconds(0.5f);
  gm.playSfx("erman");
  showText();
  co_await engine::seconds(1.0f);
  fadeInPicture(3);
  co_await engine::seconds(1.0f);
  showText();
  co_await engine::seconds(2.0f);
  fadeInPicture(4);
  co_await engine::seconds(1.0f);
  gm.playSfx("boysmile");
  showText();
}

void CutScene::showText() {
  if (n < 0 || n >= static_cast<int>(pics.size())) return;
  engine::UIImage* img = pics[static_cast<std::size_t>(n)].get();
  // Without an image component the picture is looked up by name, so its bubble can still appear.
  engine::SceneObject* pic = img ? &img->object() : world().find("pic" + std::to_string(n));
  if (n <= 3) {
    enableBubble(pic, "bubble");
    return;
  }
  enableBubble(pic, "bubble0");
  startRoutine("bubble1", secondBubble());
}

engine::Routine CutScene::secondBubble() {
  co_await engine::seconds(2.0f);
  engine::UIImage* img = pics.size() > 4 ? pics[4].get() : nullptr;
  enableBubble(img ? &img->object() : world().find("pic4"), "bubble1");
  engine::logInfo("ticks" + std::to_string(ticks));
  co_await engine::seconds(5.0f);
  closing();
}

// "btnSkip": the comic ends at once with the same fade and the same next scene as at its end.
void CutScene::OnClick(engine::SceneObject* g) {
  if (!g || g->name() != "btnSkip" || closing_) return;
  GameManager::getInstance().playSfx("click");
  // Ends the timeline and a waiting secondBubble, so no further picture or sound starts during the
  // closing fade.
  stopAllRoutines();
  closing();
}

void CutScene::closing() {
  // The end of the comic and the skip button both lead here; the flag lets just the first start
  // the fade and the scene change.
  if (closing_) return;
  closing_ = true;
  if (auto* skip = world().find("btnSkip")) skip->setActive(false);
  engine::SceneObject* maskObject = world().findAny("mask");
  auto* mask = maskObject ? maskObject->getComponent<engine::UIImage>() : nullptr;
  auto finish = [this] {
    // The flag is read before it is set: the first run finds 0 and loads "Level0", later runs find
    // 1 and load "LevelMenu".
    world().loadScene(store::getInt("StartCutPlayed", 0) == 1 ? "LevelMenu" : "Level0");
    store::setInt("StartCutPlayed", 1);
  };
  // Without a mask image there is nothing to fade, so the scene changes at once.
  if (!mask) {
    finish();
    return;
  }
  maskObject->setActive(true);
  mask->setEnabled(true);
  // Starts as transparent black, so the 2 s fade to alpha 1 darkens the screen before finish loads
  // the scene.
  mask->setColor({0, 0, 0, 0});
  engine::tween::fade(maskObject, 1.0f, 2.0f).ease(engine::tween::Ease::Linear).link(this).onComplete(finish);
}

LW_COMPONENT(CutScene) {
  t.field("n", &CutScene::n);
  t.message("showText", &CutScene::showText);
  t.message("OnClick", &CutScene::OnClick);
}

}  // namespace game
