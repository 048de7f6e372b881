/*
 * Runs a memory puzzle on two sets of numbers kept in each toy: the place recorded when the shelf
 * is laid out and the place the player last gave it. Setup has to run in order: the scene is
 * bound, a frame later cubbies and toys are collected and packed, and the start tap then empties
 * the counts that player drops fill again. Each cubby's occupied count is shared by packing and
 * play, and place() is what advances it. The flags started, inspecting and ended let each stage
 * begin once, and a slap and the girl's verdict compete for ended.
 */
#include "game/levels/level13Handler.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/interaction/ItemInteractable.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

constexpr float kWalkSeconds = 2.0f;
constexpr float kLookSeconds = 1.0f;
constexpr float kSlapFrame = 0.1f;
constexpr float kFallDelay = 0.2f;
constexpr float kFallMin = 0.4f, kFallMax = 1.0f;
// The angry mark beside her bow, from the place she stands (her pose's pivot).
constexpr engine::Vec3 kMarkOffset{0.77f, 1.27f, 0};

// A null object or one without a box collider is ignored, so callers can pass an unset reference's
// get() directly.
void setBoxEnabled(engine::SceneObject* o, bool on) {
  if (!o) return;
  if (auto* box = o->getComponent<engine::BoxCollider2D>()) box->setEnabled(on);
}

// World-space size of the sprite. The scale is taken as an absolute value so that a mirrored
// object still gives a positive width, which place() relies on for its offset. Without a renderer
// the size is zero.
engine::Vec2 spriteSize(engine::SceneObject& o) {
  auto* r = o.getComponent<engine::SpriteRenderer>();
  if (!r) return {};
  const engine::Vec2 s = r->localSize();
  const engine::Vec3 scale = o.transform().lossyScale();
  return {s.x * std::abs(scale.x), s.y * std::abs(scale.y)};
}

engine::Vec3 posOf(const engine::ObjectRef& o) { return o ? o->transform().position() : engine::Vec3{}; }

}  // namespace

void level13Handler::start() {
  bindByName();
  startRoutine("waitaframe", waitaframe());
  GameManager::getInstance().playMusic("bgmusic1", false);
}

engine::Routine level13Handler::waitaframe() {
  co_await engine::endOfFrame();
  seats.clear();
  items.clear();
  if (auto* row = world().find("seats"))
    for (std::size_t i = 0; i < row->childCount(); ++i)
      if (auto* p = row->child(i)->getComponent<PositionInfo>()) {
        // The index is the place in seats, not the child index: children without PositionInfo are
        // skipped. The same number is used in the drop parameter and in the final comparison.
        p->myIndex = static_cast<int>(seats.size());
        seats.emplace_back(p);
      }
  if (auto* put = world().find("itemsPut"))
    for (std::size_t i = 0; i < put->childCount(); ++i)
      if (auto* it = put->child(i)->getComponent<Level13Items>()) items.emplace_back(it);

  // Both lists must be complete first, because place() takes the toys out from under "itemsPut"
  // and would shift the child indices while they are being walked.
  packStart();

  auto* root = object().root();
  for (auto& ref : items) {
    if (!ref) continue;
    auto& o = ref->object();
    auto* item = o.getComponent<ItemInteractable>();
    if (!item) item = o.addComponent<ItemInteractable>();
    item->pickable = true;
    if (auto* r = o.getComponent<engine::SpriteRenderer>()) item->Icon = r->sprite;
    // Cleared so that the list ends up with exactly one target per cubby, whatever the component
    // held before.
    item->interactiveTargets.clear();
    for (std::size_t j = 0; j < seats.size(); ++j) {
      InteractiveTarget t;
      t.interactiveTarget = engine::ObjectRef(&seats[j]->object());
      t.methodTarget = engine::ObjectRef(root);
      t.methodName = "useItem";
      // Toy 2 on cubby 1 gives "items_2_1". dropped() uses the first number as an index into
      // items, so each toy's myIndex must equal its place in that list; unlike the cubbies' index,
      // it is not assigned here.
      t.param = "items_" + std::to_string(ref->myIndex) + "_" + std::to_string(j);
      t.consumable = true;
      item->interactiveTargets.push_back(std::move(t));
    }
    // Nothing can be picked up before the start button is tapped.
    setBoxEnabled(&o, false);
  }
}

