/*
 * Draws a secret recipe of four ingredients, shows it as colours on the pages of a calendar, and
 * judges what the player drops in the pot. The ingredient number, 1 to 7, links the parts: it is
 * drawn at the start, looked up as a colour for a page, and compared with each drop. Lighting the
 * fire fixes the verdict, and a timed routine then plays the cooking and one of three endings. The
 * page colours can be filled only after the recipe is drawn.
 */
#include "game/levels/level5Handler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/anim/anim.h"
#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

// Turns channels of 0 to 255 into the engine's 0 to 1, with full opacity: 255 becomes 1.0 and 51
// becomes 0.2.
constexpr engine::Color rgb(int r, int g, int b) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
}

// The drop params in ingredient order: index k - 1 is ingredient k.
constexpr std::array<const char*, 7> kDropParams = {"dropCola",   "dropCarrot", "dropQiezi", "dropBanana",
                                                    "dropLajiao", "dropTomato", "dropWine"};

void setSpriteColor(const engine::ObjectRef& o, engine::Color c) {
  if (!o) return;
  if (auto* r = o->getComponent<engine::SpriteRenderer>()) r->setColor(c);
}

}  // namespace

// The order must match kDropParams. If only one of the tables were reordered, a page would show
// the colour of one ingredient while the drop check expected another.
const std::array<engine::Color, 7> level5Handler::allColor = {
    rgb(116, 88, 23),  // cola
    rgb(240, 117, 20), // carrot
    rgb(112, 46, 142), // aubergine
    rgb(255, 235, 4),  // banana
    rgb(0, 255, 0),    // chilli
    rgb(255, 0, 0),    // tomato
    rgb(119, 40, 54),  // wine
};

// Returns 1 to 7, or 0 for a parameter that is not an ingredient. For example "dropBanana" sits at
// index 3 and gives 4, whose colour is allColor[3].
int level5Handler::ingredientOf(const std::string& param) {
  for (std::size_t k = 0; k < kDropParams.size(); ++k)
    if (param == kDropParams[k]) return static_cast<int>(k) + 1;
  return 0;
}

void level5Handler::start() {
  bindByName();
  drawRecipe();
  findCalendar();
  for (int i = 0; i < 4; ++i) {
    // Ingredient numbers start at 1 and the colour table at 0, hence the minus one. This also
    // needs drawRecipe() to have run, because an undrawn 0 would index before the table.
    numBgColor[static_cast<std::size_t>(i)] = allColor[static_cast<std::size_t>(bgColorIndex[static_cast<std::size_t>(i)] - 1)];
    if (static_cast<std::size_t>(i) < dayData.size()) setActive(dayData[static_cast<std::size_t>(i)], false);
    if (static_cast<std::size_t>(i) < riliNum.size()) setActive(riliNum[static_cast<std::size_t>(i)], false);
  }
  showPage(0);
  GameManager::getInstance().playMusic("bgmusic1", false);
}

