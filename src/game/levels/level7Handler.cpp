#include "game/levels/level7Handler.h"

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "engine/tween/tween.h"
#include "game/core/GameData.h"
#include "game/interaction/Util.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

void setBoxEnabled(engine::SceneObject* o, bool on) {
  if (!o) return;
  if (auto* box = o->getComponent<engine::BoxCollider2D>()) box->setEnabled(on);
}

constexpr float kBobHeight = 0.05f;  // the little bounce of her steps
constexpr float kBobSeconds = 0.18f;

}  // namespace

void level7Handler::start() {
  bindByName();
  colliders.clear();
  if (waters)
    for (std::size_t i = 0; i < waters->childCount(); ++i) colliders.emplace_back(waters->child(i));
  setMopColliderEnabled(false);
  startRoutine("girlCome", girlCome());
  GameManager::getInstance().playMusic("bgmusic1", false);
}

// The drag picture carries the mop's collider only while it is shown, that is while the mop is
// being dragged: a picture left lying after a drop must not scrub.
void level7Handler::update() { setMopColliderEnabled(mopColliderWanted()); }

// The drag picture shows and hides in the frames of the drag, so this is asked once a frame then.
double level7Handler::nextWake() const {
  auto* c = mopCollider();
  return c && c->enabled() != mopColliderWanted() ? 0 : engine::kNoWake;
}

bool level7Handler::mopColliderWanted() const {
  auto* sp = specialSp.get();
  auto* r = sp ? sp->getComponent<engine::SpriteRenderer>() : nullptr;
  return r && r->enabled() && !girlComing;
}

engine::Collider2D* level7Handler::mopCollider() const {
  auto* sp = specialSp.get();
  auto* holder = sp ? sp->findChild("mopCollider") : nullptr;
  return holder ? holder->getComponent<engine::Collider2D>() : nullptr;
}

void level7Handler::setMopColliderEnabled(bool on) {
  auto* c = mopCollider();
  if (c && c->enabled() != on) c->setEnabled(on);
}

engine::SpriteRenderer* level7Handler::puddleSprite() const {
  return waters ? waters->getComponent<engine::SpriteRenderer>() : nullptr;
}

engine::Routine level7Handler::girlCome() {
  co_await engine::seconds(kComeAfter);
  TimesUp();
}

void level7Handler::beCollided(engine::SceneObject* g) {
  // Once she is on her way (or has slapped the player) the outcome is settled.
  if (!g || girlComing || slapped || waterCleaned) return;
  engine::SceneObject* end = nullptr;
  for (auto& c : colliders)
    if (c.get() == g) {
      end = g;
      break;
    }
  if (!end) return;

  // The same end cannot count twice in one stroke.
  setBoxEnabled(end, false);
  if (nCollider++ < 1) return;

  for (auto& c : colliders) setBoxEnabled(c.get(), true);
  nCollider = 0;
  ++cleanTimes;
  if (cleanTimes <= kDryStrokes) return;

  playSound("mop");
  auto* sprite = puddleSprite();
  if (!sprite) return;
  engine::Color c = sprite->color();
  c.a -= kFadePerStroke;
  if (c.a < kDryBelow) {
    c.a = 0;
    sprite->setColor(c);
    dried();
    return;
  }
  sprite->setColor(c);
}

void level7Handler::dried() {
  removeItem(mop.get());
  if (auto* sp = specialSp.get())
    if (auto* r = sp->getComponent<engine::SpriteRenderer>()) r->setEnabled(false);
  setActive(mopUnuse, true);
  showHide(mopUnuse.get(), true);
  if (floorShine) {
    showHide(floorShine.get(), true);
    tw::fade(floorShine.get(), 0.0f, 1.5f).delay(0.5f).link(this);
  }
  waterCleaned = true;
  stopRoutine("girlCome");
  TimesUp();
}