// Backtracking search: can items[from] and all later toys still be laid? Each trial is undone
// before returning, on success too, so the caller's freeUnits comes back unchanged. With {3, 2}
// free and toys of 2 and 3 to come, putting the 2 first leaves {1, 2} and the 3 fails; putting it
// second leaves {3, 0} and the 3 fits. The cost grows steeply with the number of toys.
bool level13Handler::fitsAfter(std::size_t from, std::vector<int>& freeUnits) const {
  if (from >= items.size()) return true;
  const int need = items[from] ? items[from]->Occupy : 0;
  for (std::size_t j = 0; j < freeUnits.size(); ++j) {
    if (freeUnits[j] < need) continue;
    freeUnits[j] -= need;
    const bool ok = fitsAfter(from + 1, freeUnits);
    freeUnits[j] += need;
    if (ok) return true;
  }
  return false;
}

// A seat is a choice only if fitsAfter() succeeds with the toy laid there, so once one toy is
// laid, those after it also find a seat. If the whole set is too big, the earliest toys are
// skipped with an error each until the rest fit.
void level13Handler::packStart() {
  std::vector<int> freeUnits;
  for (auto& s : seats) freeUnits.push_back(s ? s->seats - s->occupied : 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto* item = items[i].get();
    if (!item) continue;
    std::vector<std::size_t> choices;
    for (std::size_t j = 0; j < seats.size(); ++j) {
      if (!seats[j] || seats[j]->seats < item->Occupy || freeUnits[j] < item->Occupy) continue;
      freeUnits[j] -= item->Occupy;
      if (fitsAfter(i + 1, freeUnits)) choices.push_back(j);
      freeUnits[j] += item->Occupy;
    }
    if (choices.empty()) {
      engine::logError("scenes/" + world().sceneName() + ".json: " + item->object().path() +
                       ": the things do not all fit on the seats (Occupy " + std::to_string(item->Occupy) + ")");
      continue;
    }
    const std::size_t j = choices[static_cast<std::size_t>(world().random().range(0, static_cast<int>(choices.size()) - 1))];
    PositionInfo& seat = *seats[j];
    item->seatIndex = item->cSeatIndex = seat.myIndex;
    // Read before place(), which moves seat.occupied past this toy. seatIndex and seatPos are the
    // answer and stay as they are; the cSeat pair is overwritten by the player's drops.
    item->seatPos = item->cSeatPos = seat.occupied;
    place(*item, seat);
    freeUnits[j] -= item->Occupy;
  }
}

void level13Handler::place(Level13Items& item, PositionInfo& seat) {
  auto& o = item.object();
  const engine::Vec3 sp = seat.transform().position();
  const engine::Vec2 size = spriteSize(o);
  o.setParent(&seat.object(), true);
  // childCount() already includes the toy here, so the last index is one less.
  o.setSiblingIndex(static_cast<int>(seat.object().childCount()) - 1);
  o.transform().setPosition({sp.x + seat.occupied * seatUnit + size.x * 0.5f, sp.y + size.y * 0.5f, sp.z - 0.1f});
  seat.occupied += item.Occupy;
}

void level13Handler::touchStartTapped() {
  if (started) return;
  started = true;
  initGame();
  setActive(touchStart, false);
  playSound("clapse");
}

void level13Handler::initGame() {
  shakeRoot();
  const float floorY = posOf(dropPos).y;
  for (auto& ref : items) {
    if (!ref) continue;
    engine::SceneObject* o = &ref->object();
    // A random value of 0.5 gives 0.4 + 0.5 * 0.6 = 0.7 seconds, so the toys land at different
    // moments. Each becomes touchable only when its own fall completes.
    const float d = kFallMin + world().random().value() * (kFallMax - kFallMin);
    engine::ObjectRef thing(o);
    tw::move(o, {o->transform().position().x, floorY, 0}, d)
        .ease(tw::Ease::OutBounce)
        .delay(kFallDelay)
        .link(this)
        .onComplete([thing] { setBoxEnabled(thing.get(), true); });
  }
  // The starting layout has used up these units. Without the reset, the player's drops would be
  // refused or placed too far right.
  for (auto& s : seats)
    if (s) s->occupied = 0;
}

