/*
 * A book falls towards the girl, and the player steers it sideways by tilting the device or
 * holding keys. update slides it while it is above her head, beCollided decides whether it hit her
 * or reached the floor, and a landed book can be picked up and given to her to win. The flag
 * `ended` is shared by the endings, so the first one to set it shuts out the others. nextWake
 * repeats the tests of update without changing anything, so a change to one must be made in the
 * other.
 */
#include "game/levels/level12Handler.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"
#include "game/core/GameData.h"
#include "game/interaction/Behaviours.h"
#include "game/interaction/ItemInteractable.h"
#include "game/services/GameManager.h"

namespace game {

namespace {

constexpr float kHurtSeconds = 1.0f;   // from the hit to her angry call
constexpr float kSlapSeconds = 1.0f;   // from the wind-up to the slap
constexpr float kHintFade = 3.0f;      // the hint's alpha per second once tilting is over
constexpr engine::Color kKeyLit{1.0f, 0.83f, 0.28f, 1.0f};  // a key's tint while it tilts the book

// A missing object counts as standing at 0.
float yOf(const engine::ObjectRef& o) { return o ? o->transform().position().y : 0.0f; }
float xOf(const engine::ObjectRef& o) { return o ? o->transform().position().x : 0.0f; }

// Gives null when the hint, the named child or its TiltKey is missing, so callers test a single
// result.
TiltKey* keyOf(const engine::ObjectRef& hint, const char* name) {
  auto* k = hint ? hint->findChild(name) : nullptr;
  return k ? k->getComponent<TiltKey>() : nullptr;
}

// Puts `pose` where `at` stands and shows it.
void showAt(LevelHandler& h, engine::SceneObject* pose, const engine::ObjectRef& at) {
  if (!pose) return;
  if (at) pose->transform().setPosition(at->transform().position());
  h.showHide(pose, true);
}

}  // namespace

void level12Handler::start() {
  bindByName();
  GameManager::getInstance().playMusic("bgmusic1", false);
}

// Adds up the held keys, so two keys of equal and opposite direction cancel out.
float level12Handler::heldKeys() const {
  float t = 0;
  for (const char* name : {"keyLeft", "keyRight"})
    if (auto* k = keyOf(tiltHint, name); k && k->held) t += k->direction * kKeyTilt;
  return t;
}

float level12Handler::sidewaysTilt() const {
  float t = deviceAcceleration().x + heldKeys();
  // Small tilts become exactly 0, which is why update and nextWake can compare with 0 directly.
  // Above the dead zone the value is kept whole, and a sum of 1.3 is cut to 1.
  if (std::fabs(t) <= kDeadZone) return 0;
  // The tilt (t, 0, 0) is normalised when it is longer than 1 g.
  return std::clamp(t, -1.0f, 1.0f);
}

void level12Handler::update() {
  auto* book = booklv12.get();
  // Once the book is picked up, or when there is none, it is no longer moved or checked for loss;
  // the hint still has to finish fading.
  if (bookPicked || !book) {
    updateHint(0, false);
    return;
  }
  const engine::Vec3 bp = book->transform().position();
  // lostBook sets bookPicked, so this branch is taken once and later frames leave by the test
  // above.
  if (bp.y < kLostBelow) {
    lostBook();
    updateHint(0, false);
    return;
  }

  // She keeps her eyes on the book. Her side pose faces right: mirrored when the book is on her left.
  if (auto* girl = girllookside.get())
    if (auto* r = girl->getComponent<engine::SpriteRenderer>()) r->flipX = bp.x < girl->transform().position().x;

  // Tilting slides the book only while it is higher than her head, and not once the level is ending.
  const bool canSlide = !ended && girlhead && bp.y >= yOf(girlhead);
  const float t = canSlide ? sidewaysTilt() : 0.0f;
  updateHint(t, canSlide);
  if (t == 0) return;

  // Sideways in the room, whichever way up the book has turned while falling.
  const float x = t * world().time().deltaTime;
  // Only x is written anew; y stays as the fall has left it. At full tilt a frame of 0.02 s gives
  // x = 0.02, so the book moves 0.02 * speed, while the turn below adds 0.02 without the speed.
  book->transform().setPosition({bp.x + x * speed, bp.y, bp.z});
  book->transform().setLocalRotation(book->transform().localRotation() + x);
}

// Returns 0, a wish for the next frame, whenever update would have something to do: a lost book, a
// girl facing the wrong way, a slide or an unsettled hint.
double level12Handler::nextWake() const {
  float t = 0;
  bool canSlide = false;
  if (auto* book = booklv12.get(); book && !bookPicked) {
    const engine::Vec3 bp = book->transform().position();
    if (bp.y < kLostBelow) return 0;
    if (auto* girl = girllookside.get())
      if (auto* r = girl->getComponent<engine::SpriteRenderer>(); r && r->flipX != (bp.x < girl->transform().position().x))
        return 0;
    canSlide = !ended && girlhead && bp.y >= yOf(girlhead);
    t = canSlide ? sidewaysTilt() : 0.0f;
    // While game time is stopped the slide would be zero long, so a tilt alone is no reason to
    // wake.
    if (t != 0 && !world().time().stopped()) return 0;  // the tilt slides the book
  }
  return hintSettled(t, canSlide) ? engine::kNoWake : 0;
}

// True when updateHint would change nothing. A hidden hint is settled, and one that is fading is
// not.
bool level12Handler::hintSettled(float tilt, bool canSlide) const {
  auto* hint = tiltHint.get();
  if (!hint || !hint->activeInHierarchy()) return true;
  if (!canSlide) return false;  // fading out, on real time
  for (const char* name : {"keyLeft", "keyRight"}) {
    auto* k = keyOf(tiltHint, name);
    auto* img = k ? k->object().getComponent<engine::UIImage>() : nullptr;
    if (!img) continue;
    engine::Color c = tilt * k->direction > 0 ? kKeyLit : engine::Color::white();
    // Takes over the present alpha, so that only a difference in colour counts as work to do.
    c.a = img->tint.a;
    if (!(img->tint == c)) return false;
  }
  return true;
}

// Tints the key on the side of the tilt while the book can be slid, and fades the whole hint once
// it cannot.
void level12Handler::updateHint(float tilt, bool canSlide) {
  auto* hint = tiltHint.get();
  if (!hint || !hint->activeInHierarchy()) return;
  auto* left = keyOf(tiltHint, "keyLeft");
  auto* right = keyOf(tiltHint, "keyRight");
  for (TiltKey* k : {left, right}) {
    if (!k) continue;
    auto* img = k->object().getComponent<engine::UIImage>();
    if (!img) continue;
    const bool lit = canSlide && tilt * k->direction > 0;
    engine::Color c = lit ? kKeyLit : engine::Color::white();
    // Keeps the alpha, or setting the tint would undo the fade reached so far.
    c.a = img->tint.a;
    img->tint = c;
  }
  // Once the book can no longer be slid, the hint fades away.
  if (canSlide) return;
  const std::vector<engine::UIGraphic*> graphics = hint->getComponentsInChildren<engine::UIGraphic>();
  // Unscaled time lets the fade go on while game time is stopped. At 3 per second a fully opaque
  // hint is gone after a third of a second.
  const float step = kHintFade * world().time().unscaledDeltaTime;
  bool gone = true;
  for (auto* g : graphics) {
    g->tint.a = std::max(0.0f, g->tint.a - step);
    gone = gone && g->tint.a <= 0;
  }
  // Switching the hint off ends the work: updateHint then returns early and hintSettled reports
  // true.
  if (gone) hint->setActive(false);
}

void level12Handler::lostBook() {
  // Set even when another ending is under way, so that update stops checking the height of the
  // fallen book.
  bookPicked = true;
  if (ended) return;
  ended = true;
  lockInput(true);
  showHide(girllookside.get(), false);
  showHide(girlslap1.get(), false);
  showHide(girlslap2.get(), false);
  // The side pose is already hidden here, but its position still tells where she stands.
  showAt(*this, girlcallout.get(), girllookside);
  startGameFailed(Stop::None);
}

void level12Handler::beCollided(engine::SceneObject* g) {
  // After a hit or any ending further contacts are ignored, also those with the floor.
  if (!g || hitted || ended) return;
  auto* book = booklv12.get();
  if (!book) return;
  const float by = book->transform().position().y;

  // Only a touch from above her head counts as a hit; a book that brushes her lower down does no
  // harm.
  if (g == girllookside.get() && by > yOf(girlhead)) {
    // The book falls onto her head.
    shakeRoot();
    lockInput(true);
    showHide(girllookside.get(), false);
    showHide(girlslap1.get(), false);
    showHide(girlslap2.get(), false);
    showAt(*this, girlbehitup.get(), girllookside);
    hitted = true;
    ended = true;
    playSound("aiyo");
    // It bounces off her, away from her side.
    if (auto* rb = book->getComponent<engine::Rigidbody2D>()) {
      // A book to the left of her centre gets the velocity (-1.5, 2.5), one to the right or
      // exactly on it (1.5, 2.5).
      const float away = book->transform().position().x < xOf(girllookside) ? -1.0f : 1.0f;
      rb->setVelocity({away * 1.5f, 2.5f});
    }
    startRoutine("hurt", hurtLater());
    return;
  }
  if (g == floorHeight.get()) {
    // The floor is what makes the book pickable. It may touch more than once while it settles, so
    // the sound is tied to the first contact.
    if (auto* item = book->getComponent<ItemInteractable>()) item->pickable = true;
    if (!grounded) playSound("itemdrop");
    grounded = true;
  }
}

engine::Routine level12Handler::hurtLater() {
  co_await engine::seconds(kHurtSeconds);
  // The pose of the hit has been in view for kHurtSeconds and now gives way to the angry call in
  // the same place.
  showHide(girlbehitup.get(), false);
  showAt(*this, girlcallout.get(), girllookside);
  startGameFailed(Stop::None);
  playSound("angrydoubt");
}

void level12Handler::touchMe() {
  if (ended) return;
  // Set at the wind-up and not at the slap, so a book landing on her in between cannot start a
  // second ending.
  ended = true;
  lockInput(true);
  showHide(girlslap1.get(), true);
  showHide(girllookside.get(), false);
  shakeRoot();
  startRoutine("slap", slapLater());
}

// Second half of touchMe: after the wind-up the slap pose takes over and the level fails.
engine::Routine level12Handler::slapLater() {
  co_await engine::seconds(kSlapSeconds);
  showHide(girlslap2.get(), true);
  showHide(girlslap1.get(), false);
  playSound("slap");
  startGameFailed(Stop::None);
}

void level12Handler::getBook() {
  // Before it is on the floor the book is not the player's to take.
  if (grounded) bookPicked = true;
}

void level12Handler::giveBook() {
  // A book handed over after a failure has begun changes nothing.
  if (ended) return;
  ended = true;
  showHide(girllookside.get(), false);
  showAt(*this, girlstandhappy.get(), girllookside);
  startGameWin(1.0f, Stop::None);
  playSound("wow");
}

// heldKeys reads both fields: `held` says whether the key counts, and the sign of `direction`
// gives its side, which also decides when it is lit.
LW_COMPONENT(TiltKey) {
  t.field("direction", &TiltKey::direction);
  t.field("held", &TiltKey::held);
}

LW_LEVEL_HANDLER(level12Handler) {
  t.field("booklv12", &level12Handler::booklv12);
  t.field("girllookside", &level12Handler::girllookside);
  t.field("girlhead", &level12Handler::girlhead);
  t.field("floorHeight", &level12Handler::floorHeight);
  t.field("girlbehitup", &level12Handler::girlbehitup);
  t.field("girlcallout", &level12Handler::girlcallout);
  t.field("girlstandhappy", &level12Handler::girlstandhappy);
  t.field("girlslap1", &level12Handler::girlslap1);
  t.field("girlslap2", &level12Handler::girlslap2);
  t.field("tiltHint", &level12Handler::tiltHint);
  t.field("girlNormal", &level12Handler::girlNormal);
  t.field("girlBack", &level12Handler::girlBack);
  t.field("girlangryback", &level12Handler::girlangryback);
  t.field("girlbacktouch", &level12Handler::girlbacktouch);
  t.field("girlUnHappy", &level12Handler::girlUnHappy);
  t.field("girlcook", &level12Handler::girlcook);
  t.field("girlstand", &level12Handler::girlstand);
  t.field("girlwalk", &level12Handler::girlwalk);
  t.field("floor2", &level12Handler::floor2);
  t.field("angrymark", &level12Handler::angrymark);
  t.unused({"girlNormal", "girlBack", "girlangryback", "girlbacktouch", "girlUnHappy", "girlcook", "girlstand",
            "girlwalk", "floor2", "angrymark"});  // declared for the shared naming
  t.field("radarParts", &level12Handler::radarParts);
  t.field("speed", &level12Handler::speed);
  t.field("bookPicked", &level12Handler::bookPicked);
  t.field("grounded", &level12Handler::grounded);
  t.field("hitted", &level12Handler::hitted);
  t.field("ended", &level12Handler::ended);
  // Registered as a message because it takes the object that was touched; the events below take no
  // argument.
  t.message("beCollided", &level12Handler::beCollided);
  t.on("touchMe", &level12Handler::touchMe);
  t.on("getBook", &level12Handler::getBook);
  t.on("giveBook", &level12Handler::giveBook);
}

}  // namespace game