// Four distinct ingredients out of seven; a number already drawn is drawn again.
void level5Handler::drawRecipe() {
  bgColorIndex = {};
  auto& rnd = world().random();
  // i advances only when a new number is stored. Draws of 3, 3, 5, 1, 6 give the recipe 3, 5, 1,
  // 6, the second 3 being thrown away. At most three numbers are taken at any draw, so a free one
  // is always left to find.
  for (std::size_t i = 0; i < bgColorIndex.size();) {
    int k = rnd.range(1, 7);
    // Only the first i slots are searched, as the rest still hold the zeros from the reset.
    if (std::find(bgColorIndex.begin(), bgColorIndex.begin() + static_cast<std::ptrdiff_t>(i), k) !=
        bgColorIndex.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    bgColorIndex[i++] = k;
  }
}

void level5Handler::findCalendar() {
  // Cleared first so that a second call would rebuild the lists instead of adding to them. If the
  // calendar is missing they stay empty, and the size checks in start() and showPage() let the
  // level run without it.
  dayData.clear();
  riliNum.clear();
  numBgSp = nullptr;
  engine::SceneObject* calendar = world().find("calendar");
  if (!calendar) {
    engine::logWarn("level5: no object \"calendar\" in the scene; the recipe cannot be shown");
    return;
  }
  // A child that is not found still takes its place in the list, which keeps the index equal to
  // the page number.
  for (int i = 0; i < 4; ++i) dayData.emplace_back(calendar->findChild("date" + std::to_string(i)));
  numBgSp = calendar->findChild("rilibg2");
  if (numBgSp)
    for (int i = 0; i < 4; ++i) riliNum.emplace_back(numBgSp->findChild("month" + std::to_string(i)));
}

// The page must be 0 to 3: the two lists are checked for size, but the colour lookup is not. Both
// callers keep to this, one passing 0 and the other a remainder of 4.
void level5Handler::showPage(int page) {
  for (auto& d : dayData) setActive(d, false);
  for (auto& m : riliNum) setActive(m, false);
  auto p = static_cast<std::size_t>(page);
  if (p < dayData.size()) setActive(dayData[p], true);
  if (p < riliNum.size()) setActive(riliNum[p], true);
  setSpriteColor(numBgSp, numBgColor[p]);
}

void level5Handler::dropFood(int foodIndex) {
  // The drawn numbers are distinct, so at most one slot matches. Dropping a right ingredient twice
  // raises nDroped twice but marks the same slot, so two of one and two other right ones make four
  // drops with only three slots marked.
  for (std::size_t i = 0; i < bgColorIndex.size(); ++i)
    if (foodIndex == bgColorIndex[i]) correct[i] = true;
  ++nDroped;
  playSound("putong");
}

void level5Handler::onDrop(const std::string& param) {
  // A result of 0 counts as false, so an unknown parameter is neither counted nor heard.
  if (int k = ingredientOf(param)) dropFood(k);
}

void level5Handler::openFridges() {
  setActive(fridgeOpen, true);
  setActive(fridge, false);
  fridgeIsOpen = true;
  playSound("kata");
}

void level5Handler::closeFridge() {
  setActive(fridgeOpen, false);
  setActive(fridge, true);
  fridgeIsOpen = false;
  playSound("kata");
}

void level5Handler::touchRiLi() {
  // After page 3 the calendar goes back to page 0.
  cDate = (cDate + 1) % 4;
  showPage(cDate);
  playSound("paper");
}

void level5Handler::touchMe() {
  showHide(girlstand.get(), false);
  slap(girlslap1.get(), girlslap2.get(), true, Stop::None);
}

level5Handler::Outcome level5Handler::judge() const {
  // The count is tested before the contents, so three drops boil over, and so do five even if all
  // four right ones are among them. With exactly four, all slots marked means each right
  // ingredient went in once, in whatever order.
  if (nDroped != 4) return Outcome::BoiledOver;
  return std::all_of(correct.begin(), correct.end(), [](bool c) { return c; }) ? Outcome::Praise : Outcome::Ill;
}

void level5Handler::openFire() {
  lockInput(true);
  if (switcher) switcher->transform().setRotation(-90.0f);
  showHide(fire.get(), true);
  showHide(cookBubble1.get(), true);
  // The flame flickers while it burns.
  if (fire) tw::scaleY(fire.get(), fire->transform().localScale().y * 1.12f, 0.18f).loops(-1, tw::LoopType::Yoyo).link(this);
  playSound("boil");
  // The verdict is reached now and passed by value, so nothing that happens during the cooking can
  // change it.
  startRoutine("cooking", cooking(judge()));
}

// Counted from the fire being lit, the second and third bubbles come at 0.1 s and 0.2 s, she
// starts to cook at 1 s, and the ending follows at 4 s.
engine::Routine level5Handler::cooking(Outcome outcome) {
  co_await engine::seconds(0.1f);
  showHide(cookBubble2.get(), true);
  co_await engine::seconds(0.1f);
  showHide(cookBubble3.get(), true);
  co_await engine::seconds(0.8f);
  showHide(girlstand.get(), false);
  showHide(girlcook.get(), true);
  co_await engine::seconds(3.0f);

  showHide(girlcook.get(), false);
  switch (outcome) {
    case Outcome::Praise:
      showHide(girlpraise.get(), true);
      startGameWin(1.0f, Stop::None);
      GameManager::getInstance().stopMusic("boil");
      playSound("en");
      break;
    case Outcome::Ill:
      showHide(girlpuke.get(), true);
      startGameFailed(Stop::None);
      GameManager::getInstance().stopMusic("boil");
      playSound("err");
      break;
    case Outcome::BoiledOver:
      showHide(girlbacktouch.get(), true);
      // Both values must be set before jump() starts, since it reads them as it runs. The time
      // matches the 0.4 s of the sideways move, so she lands as that ends.
      jumpTime = 0.4f;
      jumpHeight = 1.0f;
      startRoutine("jump", jump());
      // Sideways only: the jump itself sets her height every frame.
      if (girlbacktouch) tw::moveX(girlbacktouch.get(), girlbacktouch->transform().position().x + 1.0f, 0.4f).link(this);
      break;
  }
}

// The girl jumps back from the pot: a half sine of `jumpHeight` over `jumpTime`, then she turns
// round angry and the pot boils over.
engine::Routine level5Handler::jump() {
  float timer = 0;
  // jumpTime must be above zero, as it is a divisor below. With 0.4 s and height 1, she is at 0 at
  // the start, at 1 after 0.2 s and back near 0 at 0.4 s.
  while (timer <= jumpTime) {
    if (girlbacktouch) {
      auto& t = girlbacktouch->transform();
      float y = std::sin(std::numbers::pi_v<float> * timer / jumpTime) * jumpHeight;
      // x is read back each frame so that the sideways tween is kept; y is set outright, which
      // makes local height 0 her ground level.
      t.setLocalPosition({t.localPosition().x, y, 0});
    }
    timer += world().time().deltaTime;
    co_await nextPlayFrame();
  }
  if (girlbacktouch) {
    auto& t = girlbacktouch->transform();
    // Frames rarely fall exactly on jumpTime, so the last one can leave her slightly above the
    // ground; this puts her back at 0.
    t.setLocalPosition({t.localPosition().x, 0, 0});
  }
  showHide(girlbacktouch.get(), false);
  showHide(girlangryback.get(), true);
  showHide(cookover.get(), true);
  showHide(angrymark.get(), true);
  if (cookover) {
    cookover->setActive(true);
    if (auto* anim = cookover->getComponent<engine::SpriteAnimator>()) anim->setTrigger("cookover");
  }
  startGameFailed(Stop::None);
  playSound("exceed");
  setActive(fire, false);
  playSound("angrydoubt");
}

LW_LEVEL_HANDLER(level5Handler) {
  t.field("girlstand", &level5Handler::girlstand);
  t.field("girlcook", &level5Handler::girlcook);
  t.field("girlpraise", &level5Handler::girlpraise);
  t.field("girlpuke", &level5Handler::girlpuke);
  t.field("girlbacktouch", &level5Handler::girlbacktouch);
  t.field("girlangryback", &level5Handler::girlangryback);
  t.field("angrymark", &level5Handler::angrymark);
  t.field("girlslap1", &level5Handler::girlslap1);
  t.field("girlslap2", &level5Handler::girlslap2);
  t.field("switcher", &level5Handler::switcher);
  t.field("fire", &level5Handler::fire);
  t.field("cookBubble1", &level5Handler::cookBubble1);
  t.field("cookBubble2", &level5Handler::cookBubble2);
  t.field("cookBubble3", &level5Handler::cookBubble3);
  t.field("cookover", &level5Handler::cookover);
  t.field("fridge", &level5Handler::fridge);
  t.field("fridgeOpen", &level5Handler::fridgeOpen);
  t.field("girlNormal", &level5Handler::girlNormal);
  t.field("girlSearch", &level5Handler::girlSearch);
  t.field("girlBack", &level5Handler::girlBack);
  t.field("girlScare", &level5Handler::girlScare);
  t.field("girlHappy", &level5Handler::girlHappy);
  t.field("girlUnHappy", &level5Handler::girlUnHappy);
  t.field("table", &level5Handler::table);
  t.unused({"girlNormal", "girlSearch", "girlBack", "girlScare", "girlHappy", "girlUnHappy", "table"});  // declared for the shared naming
  t.field("fridgeIsOpen", &level5Handler::fridgeIsOpen);
  t.field("nDroped", &level5Handler::nDroped);
  t.field("cDate", &level5Handler::cDate);
  // One method answers all seven parameters and tells them apart by the string it receives, so a
  // new ingredient needs an entry in kDropParams and in allColor, not a method of its own.
  for (const char* p : kDropParams) t.on(p, &level5Handler::onDrop);
  t.on("openFridges", &level5Handler::openFridges);
  t.on("closeFridge", &level5Handler::closeFridge);
  t.on("touchRiLi", &level5Handler::touchRiLi);
  t.on("openFire", &level5Handler::openFire);
  t.on("touchMe", &level5Handler::touchMe);
}

}  // namespace game