void level13Handler::dropped(const std::string& param) {
  if (param.size() < 6 || param.compare(0, 6, "items_") != 0) return;
  const std::size_t bar = param.find('_', 6);
  if (bar == std::string::npos) return;
  char* end = nullptr;
  const long i = std::strtol(param.c_str() + 6, &end, 10);
  // The first number must end exactly at the second underscore, so "items_2x_1" is ignored.
  if (end != param.c_str() + bar) return;
  const long j = std::strtol(param.c_str() + bar + 1, &end, 10);
  if (*end != '\0' || i < 0 || j < 0 || i >= static_cast<long>(items.size()) || j >= static_cast<long>(seats.size()))
    return;
  Level13Items* item = items[static_cast<std::size_t>(i)].get();
  PositionInfo* seat = seats[static_cast<std::size_t>(j)].get();
  if (!item || !seat) return;
  auto& o = item->object();
  o.setActive(true);

  // With 4 units, 3 of them taken, a toy of 2 is refused since 1 < 2. Neither the cubby nor nPut
  // changes, so the toy can be tried elsewhere.
  if (seat->seats - seat->occupied < item->Occupy) {
    // No room here: the toy goes back to the bar.
    if (auto* ii = o.getComponent<ItemInteractable>()) ii->fakeClick();
    // Filled so that it fits nowhere any more: the row cannot be finished, and she comes to look.
    bool fitsSomewhere = false;
    for (auto& s : seats)
      if (s && s->seats - s->occupied >= item->Occupy) fitsSomewhere = true;
    if (!fitsSomewhere) comeAndLook();
    return;
  }
  item->cSeatPos = seat->occupied;
  place(*item, *seat);
  // A placed toy can no longer be picked up. That keeps nPut at one count per toy and means
  // occupied units are not freed again during play.
  setBoxEnabled(&o, false);
  item->cSeatIndex = seat->myIndex;
  checkCorrect();
}

void level13Handler::checkCorrect() {
  ++nPut;
  if (nPut < static_cast<int>(items.size())) return;
  comeAndLook();
}

// Reached from the last placement or from a toy that fits nowhere; inspecting keeps a second call
// from starting another walk.
void level13Handler::comeAndLook() {
  if (inspecting || ended) return;
  inspecting = true;
  changeScenePos(0);
  showHideUI(false);
  lockInput(true);
  auto* walker = girlwalk.get();
  if (!walker) return;
  showHide(walker, true);
  engine::Ref<level13Handler> self(this);
  walk_ = tw::moveX(walker, posOf(girlFinalPos).x, kWalkSeconds).ease(tw::Ease::Linear).link(this).onComplete([self] {
    if (self) self->walkEnded();
  });
}

void level13Handler::walkEnded() {
  // A slap during the walk has already settled the level, so the pose must not change.
  if (ended) return;
  if (girlback && girlwalk) girlback->transform().setPosition(girlwalk->transform().position());
  showHide(girlback.get(), true);
  setBoxEnabled(girlback.get(), true);  // she can be touched where she stands now
  showHide(girlwalk.get(), false);
  setBoxEnabled(girlwalk.get(), false);
  // The routine's name is what touchMe() uses to stop it during the pause before the verdict.
  startRoutine("inspect", inspectLater());
}

engine::Routine level13Handler::inspectLater() {
  co_await engine::seconds(kLookSeconds);
  inspect();
}