void level7Handler::TimesUp() {
  // One walk only: the floor drying and the ten seconds running out may fall close together.
  if (girlComing || slapped) return;
  girlComing = true;
  stopRoutine("girlCome");
  lockInput(true);

  // The mop is put away: out of the bar, into the bucket.
  removeItem(mop.get());
  setActive(mop, false);
  setActive(mopUnuse, true);
  showHide(mopUnuse.get(), true);
  setMopColliderEnabled(false);
  setActive(specialSp, false);

  if (!girlwalk || !waters) return;
  auto* walker = girlwalk.get();
  float baseY = walker->transform().localPosition().y;
  tw::localMoveY(walker, baseY + kBobHeight, kBobSeconds)
      .ease(tw::Ease::OutSine)
      .loops(-1, tw::LoopType::Yoyo)
      .link(this);
  engine::Ref<level7Handler> self(this);
  tw::moveX(walker, waters->transform().position().x, kWalkSeconds)
      .ease(tw::Ease::Linear)
      .link(this)
      .onComplete([self, baseY] {
        if (!self || !self->girlwalk) return;
        tw::killTweensOf(self->girlwalk.get());
        engine::Vec3 p = self->girlwalk->transform().localPosition();
        self->girlwalk->transform().setLocalPosition({p.x, baseY, p.z});
        self->walkEnded();
      });
}

void level7Handler::walkEnded() {
  if (waterCleaned) {
    showHide(girlback.get(), true);
    showHide(girlwalk.get(), false);
    startRoutine("praise", praise());
    return;
  }
  showHide(girlwalk.get(), false);
  showHide(girlslipdown.get(), true);
  if (girlslipdown)
    if (auto* anim = girlslipdown->getComponent<engine::SpriteAnimator>()) anim->setTrigger("slip");
  shakeRoot();
  startGameFailed(Stop::None);
  playSound("aiyo");
}

engine::Routine level7Handler::praise() {
  co_await engine::seconds(1.0f);
  showHide(girlback.get(), false);
  showHide(girlpraise.get(), true);
  startGameWin(1.0f, Stop::None);
  playSound("en");
}

void level7Handler::touchMe() {
  if (slapped || girlComing) return;
  slapped = true;
  // She stays where she is: no walk in after the slap.
  stopRoutine("girlCome");
  showHide(girlwalk.get(), false);
  slap(girlslap1.get(), girlslap2.get(), true, Stop::None);
}

LW_LEVEL_HANDLER(level7Handler) {
  t.field("waters", &level7Handler::waters);
  t.field("mop", &level7Handler::mop);
  t.field("mopUnuse", &level7Handler::mopUnuse);
  t.field("floorShine", &level7Handler::floorShine);
  t.field("__specialSp", &level7Handler::specialSp);
  t.field("girlwalk", &level7Handler::girlwalk);
  t.field("girlback", &level7Handler::girlback);
  t.field("girlpraise", &level7Handler::girlpraise);
  t.field("girlslipdown", &level7Handler::girlslipdown);
  t.field("girlslap1", &level7Handler::girlslap1);
  t.field("girlslap2", &level7Handler::girlslap2);
  t.field("girlNormal", &level7Handler::girlNormal);
  t.field("girlBack", &level7Handler::girlBack);
  t.field("girlangryback", &level7Handler::girlangryback);
  t.field("girlbacktouch", &level7Handler::girlbacktouch);
  t.field("girlHappy", &level7Handler::girlHappy);
  t.field("girlUnHappy", &level7Handler::girlUnHappy);
  t.field("girlstand", &level7Handler::girlstand);
  t.field("angrymark", &level7Handler::angrymark);
  t.field("tree1", &level7Handler::tree1);
  t.unused({"girlNormal", "girlBack", "girlangryback", "girlbacktouch", "girlHappy", "girlUnHappy", "girlstand", "angrymark", "tree1"});  // declared for the shared naming
  t.field("radarParts", &level7Handler::radarParts);
  t.field("nCollider", &level7Handler::nCollider);
  t.field("cleanTimes", &level7Handler::cleanTimes);
  t.field("waterCleaned", &level7Handler::waterCleaned);
  t.message("beCollided", &level7Handler::beCollided);
  t.message("TimesUp", &level7Handler::TimesUp);
  t.on("touchMe", &level7Handler::touchMe);
}

}  // namespace game
