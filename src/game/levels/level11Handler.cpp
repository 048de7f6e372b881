/*
 * Three spiders crawl closed paths until they are sprayed, squashed or stopped by an ending.
 * Spraying drops a spider to the floor, and the end of the fall starts its run to the foot, which
 * is stopped by a squash or ends in a failed level. The spiders share one set of code: spiderSlot
 * hands out pointers to the numbered members, and find leads from a scene object back to them.
 * Later steps run from tween callbacks and routines, so each ending first stops the moves that
 * could start another one. update merely turns spiders on the floor towards the foot, and nextWake
 * says when that is needed.
 */
#include "game/levels/level11Handler.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>

#include "engine/anim/anim.h"
#include "engine/physics/physics.h"
#include "engine/scene/registry.h"
#include "game/core/GameData.h"
#include "game/core/MainScript.h"
#include "game/interaction/Util.h"
#include "game/services/GameManager.h"

namespace game {

namespace tw = engine::tween;

namespace {

// Turns the radians of atan2 into the degrees that setRotation is given here.
constexpr float kDeg = 180.0f / std::numbers::pi_v<float>;

// Leaves z out, so depth never changes a distance. The result also serves as a duration in
// seconds, which gives a speed of one unit per second: from (0, 0) to (3, 4) is 5 units and takes
// 5 s.
float planarLength(engine::Vec3 a, engine::Vec3 b) { return std::hypot(b.x - a.x, b.y - a.y); }
float angleOf(engine::Vec3 from, engine::Vec3 to) { return std::atan2(to.y - from.y, to.x - from.x) * kDeg; }

// A null object or one without a box collider is passed over, so callers need no test of their
// own.
void setBox(engine::SceneObject* o, bool on) {
  if (!o) return;
  if (auto* c = o->getComponent<engine::BoxCollider2D>()) c->setEnabled(on);
}

void setTrigger(engine::SceneObject* o, const char* trigger) {
  if (!o) return;
  if (auto* a = o->getComponent<engine::SpriteAnimator>()) a->setTrigger(trigger);
}

// Visits the object itself first and then its children, depth first; a null object ends the walk
// at once.
void forEachInHierarchy(engine::SceneObject* o, const std::function<void(engine::SceneObject*)>& fn) {
  if (!o) return;
  fn(o);
  for (std::size_t i = 0; i < o->childCount(); ++i) forEachInHierarchy(o->child(i), fn);
}

}  // namespace

// The names are bound before the paths are built, because PlayPath returns an empty tween for a
// null spider.
void level11Handler::start() {
  bindByName();
  tween1 = PlayPath(spider1.get(), locations1, currentnode1, "path1");
  tween2 = PlayPath(spider2.get(), locations2, currentnode2, "path2");
  tween3 = PlayPath(spider3.get(), locations3, currentnode3, "path3");
  GameManager::getInstance().playMusic("bgmusic1", false);
}

// The pointers lead to the handler's own members, so writing through a Spider changes the level's
// state. Numbers other than 1 and 2 give the third spider.
level11Handler::Spider level11Handler::spiderSlot(int i) {
  switch (i) {
    case 1: return {&spider1, &tween1, &currentnode1, &spider1OnGround, &spider1Sprayed};
    case 2: return {&spider2, &tween2, &currentnode2, &spider2OnGround, &spider2Sprayed};
    default: return {&spider3, &tween3, &currentnode3, &spider3OnGround, &spider3Sprayed};
  }
}

// Fills `out` and returns its address, so the result lives as long as the caller's variable. A
// null object or one that is none of the three gives null and leaves `out` untouched.
level11Handler::Spider* level11Handler::find(engine::SceneObject* spider, Spider& out) {
  for (int i = 1; i <= 3; ++i) {
    Spider s = spiderSlot(i);
    if (spider && s.obj->get() == spider) {
      out = s;
      return &out;
    }
  }
  return nullptr;
}

// The closed path of one spider: from where it stands through the nodes of `_path` and back, one
// world unit per second, turning to face each leg as it starts it; round and round for ever.
engine::tween::Tween level11Handler::PlayPath(engine::SceneObject* target, std::vector<engine::Vec3>& locations,
                                              int& currentNode, const std::string& _path) {
  // Cleared first, so that a second call builds the path anew instead of adding to the old one.
  locations.clear();
  if (!target) return {};
  locations.push_back(target->transform().position());
  if (auto* path = world().find(_path))
    for (std::size_t i = 0; i < path->childCount(); ++i) locations.push_back(path->child(i)->transform().position());
  // Repeating the start as the last point closes the path, so a new round begins where the old one
  // ended and the spider does not jump.
  locations.push_back(locations.front());

  // One angle for each leg, so one fewer than there are points. Three nodes give five points
  // (start, three nodes, start again) and four legs.
  std::vector<float> angles;
  for (std::size_t i = 0; i + 1 < locations.size(); ++i) angles.push_back(angleOf(locations[i], locations[i + 1]));
  if (angles.empty()) return {};

  target->transform().setRotation(angles[0]);
  engine::ObjectRef spider(target);
  // The callbacks hold copies of this pointer and so share one counter, which must outlive this
  // call. With four legs it runs 1, 2, 3 and then 0, so after the last leg the spider already
  // faces along the first one for the next round.
  auto legs = std::make_shared<int>(0);
  const int count = static_cast<int>(angles.size());
  auto seq = tw::sequence();
  for (std::size_t i = 0; i < angles.size(); ++i) {
    // The leg's length is its duration, and linear easing keeps the pace even across short and
    // long legs.
    seq.append(tw::move(target, locations[i + 1], planarLength(locations[i], locations[i + 1])).ease(tw::Ease::Linear));
    seq.appendCallback([spider, legs, angles, count] {
      *legs = (*legs + 1) % count;
      if (spider) spider->transform().setRotation(angles[static_cast<std::size_t>(*legs)]);
    });
  }
  (void)currentNode;
  return seq.loops(-1).link(this);
}

// A node of -1 marks a spider that has landed. Before that the path callbacks or the fall set its
// rotation, and turning it here would undo them.
void level11Handler::update() {
  for (int i = 1; i <= 3; ++i) {
    Spider s = spiderSlot(i);
    if (*s.node == -1) rerotate(s.obj->get());
  }
}

// The spiders and the foot move only in frames something else asks for (a tween, a drag).
double level11Handler::nextWake() const {
  // Without a foot rerotate does nothing, so no frame is worth asking for.
  if (!footpos) return engine::kNoWake;
  const engine::Vec3 foot = footpos->transform().position();
  const std::pair<const engine::ObjectRef*, int> spiders[] = {
      {&spider1, currentnode1}, {&spider2, currentnode2}, {&spider3, currentnode3}};
  for (const auto& [ref, node] : spiders) {
    auto* s = ref->get();
    if (node != -1 || !s) continue;
    // The remainder brings the difference into -180 to 180 degrees, so equal directions compare as
    // equal: 270 against -90 differs by 360 and gives 0. Without it such a spider would ask for a
    // frame without end.
    const float off = std::remainder(s->transform().rotation() - angleOf(s->transform().position(), foot), 360.0f);
    if (std::fabs(off) > 1e-3f) return 0;
  }
  return engine::kNoWake;
}

void level11Handler::rerotate(engine::SceneObject* target) {
  if (!target || !footpos) return;
  target->transform().setRotation(angleOf(target->transform().position(), footpos->transform().position()));
}

// Puts the spray on `g` and hides it again after 0.4 s. It is shared by the spiders and the girl;
// with a null `g` it plays where it last stood.
void level11Handler::showSpray(engine::SceneObject* g) {
  showHide(insectAnim.get(), true);
  showHide(smoke.get(), true);
  setTrigger(smoke.get(), "smoke");
  if (insectSpray && g) {
    // Takes x and y from the target but keeps the spray's own z, so its depth in the picture stays
    // the same.
    engine::Vec3 p = g->transform().position();
    insectSpray->transform().setPosition({p.x, p.y, insectSpray->transform().position().z});
  }
  engine::Ref<level11Handler> self(this);
  startRoutine("spray", Util::DelayToInvokeDo(
                            [self] {
                              if (!self) return;
                              self->showHide(self->insectAnim.get(), false);
                              self->showHide(self->smoke.get(), false);
                            },
                            0.4f));
}

// The flags are tested here and not in killSpider, so the item events must come through this
// method to keep the rule of one dose.
void level11Handler::kill(int i) {
  Spider s = spiderSlot(i);
  // Sprayed once: a spider that is falling or already down takes no second dose.
  if (*s.onGround || *s.sprayed) return;
  killSpider(s.obj->get());
}

// Runs in two stages: a fall of one second, whatever the height, and then, from its completion
// callback, the run to the foot. The run is stored in the spider's tween slot, where smashSpider
// and freezeSpiders can stop it.
void level11Handler::killSpider(engine::SceneObject* spider) {
  Spider s;
  if (!spider || !find(spider, s)) return;
  *s.sprayed = true;
  showSpray(spider);
  playSound("zi");
  // This pose lasts through the fall, because the node becomes -1 only on landing and update
  // leaves the spider alone until then.
  spider->transform().setLocalEulerAngles({0, 0, -90});
  // The endless path has to stop before the fall starts, or both would move the spider at once.
  s.tween->kill();

  engine::Ref<level11Handler> self(this);
  engine::ObjectRef ref(spider);
  // The fall is not kept in the tween slot, so whoever wants to stop it has to go through the
  // spider object, as freezeSpiders does.
  tw::moveY(spider, kFloorY, 1.0f).link(this).onComplete([self, ref] {
    // A second has passed since the spraying, so the handler, the spider and the foot are tested
    // again before they are used.
    if (!self || !ref || !self->footpos) return;
    Spider sp;
    if (!self->find(ref.get(), sp)) return;
    engine::Vec3 from = ref->transform().position();
    engine::Vec3 to = self->footpos->transform().position();
    // The run keeps the spider's own depth. Landing at (3, -2) with the foot at (0, -2), it needs
    // 3 s, which is the time the player has to squash it.
    to.z = from.z;
    *sp.onGround = true;
    sp.tween->kill();
    *sp.tween = tw::move(ref.get(), to, planarLength(from, to))
                    .ease(tw::Ease::Linear)
                    .link(self.get())
                    .onComplete([self, ref] {
                      if (self) self->reachedFoot(ref.get());
                    });
    *sp.node = -1;
  });
}

// A spider has reached her foot: she stamps in panic and the level fails.
void level11Handler::reachedFoot(engine::SceneObject* spider) {
  // Back to her page with the lock kept: the level is over.
  changeScenePos(0, true);
  showHide(girlScareDown.get(), false);
  showHide(girlscare.get(), false);
  showHide(girltrample1.get(), true);
  showHide(spider, false);
  // reachedFoot has just shown girltrample1; the routine goes on from that pose and fails the
  // level when the stamping is over.
  startRoutine("trampleSpide", trampleSpide());
  showHide(bloodstains.get(), true);
  setTrigger(bloodstains.get(), "blood");
  lockInput(true);
  showHideUI(false);
  playSound("cai");
  playSound("aghh");
}

// A tap counts only after landing; a spider still on its path or falling is left as it is.
void level11Handler::smash(int i) {
  Spider s = spiderSlot(i);
  if (!*s.onGround) return;
  smashSpider(s.obj->get());
  if (i == 1) playSound("cai");
}

// Leaves a fading stain in the spider's place, stops the spider and counts it; the third one wins
// the level.
void level11Handler::smashSpider(engine::SceneObject* spider) {
  Spider s;
  if (!spider || !find(spider, s)) return;
  // onGround stays true after the squash, so with the collider on a further tap could count the
  // same spider twice.
  setBox(spider, false);

  engine::SceneObject* stain = nullptr;
  if (bloodstain) {
    // The stain is a copy of the template, so each squashed spider gets its own and the template
    // remains for the next.
    stain = world().instantiate(*bloodstain, bloodstain->parent());
    engine::Vec3 p = spider->transform().position();
    stain->transform().setPosition({p.x, p.y, stain->transform().position().z});
    stain->setActive(true);
    if (auto* r = stain->getComponent<engine::SpriteRenderer>()) r->setEnabled(true);
  }

  tw::fade(spider, 0.0f, 0.3f).link(this);
  // Without this component the legs stop moving while the spider fades out.
  if (auto* walk = spider->getComponent<level11SpiderWalk>()) world().destroy(walk);
  playSound("cai");
  // Ends the run to the foot, whose completion would call reachedFoot and fail the level.
  s.tween->kill();

  // The test for exactly 3 starts the win once, at the third squash.
  if (++nSmashed == 3) {
    lockInput(true);
    startRoutine("gameWin", gameWinSeq());
    showHide(girlScareDown.get(), false);
    showHide(girlstandhappy.get(), true);
    playSound("wow");
  }

  if (stain) {
    engine::ObjectRef ref(stain);
    engine::Ref<level11Handler> self(this);
    // The stain waits until the spider's own fade of 0.3 s is over, then fades for 1 s and is
    // destroyed, 1.3 s after the tap.
    tw::fade(stain, 0.0f, 1.0f).delay(0.3f).link(this).onComplete([self, ref] {
      if (self && ref) self->world().destroy(ref.get());
    });
  }
}

void level11Handler::moveTree1() {
  // The slide is relative to where the tree stands, so without the flag each call would push it
  // one unit further left.
  if (tree1Moved || !tree1) return;
  tw::moveX(tree1.get(), tree1->transform().position().x - 1.0f, 1.0f).link(this);
  tree1Moved = true;
  setBox(Insecticide.get(), true);
}

void level11Handler::moveTree2() {
  lockInput(true);
  // Stops the spiders first, so that none can reach the foot or land while this ending runs.
  freezeSpiders();
  if (tree2) {
    engine::Vec3 p = tree2->transform().localPosition();
    tree2->transform().setLocalPosition({p.x - 1.0f, p.y - 0.3f, p.z});
    tw::localRotate(tree2.get(), 80.0f, 1.0f).ease(tw::Ease::OutBounce).link(this);
  }
  if (spider4) {
    showHide(spider4.get(), true);
    tw::keyed::scaleTo(spider4.get(), {{"scale", 3.0}, {"time", 0.3}});
  }
  GameManager::getInstance().stopBGMusic();
  playSound("break");
  // Both values must be set before the routine starts. jump divides by jumpTime, and its default
  // of 0 would give 0/0 in the first step.
  jumpTime = 0.3f;
  jumpHeight = 3.0f;
  startRoutine("jump", jump());
  if (spider4) tw::move(spider4.get(), {spider4->transform().position().x, 0, 0}, 0.3f).link(this);
  tw::shakePosition(object().root(), 0.5f, 0.5f, 10, 90, false, true);
  startGameFailed(Stop::All);
}

// The big spider leaps at the player; then everything in the room stops where it is and the
// spider sinks slowly out of view.
engine::Routine level11Handler::jump() {
  float timer = 0;
  while (timer <= jumpTime) {
    if (spider4) {
      engine::Vec3 p = spider4->transform().localPosition();
      // Half a sine wave over the jump. With a time of 0.3 and a height of 3 it is 0 at the start,
      // 3 at 0.15 s and back to 0 at 0.3 s.
      float h = std::sin(std::numbers::pi_v<float> * timer / jumpTime) * jumpHeight;
      spider4->transform().setLocalPosition({p.x, h, 0});
    }
    co_await nextPlayFrame();
    // Added after the wait, so the step is the length of the frame that has just begun.
    timer += world().time().deltaTime;
  }
  // Has to come before the sinking starts, since it would stop that tween too if the spider hangs
  // below the root.
  stopLevelTweens();
  if (spider4) tw::moveY(spider4.get(), -10.0f, 100.0f).link(this);
}

// Every move of the level's own objects stops where it is. The screen fades, the panels and the
// camera belong to the interface and keep running.
void level11Handler::stopLevelTweens() {
  tween1.kill();
  tween2.kill();
  tween3.kill();
  // Starting from the level's root reaches moves that have no handle here, such as a tree's slide
  // or a spider's fall.
  forEachInHierarchy(object().root(), [](engine::SceneObject* o) { tw::killTweensOf(o); });
}

void level11Handler::freezeSpiders() {
  for (int i = 1; i <= 3; ++i) {
    Spider s = spiderSlot(i);
    s.tween->kill();
    // The slot holds the path or the run but not the fall, so tweens are also stopped by their
    // target.
    if (*s.obj) tw::killTweensOf(s.obj->get());
  }
}

void level11Handler::spraygirl() {
  // Every spider stops where it is, also one still falling.
  freezeSpiders();
  lockInput(true);
  showSpray(girlScareDown.get());
  playSound("zi");
  playSound("ei");
  // She may be crouching or already stamping when she is sprayed, so each of these poses is hidden
  // before girlscare is shown.
  showHide(girlScareDown.get(), false);
  showHide(girltrample1.get(), false);
  showHide(girltrample2.get(), false);
  showHide(girlscare.get(), true);
  // Left running, the stamping would bring its poses back and start the failure a second time.
  stopRoutine("trampleSpide");
  engine::Ref<level11Handler> self(this);
  startRoutine("sprayed", Util::DelayToInvokeDo(
                              [self] {
                                if (!self) return;
                                self->showHide(self->girlscare.get(), false);
                                self->showHide(self->girlcallout.get(), true);
                                self->startGameFailed(Stop::All);
                                playSound("angrydoubt");
                              },
                              1.0f));
}

void level11Handler::touchMe() {
  // With the spiders stopped, none can reach her foot and start the other failure during the slap.
  freezeSpiders();
  showHide(girlScareDown.get(), false);
  slap(girlslap1.get(), girlslap2.get(), true, Stop::All);
}

// Ten steps of 0.1 s make one second of stamping, then the level fails and she is left in the
// girlscare pose.
engine::Routine level11Handler::trampleSpide() {
  for (int step = 0; step < 10; ++step) {
    co_await engine::seconds(0.1f);
    // The count starts at 0, which is even, so the first step shows girltrample2. As girltrample1
    // is already up, the change is seen at once.
    bool odd = nTrample % 2 == 1;
    showHide(girltrample1.get(), odd);
    showHide(girltrample2.get(), !odd);
    ++nTrample;
  }
  startGameFailed(Stop::All);
  showHide(girltrample1.get(), false);
  showHide(girltrample2.get(), false);
  showHide(girlscare.get(), true);
  nTrample = 0;
}

engine::Routine level11Handler::gameWinSeq() {
  // Her happy pose stays in view for a second before the page turns.
  co_await engine::seconds(1.0f);
  stopAllRoutines();
  // Back to her page; the finished level keeps its lock.
  changeScenePos(0, true);
  playSound("giveheart");
  showHeart();
  if (auto* m = controller()) m->gameWin(false);
}

// Picks the picture from the elapsed time, so a long frame skips pictures instead of slowing the
// walk. At 8 fps with 4 frames, 0.7 s gives floor(5.6) = 5 and 5 % 4 = 1, the second picture.
void level11SpiderWalk::update() {
  if (frames.empty() || fps <= 0) return;
  auto* r = object().getComponent<engine::SpriteRenderer>();
  if (!r) return;
  time_ += world().time().deltaTime;
  auto i = static_cast<std::size_t>(std::floor(time_ * fps)) % frames.size();
  if (r->sprite != frames[i]) r->sprite = frames[i];
}

double level11SpiderWalk::nextWake() const {
  // With fewer than two pictures, no speed or no renderer there is no change to wake for.
  if (frames.size() < 2 || fps <= 0 || !object().getComponent<engine::SpriteRenderer>()) return engine::kNoWake;
  // The picture changes when floor(time_ * fps) does, reckoned as update reckons it.
  const double next = (double(std::floor(time_ * fps)) + 1) / fps;
  // At 8 fps and a time of 0.7 the next change is at 6 / 8 = 0.75, so 0.05 s ahead. The lower
  // bound of 1e-4 keeps the wake in the future when rounding makes the difference zero or
  // negative.
  return world().realSecondsUntil(world().time().time + std::max(next - time_, 1e-4));
}

// Ties names to members and events to methods. The sprayed flags, path points, tweens and jump
// values are not listed, as the code sets them itself.
LW_LEVEL_HANDLER(level11Handler) {
  t.field("girlScareDown", &level11Handler::girlScareDown);
  t.field("girlscare", &level11Handler::girlscare);
  t.field("girltrample1", &level11Handler::girltrample1);
  t.field("girltrample2", &level11Handler::girltrample2);
  t.field("girlcallout", &level11Handler::girlcallout);
  t.field("girlstandhappy", &level11Handler::girlstandhappy);
  t.field("girlslap1", &level11Handler::girlslap1);
  t.field("girlslap2", &level11Handler::girlslap2);
  t.field("spider1", &level11Handler::spider1);
  t.field("spider2", &level11Handler::spider2);
  t.field("spider3", &level11Handler::spider3);
  t.field("spider4", &level11Handler::spider4);
  t.field("footpos", &level11Handler::footpos);
  t.field("tree1", &level11Handler::tree1);
  t.field("tree2", &level11Handler::tree2);
  t.field("Insecticide", &level11Handler::Insecticide);
  t.field("insectSpray", &level11Handler::insectSpray);
  t.field("insectAnim", &level11Handler::insectAnim);
  t.field("smoke", &level11Handler::smoke);
  t.field("bloodstain", &level11Handler::bloodstain);
  t.field("bloodstains", &level11Handler::bloodstains);
  t.field("girlNormal", &level11Handler::girlNormal);
  t.field("girlBack", &level11Handler::girlBack);
  t.field("girlangryback", &level11Handler::girlangryback);
  t.field("girlbacktouch", &level11Handler::girlbacktouch);
  t.field("girlUnHappy", &level11Handler::girlUnHappy);
  t.field("girlcook", &level11Handler::girlcook);
  t.field("girlstand", &level11Handler::girlstand);
  t.field("girlwalk", &level11Handler::girlwalk);
  t.field("angrymark", &level11Handler::angrymark);
  t.field("cDeadSpider", &level11Handler::cDeadSpider);
  t.field("radarParts", &level11Handler::radarParts);
  t.field("spider1Touchable", &level11Handler::spider1Touchable);
  t.field("spider2Touchable", &level11Handler::spider2Touchable);
  t.field("spider3Touchable", &level11Handler::spider3Touchable);
  t.field("currentnode1", &level11Handler::currentnode1);
  t.field("currentnode2", &level11Handler::currentnode2);
  t.field("currentnode3", &level11Handler::currentnode3);
  t.field("spider1OnGround", &level11Handler::spider1OnGround);
  t.field("spider2OnGround", &level11Handler::spider2OnGround);
  t.field("spider3OnGround", &level11Handler::spider3OnGround);
  t.field("tree1Moved", &level11Handler::tree1Moved);
  t.field("nSmashed", &level11Handler::nSmashed);
  t.field("nTrample", &level11Handler::nTrample);
  // These names go through the small wrappers to kill and smash, so the flag tests there apply to
  // each event.
  t.on("killSpider1", &level11Handler::killSpider1);
  t.on("killSpider2", &level11Handler::killSpider2);
  t.on("killSpider3", &level11Handler::killSpider3);
  t.on("smashSpider1", &level11Handler::smashSpider1);
  t.on("smashSpider2", &level11Handler::smashSpider2);
  t.on("smashSpider3", &level11Handler::smashSpider3);
  t.on("moveTree1", &level11Handler::moveTree1);
  t.on("moveTree2", &level11Handler::moveTree2);
  t.on("spraygirl", &level11Handler::spraygirl);
  t.on("touchMe", &level11Handler::touchMe);
  t.unused({"girlNormal", "girlBack", "girlangryback", "girlbacktouch", "girlUnHappy", "girlcook", "girlstand",
            "girlwalk", "angrymark", "cDeadSpider"});  // declared for the shared naming
}

LW_COMPONENT(level11SpiderWalk) {
  t.field("frames", &level11SpiderWalk::frames);
  t.field("fps", &level11SpiderWalk::fps);
}

}  // namespace game