// Compares cubby and unit offset, so order inside a cubby counts. Toys of 1 and 2 units recorded
// at offsets 0 and 1 end up at 2 and 0 when put back in reverse, which loses. Setting ended first
// makes a later touch do nothing.
void level13Handler::inspect() {
  if (ended) return;
  ended = true;
  bool right = true;
  for (auto& ref : items) {
    if (!ref) continue;
    if (ref->cSeatIndex != ref->seatIndex || ref->cSeatPos != ref->seatPos) {
      right = false;
      break;
    }
  }
  // A toy still on the floor or in the bar has not been put back.
  if (right && nPut < static_cast<int>(items.size())) right = false;
  showHide(girlback.get(), false);
  setBoxEnabled(girlback.get(), false);
  const engine::Vec3 at = posOf(girlback);
  if (right) {
    if (girlstandhappy) girlstandhappy->transform().setPosition(at);
    showHide(girlstandhappy.get(), true);
    // The heart rises from just above her head.
    if (auto* heart = world().find("heart")) heart->transform().setPosition(at + engine::Vec3{0, 1, 0});
    startGameWin(1.0f, Stop::All, true);
    playSound("wow");
  } else {
    if (girlangryback) girlangryback->transform().setPosition(at);
    showHide(girlangryback.get(), true);
    if (angrymark) angrymark->transform().setPosition(posOf(girlFinalPos) + kMarkOffset);
    showHide(angrymark.get(), true);
    startGameFailed(Stop::All);
    playSound("angrydoubt");
  }
}

// Setting ended before anything else blocks walkEnded() and inspect(). The walk is stopped before
// her position is read, so the slap poses appear where she actually halted.
void level13Handler::touchMe() {
  if (ended) return;
  ended = true;
  lockInput(true);
  // She stops where she is: no walk, no look.
  walk_.kill();
  stopRoutine("inspect");
  engine::SceneObject* current = nullptr;
  for (auto* pose : {girlwalk.get(), girlback.get()}) {
    auto* r = pose ? pose->getComponent<engine::SpriteRenderer>() : nullptr;
    if (r && r->enabled()) current = pose;
  }
  // With neither pose visible, the walking pose's position is used.
  const engine::Vec3 at = current ? current->transform().position() : posOf(girlwalk);
  showHide(current, false);
  for (auto* pose : {girlslap1.get(), girlslap2.get()})
    if (pose) pose->transform().setPosition(at);
  showHide(girlslap1.get(), true);
  playSound("slap");
  shakeRoot();
  startRoutine("slap", slapLater());
}

engine::Routine level13Handler::slapLater() {
  co_await engine::seconds(kSlapFrame);
  // The second frame is shown before the first is hidden, so she is not without a sprite in
  // between.
  showHide(girlslap2.get(), true);
  showHide(girlslap1.get(), false);
  startGameFailed(Stop::None);
}

LW_LEVEL_HANDLER(level13Handler) {
  t.field("girlwalk", &level13Handler::girlwalk);
  t.field("girlback", &level13Handler::girlback);
  t.field("girlangryback", &level13Handler::girlangryback);
  t.field("girlstandhappy", &level13Handler::girlstandhappy);
  t.field("girlslap1", &level13Handler::girlslap1);
  t.field("girlslap2", &level13Handler::girlslap2);
  t.field("angrymark", &level13Handler::angrymark);
  t.field("dropPos", &level13Handler::dropPos);
  t.field("girlFinalPos", &level13Handler::girlFinalPos);
  t.field("touchStart", &level13Handler::touchStart);
  t.field("girlNormal", &level13Handler::girlNormal);
  t.field("girlbacktouch", &level13Handler::girlbacktouch);
  t.field("girlUnHappy", &level13Handler::girlUnHappy);
  t.field("girlstand", &level13Handler::girlstand);
  t.unused({"girlNormal", "girlbacktouch", "girlUnHappy", "girlstand"});  // declared for the shared naming
  t.field("radarParts", &level13Handler::radarParts);
  t.field("seatUnit", &level13Handler::seatUnit);
  t.field("nPut", &level13Handler::nPut);
  t.field("started", &level13Handler::started);
  t.field("inspecting", &level13Handler::inspecting);
  t.field("ended", &level13Handler::ended);
  t.on("touchMe", &level13Handler::touchMe);
  // "touchStart" names both the button field and this action, which runs touchStartTapped().
  t.on("touchStart", &level13Handler::touchStartTapped);
  // Drop parameters are built at run time for each pair of toy and cubby, so they go to a fallback
  // that parses them instead of being registered by name.
  t.otherwise(&level13Handler::dropped);
}

}  // namespace game
