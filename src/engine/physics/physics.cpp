// Physics2D: the Box2D world behind the Rigidbody2D and collider components.
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "engine/core/log.h"
#include "engine/scene/registry.h"

namespace engine {
namespace {

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(b2Vec2 v) { return {v.x, v.y}; }

// A world pose with the angle in degrees, as the transforms hold it. Box2D wants radians, so the
// angle is converted at each hand-over.
struct Pose {
  Vec2 pos;
  float angle = 0;  // degrees
};

Pose poseOf(const SceneObject& o) { return {o.transform().position().xy(), o.transform().rotation()}; }

// The pointer was stored by syncCollider when it created the fixture.
Collider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

// Serials name colliders in the overlap list without holding pointers, and break ties in creation
// order, so results do not depend on memory addresses.
std::uint64_t gNextSerial = 1;

// Scale of a matrix along its two axes.
Vec2 axisScale(const Affine2& m) { return {std::sqrt(m.a * m.a + m.b * m.b), std::sqrt(m.c * m.c + m.d * m.d)}; }

// The tolerance is relative above 1 and absolute below: near 100 a difference of 0.01 passes, near
// 0.5 only 0.0001. It absorbs the rounding of the matrix inversion in syncCollider, which would
// otherwise rebuild fixtures of moving bodies.
bool nearlyEqual(const float* a, const float* b, int n) {
  for (int i = 0; i < n; ++i)
    if (std::fabs(a[i] - b[i]) > 1e-4f * std::max(1.0f, std::fabs(b[i]))) return false;
  return true;
}

}  // namespace

// ---- Rigidbody2D ------------------------------------------------------------------------------

void Rigidbody2D::onEnable() {
  // The world may have no physics yet; `physics_` then stays null and the Physics2D constructor
  // picks the component up later.
  physics_ = world().system<Physics2D>();
  if (physics_) physics_->attach(this);
}

void Rigidbody2D::onDisable() {
  if (physics_) physics_->detach(this);
}

Rigidbody2D::~Rigidbody2D() {
  // detach clears `physics_`, so this does nothing when onDisable already ran.
  if (physics_) physics_->detach(this);
}

void Rigidbody2D::setBodyType(BodyType t) {
  bodyType = t;
  // Without a body the field is enough, since createBody reads it.
  if (!body_) return;
  // Keep the pose the object has now, also when code moved it since the last step.
  Pose p = poseOf(object());
  if (p.pos != cachedPos_ || p.angle != cachedAngle_) {
    body_->SetTransform(toB2(p.pos), p.angle * kDegToRad);
    cachedPos_ = p.pos;
    cachedAngle_ = p.angle;
  }
  body_->SetType(t == BodyType::Dynamic     ? b2_dynamicBody
                 : t == BodyType::Kinematic ? b2_kinematicBody
                                            : b2_staticBody);
  // A body that was falling as dynamic would otherwise glide on at that speed as kinematic. Set a
  // new velocity after the switch, not before.
  if (t != BodyType::Dynamic) {
    body_->SetLinearVelocity({0, 0});
    body_->SetAngularVelocity(0);
  }
  body_->SetAwake(true);
  // SetType makes Box2D recompute the mass from the fixtures' density, so the configured mass has
  // to be put back before the next step.
  massDirty_ = true;
}

void Rigidbody2D::setGravityScale(float s) {
  gravityScale = s;
  if (body_) body_->SetGravityScale(s);
}

// Before the body exists, and after it was detached, this answers with the stored velocity.
Vec2 Rigidbody2D::velocity() const { return body_ ? fromB2(body_->GetLinearVelocity()) : pendingVelocity_; }

void Rigidbody2D::setVelocity(Vec2 v) {
  if (body_) {
    body_->SetLinearVelocity(toB2(v));
    body_->SetAwake(true);
  } else {
    pendingVelocity_ = v;
  }
}

float Rigidbody2D::angularVelocity() const {
  return body_ ? body_->GetAngularVelocity() * kRadToDeg : pendingAngular_;
}

void Rigidbody2D::setAngularVelocity(float degPerSecond) {
  if (body_) {
    body_->SetAngularVelocity(degPerSecond * kDegToRad);
    body_->SetAwake(true);
  } else {
    pendingAngular_ = degPerSecond;
  }
}

// With a body this is the simulation's position: a transform moved by code shows here only after
// the next syncTransforms.
Vec2 Rigidbody2D::position() const {
  return body_ ? fromB2(body_->GetPosition()) : object().transform().position().xy();
}

// Without a body the call is stored and createBody replays it. A force acts over the coming step,
// while an impulse changes the velocity at once: 2 on a mass of 4 adds 0.5 m/s.
void Rigidbody2D::addForce(Vec2 force, ForceMode mode) {
  if (!body_) {
    pending_.push_back({force, {}, 0, false, false, mode});
    return;
  }
  if (mode == ForceMode::Force) body_->ApplyForceToCenter(toB2(force), true);
  else body_->ApplyLinearImpulseToCenter(toB2(force), true);
}

// Away from the centre of mass this also turns the body, unless its rotation is frozen.
void Rigidbody2D::addForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode mode) {
  if (!body_) {
    pending_.push_back({force, worldPoint, 0, true, false, mode});
    return;
  }
  if (mode == ForceMode::Force) body_->ApplyForce(toB2(force), toB2(worldPoint), true);
  else body_->ApplyLinearImpulse(toB2(force), toB2(worldPoint), true);
}

void Rigidbody2D::addTorque(float torque, ForceMode mode) {
  if (!body_) {
    pending_.push_back({{}, {}, torque, false, true, mode});
    return;
  }
  if (mode == ForceMode::Force) body_->ApplyTorque(torque, true);
  else body_->ApplyAngularImpulse(torque, true);
}

LW_COMPONENT(Rigidbody2D) {
  t.field("bodyType", &Rigidbody2D::bodyType);
  t.field("mass", &Rigidbody2D::mass);
  t.field("gravityScale", &Rigidbody2D::gravityScale);
  t.field("linearDrag", &Rigidbody2D::linearDrag);
  t.field("angularDrag", &Rigidbody2D::angularDrag);
  t.field("freezeRotation", &Rigidbody2D::freezeRotation);
}

// ---- colliders --------------------------------------------------------------------------------

Collider2D::Collider2D() : serial_(gNextSerial++) {}

void Collider2D::onEnable() {
  physics_ = world().system<Physics2D>();
  if (physics_) physics_->attach(this);
}

void Collider2D::onDisable() {
  if (physics_) physics_->detach(this);
}

Collider2D::~Collider2D() {
  if (physics_) physics_->detach(this);
}

void Collider2D::setTrigger(bool t) { isTrigger = t; }  // the fixture is rebuilt before the next step

// Null both for a collider without a fixture and for one standing on its own static body.
Rigidbody2D* Collider2D::attachedRigidbody() const { return fixture_ ? owner_ : nullptr; }

// Worked out from the transform, not from the fixture, so it also holds before the first step and
// right after a move.
Rect Collider2D::bounds() const {
  Affine2 m = transform().worldMatrix();
  if (isCircle()) {
    Vec2 c = m.apply(offset);
    Vec2 s = axisScale(m);
    // A circle cannot become an ellipse, so the larger scale wins, as in syncCollider: radius 0.5
    // at scale (2, 1) gives a 2 by 2 box.
    float r = localRadius() * std::max(s.x, s.y);
    return {c.x - r, c.y - r, 2 * r, 2 * r};
  }
  Vec2 h = halfSize();
  // Under rotation any corner can be the extreme one, so all four are compared: a unit square at
  // 45 degrees gives a box about 1.41 wide.
  Vec2 corners[4] = {m.apply(offset + Vec2{-h.x, -h.y}), m.apply(offset + Vec2{h.x, -h.y}),
                     m.apply(offset + Vec2{h.x, h.y}), m.apply(offset + Vec2{-h.x, h.y})};
  float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
  for (auto& p : corners) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

// The member pointers belong to Collider2D; the casts retype them for the concrete class that the
// builder describes.
template <class C>
void colliderFields(TypeBuilder<C>& t) {
  t.field("offset", static_cast<Vec2 C::*>(&Collider2D::offset));
  t.field("isTrigger", static_cast<bool C::*>(&Collider2D::isTrigger));
  t.field("hitByQueries", static_cast<bool C::*>(&Collider2D::hitByQueries));
}

}  // namespace

LW_COMPONENT(BoxCollider2D) {
  colliderFields(t);
  t.field("size", &BoxCollider2D::size);
}

LW_COMPONENT(CircleCollider2D) {
  colliderFields(t);
  t.field("radius", &CircleCollider2D::radius);
}

// ---- Physics2D --------------------------------------------------------------------------------

// Records solid contacts that begin during a step; they are reported after it.
struct Physics2D::Contacts : b2ContactListener {
  std::vector<Event>* out = nullptr;
  // Box2D locks its world during a step, so bodies and fixtures cannot be changed here. The pair
  // is only recorded, and deliver() calls the game code later.
  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    // Box2D announces sensor contacts here too; triggers are left to findTriggerPairs, so they are
    // not reported twice.
    if (fa->IsSensor() || fb->IsSensor()) return;
    Collider2D* a = colliderOf(fa);
    Collider2D* b = colliderOf(fb);
    // Stored as Ref because an earlier callback may destroy a collider before its pair is
    // delivered.
    if (a && b) out->push_back({Ref<Collider2D>(a), Ref<Collider2D>(b)});
  }
};

Physics2D::Physics2D(World& world)
    : world_(world), b2_(std::make_unique<b2World>(b2Vec2{0, -10})), contacts_(std::make_unique<Contacts>()) {
  contacts_->out = &collisions_;
  b2_->SetContactListener(contacts_.get());
  world_.addSystem(this);
  // Bodies and colliders that were enabled before the system existed join now.
  world_.forEachObject(
      [this](SceneObject& o) {
        for (auto* rb : o.getComponents<Rigidbody2D>())
          if (rb->isActiveAndEnabled() && !rb->physics_) {
            rb->physics_ = this;
            attach(rb);
          }
        for (auto* c : o.getComponents<Collider2D>())
          if (c->isActiveAndEnabled() && !c->physics_) {
            c->physics_ = this;
            attach(c);
          }
      },
      false);
}

// Components can outlive the system. Clearing their pointers keeps their later onDisable and
// destructors from reaching into it; the bodies and fixtures themselves go with the b2World.
Physics2D::~Physics2D() {
  for (auto* c : colliders_) {
    c->physics_ = nullptr;
    c->fixture_ = nullptr;
    c->ownBody_ = nullptr;
    c->owner_ = nullptr;
  }
  for (auto* rb : bodies_) {
    rb->physics_ = nullptr;
    rb->body_ = nullptr;
  }
  b2_->SetContactListener(nullptr);
  world_.removeSystem(this);
}

std::unique_ptr<Physics2D> installPhysics(World& world) { return std::make_unique<Physics2D>(world); }

Vec2 Physics2D::gravity() const { return fromB2(b2_->GetGravity()); }
void Physics2D::setGravity(Vec2 g) { b2_->SetGravity(toB2(g)); }

void Physics2D::attach(Rigidbody2D* rb) {
  // Attaching twice is harmless: the list takes a component once and an existing body is kept.
  if (std::find(bodies_.begin(), bodies_.end(), rb) == bodies_.end()) bodies_.push_back(rb);
  if (!rb->body_) createBody(rb);
}

void Physics2D::createBody(Rigidbody2D* rb) {
  Pose p = poseOf(rb->object());
  b2BodyDef def;
  def.type = rb->bodyType == BodyType::Dynamic     ? b2_dynamicBody
             : rb->bodyType == BodyType::Kinematic ? b2_kinematicBody
                                                   : b2_staticBody;
  def.position = toB2(p.pos);
  def.angle = p.angle * kDegToRad;
  def.gravityScale = rb->gravityScale;
  def.linearDamping = rb->linearDrag;
  def.angularDamping = rb->angularDrag;
  def.fixedRotation = rb->freezeRotation;
  if (rb->bodyType == BodyType::Dynamic) {
    def.linearVelocity = toB2(rb->pendingVelocity_);
    def.angularVelocity = rb->pendingAngular_ * kDegToRad;
  }
  rb->body_ = b2_->CreateBody(&def);
  // The cached pose is the last one on which object and body agreed. A later difference means that
  // code moved the object.
  rb->cachedPos_ = p.pos;
  rb->cachedAngle_ = p.angle;
  rb->massDirty_ = true;
  // Must precede the replay below, so that stored impulses are divided by the configured mass: 10
  // on a mass of 5 gives 2 m/s.
  applyMass(rb);
  // `body_` is set by now, so the calls below act on it directly and do not queue again.
  auto pending = std::move(rb->pending_);
  rb->pending_.clear();
  for (auto& f : pending) {
    if (f.isTorque) rb->addTorque(f.torque, f.mode);
    else if (f.atPoint) rb->addForceAtPosition(f.force, f.point, f.mode);
    else rb->addForce(f.force, f.mode);
  }
}

void Physics2D::detach(Rigidbody2D* rb) {
  std::erase(bodies_, rb);
  if (rb->body_) {
    // Keep the velocity for when the body comes back.
    rb->pendingVelocity_ = fromB2(rb->body_->GetLinearVelocity());
    rb->pendingAngular_ = rb->body_->GetAngularVelocity() * kRadToDeg;
    // DestroyBody would free the fixtures too and leave the colliders with dangling pointers. The
    // colliders stay listed, and the next sync gives them another body.
    for (auto* c : colliders_)
      if (c->fixture_ && c->owner_ == rb) destroyFixture(c);
    b2_->DestroyBody(rb->body_);
    rb->body_ = nullptr;
  }
  rb->physics_ = nullptr;
}

// Only lists the collider. Its fixture waits for syncTransforms, which first makes sure that the
// bodies exist.
void Physics2D::attach(Collider2D* c) {
  if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) colliders_.push_back(c);
}

void Physics2D::detach(Collider2D* c) {
  std::erase(colliders_, c);
  destroyFixture(c);
  if (c->ownBody_) {
    b2_->DestroyBody(c->ownBody_);
    c->ownBody_ = nullptr;
  }
  std::uint64_t s = c->serial_;
  // Forgetting the pairs means that a collider enabled again inside a trigger is reported as
  // entering anew.
  std::erase_if(overlapping_, [s](const Pair& p) { return p.a == s || p.b == s; });
  c->physics_ = nullptr;
}

void Physics2D::destroyFixture(Collider2D* c) {
  if (!c->fixture_) return;
  b2Body* body = c->fixture_->GetBody();
  body->DestroyFixture(c->fixture_);
  c->fixture_ = nullptr;
  // Removing a fixture makes Box2D recompute the body's mass from density, so applyMass has to run
  // again.
  if (c->owner_) c->owner_->massDirty_ = true;
  c->owner_ = nullptr;
}

// Gives a collider the right body and an up-to-date fixture. It relies on the bodies' cached
// poses, so syncTransforms handles the bodies first.
void Physics2D::syncCollider(Collider2D* c) {
  // The nearest simulated body on the collider's object or an ancestor.
  Rigidbody2D* rb = nullptr;
  for (SceneObject* o = &c->object(); o && !rb; o = o->parent())
    for (auto* r : o->getComponents<Rigidbody2D>())
      if (r->body_) {
        rb = r;
        break;
      }

  b2Body* body = nullptr;
  Pose bodyPose;
  if (rb) {
    // The collider stood alone until now and has gained a body above it. The fixture goes before
    // the static body that carries it.
    if (c->ownBody_) {
      destroyFixture(c);
      b2_->DestroyBody(c->ownBody_);
      c->ownBody_ = nullptr;
    }
    body = rb->body_;
    bodyPose = {rb->cachedPos_, rb->cachedAngle_};
  } else {
    Pose p = poseOf(c->object());
    if (!c->ownBody_) {
      // Any fixture left at this point still sits on a former rigidbody's body.
      destroyFixture(c);
      b2BodyDef def;
      def.type = b2_staticBody;
      def.position = toB2(p.pos);
      def.angle = p.angle * kDegToRad;
      c->ownBody_ = b2_->CreateBody(&def);
    } else if (p.pos != c->ownCachedPos_ || p.angle != c->ownCachedAngle_) {
      c->ownBody_->SetTransform(toB2(p.pos), p.angle * kDegToRad);
    }
    c->ownCachedPos_ = p.pos;
    c->ownCachedAngle_ = p.angle;
    body = c->ownBody_;
    bodyPose = p;
  }
  // Catches a collider that moved from one rigidbody to another, for instance by a change of
  // parent.
  if (c->fixture_ && c->fixture_->GetBody() != body) destroyFixture(c);

  // Placement of the collider relative to its body, and its own settings.
  Affine2 rel = Affine2::trs(bodyPose.pos, bodyPose.angle, {1, 1}).inverse() * c->transform().worldMatrix();
  Vec2 h = c->halfSize();
  // Collects what shapes the fixture; an unchanged key keeps it. Rebuilding it each step would
  // also begin its contacts anew and repeat collision messages. With an unrotated body at (10, 0)
  // and its collider's object at (12, 1), `rel` holds the offset (2, 1), which stays the same
  // while both fall together.
  float key[11] = {rel.a,    rel.b,    rel.c, rel.d, rel.tx, rel.ty, c->isCircle() ? c->localRadius() : h.x,
                   c->isCircle() ? 0.0f : h.y, c->offset.x, c->offset.y, float(c->isTrigger)};
  if (c->fixture_ && nearlyEqual(key, c->key_, 11)) return;
  destroyFixture(c);
  std::copy(key, key + 11, c->key_);

  b2PolygonShape poly;
  b2CircleShape circle;
  b2FixtureDef def;
  if (c->isCircle()) {
    Vec2 s = axisScale(rel);
    circle.m_p = toB2(rel.apply(c->offset));
    circle.m_radius = c->localRadius() * std::max(s.x, s.y);
    // Written as a negation so that NaN is refused as well as zero and negative radii.
    if (!(circle.m_radius > 0)) return;  // nothing to simulate
    def.shape = &circle;
  } else {
    b2Vec2 pts[4] = {toB2(rel.apply(c->offset + Vec2{-h.x, -h.y})), toB2(rel.apply(c->offset + Vec2{h.x, -h.y})),
                     toB2(rel.apply(c->offset + Vec2{h.x, h.y})), toB2(rel.apply(c->offset + Vec2{-h.x, h.y}))};
    // Box2D refuses degenerate polygons; a box thinner than a centimetre is not simulated.
    float e1 = b2Distance(pts[0], pts[1]), e2 = b2Distance(pts[1], pts[2]);
    // The cross product is the area of the box. It catches one sheared almost flat by its parents'
    // scales although its edges are long.
    b2Vec2 d1 = pts[1] - pts[0], d2 = pts[3] - pts[0];
    if (e1 < 0.01f || e2 < 0.01f || std::fabs(b2Cross(d1, d2)) < 1e-4f) return;
    // Set builds the convex hull itself, so corners whose winding was reversed by a negative scale
    // are accepted.
    poly.Set(pts, 4);
    def.shape = &poly;
  }
  // Density only spreads the mass over the shapes; applyMass then scales the total to the
  // configured mass.
  def.density = 1;
  def.friction = 0.4f;
  def.isSensor = c->isTrigger;
  def.userData.pointer = reinterpret_cast<uintptr_t>(c);
  c->fixture_ = body->CreateFixture(&def);
  c->owner_ = rb;
  if (rb) rb->massDirty_ = true;
}

void Physics2D::applyMass(Rigidbody2D* rb) {
  rb->massDirty_ = false;
  b2Body* b = rb->body_;
  if (!b || b->GetType() != b2_dynamicBody) return;
  // Starts again from the mass that the fixtures' density gives, so the scaling does not build on
  // an earlier result.
  b->ResetMassData();
  b2MassData md;
  b->GetMassData(&md);
  // Zero or negative mass counts as 1.
  float mass = rb->mass > 0 ? rb->mass : 1.0f;
  if (md.mass > 0) {
    float k = mass / md.mass;
    // Inertia about the centre scales with the mass; GetMassData gives it about the body origin.
    float centreI = md.I - md.mass * b2Dot(md.center, md.center);
    md.mass = mass;
    // Example: a 2 by 1 box has density mass 2 and central inertia 0.833. With a configured mass
    // of 6, k is 3 and the central inertia 2.5; if its centre lies 1 from the origin, the inertia
    // about the origin becomes 2.5 + 6 = 8.5.
    md.I = centreI * k + mass * b2Dot(md.center, md.center);
  } else {
    md.mass = mass;
    md.center = {0, 0};
    // Without fixtures there is no shape to derive inertia from, and zero inertia would make the
    // body ignore torque.
    md.I = mass * 0.1f;
  }
  b->SetMassData(&md);
}

namespace {

b2BodyType b2TypeOf(BodyType t) {
  return t == BodyType::Dynamic ? b2_dynamicBody : t == BodyType::Kinematic ? b2_kinematicBody : b2_staticBody;
}

}  // namespace

// Brings Box2D up to date with the components. The order matters: bodies first, because colliders
// are placed relative to their cached poses; masses last, because adding and removing fixtures
// changes them.
void Physics2D::syncTransforms() {
  for (auto* rb : bodies_) {
    if (!rb->body_) createBody(rb);
    b2Body* b = rb->body_;
    // Fields written directly at run time take effect here.
    if (b->GetType() != b2TypeOf(rb->bodyType)) rb->setBodyType(rb->bodyType);
    if (b->GetGravityScale() != rb->gravityScale) b->SetGravityScale(rb->gravityScale);
    if (b->GetLinearDamping() != rb->linearDrag) b->SetLinearDamping(rb->linearDrag);
    if (b->GetAngularDamping() != rb->angularDrag) b->SetAngularDamping(rb->angularDrag);
    if (b->IsFixedRotation() != rb->freezeRotation) b->SetFixedRotation(rb->freezeRotation);
    // Notices a changed `mass` field, and also a mass that Box2D recomputed in one of the calls
    // above.
    if (b->GetType() == b2_dynamicBody && std::fabs(b->GetMass() - (rb->mass > 0 ? rb->mass : 1.0f)) > 1e-6f)
      rb->massDirty_ = true;
    Pose p = poseOf(rb->object());
    // Code moved the object since the last agreement, so the body jumps there and keeps its
    // velocity. It is woken because a sleeping body would hang where it was put.
    if (p.pos != rb->cachedPos_ || p.angle != rb->cachedAngle_) {
      rb->body_->SetTransform(toB2(p.pos), p.angle * kDegToRad);
      rb->body_->SetAwake(true);
      rb->cachedPos_ = p.pos;
      rb->cachedAngle_ = p.angle;
    }
  }
  for (auto* c : std::vector<Collider2D*>(colliders_)) syncCollider(c);
  for (auto* rb : bodies_)
    if (rb->massDirty_) applyMass(rb);
}

// One step: component changes go in, Box2D advances, poses come back, and callbacks run last, when
// the world is unlocked and game code may change bodies freely.
void Physics2D::onFixedStep(float dt) {
  syncTransforms();
  // 8 velocity and 3 position iterations of the solver.
  b2_->Step(dt, 8, 3);
  for (auto* rb : bodies_) {
    b2Body* b = rb->body_;
    if (!b || b->GetType() != b2_dynamicBody || !b->IsAwake()) continue;
    Transform& t = rb->transform();
    // Box2D knows no z, so the object's own is carried over.
    float z = t.position().z;
    t.setPosition({fromB2(b->GetPosition()), z});
    if (!rb->freezeRotation) t.setRotation(b->GetAngle() * kRadToDeg);
    // Read back from the transform, not taken from the body: converting through parents and
    // degrees can round, and the exact comparison in syncTransforms would take the difference for
    // a move.
    Pose p = poseOf(rb->object());
    rb->cachedPos_ = p.pos;
    rb->cachedAngle_ = p.angle;
  }
  findTriggerPairs();
  deliver();
}

double Physics2D::nextWake() const {
  if (world_.time().stopped()) return kNoWake;
  // Results recorded but not yet delivered need another step.
  if (!events_.empty() || !collisions_.empty()) return 0;
  for (const Rigidbody2D* rb : bodies_) {
    if (!rb->pending_.empty() || rb->pendingVelocity_ != Vec2{} || rb->pendingAngular_ != 0) return 0;
    const b2Body* b = rb->body_;
    if (!b || b->GetType() == b2_staticBody || !b->IsAwake()) continue;
    if (b->GetType() == b2_dynamicBody) return 0;
    // A kinematic body can be awake without moving, so its speed decides.
    if (b->GetLinearVelocity().LengthSquared() > 0 || b->GetAngularVelocity() != 0) return 0;  // kinematic
  }
  return kNoWake;
}

// Finds trigger overlaps by querying, not from contacts, because Box2D makes contacts only where
// at least one body is dynamic. This way a kinematic or static trigger also notices kinematic and
// static colliders.
void Physics2D::findTriggerPairs() {
  struct Collect : b2QueryCallback {
    std::vector<b2Fixture*> hits;
    bool ReportFixture(b2Fixture* f) override {
      hits.push_back(f);
      return true;
    }
  };
  std::vector<Pair> now;
  std::vector<std::pair<Collider2D*, Collider2D*>> fresh;
  for (auto* c : colliders_) {
    if (!c->fixture_ || !c->isTrigger) continue;
    Collect q;
    // A coarse search: Box2D keeps these boxes slightly enlarged, so b2TestOverlap below checks
    // the real shapes.
    b2_->QueryAABB(&q, c->fixture_->GetAABB(0));
    for (b2Fixture* f : q.hits) {
      Collider2D* d = colliderOf(f);
      // Colliders on the same body do not trigger each other.
      if (!d || d == c || f->GetBody() == c->fixture_->GetBody()) continue;
      if (!b2TestOverlap(c->fixture_->GetShape(), 0, f->GetShape(), 0, c->fixture_->GetBody()->GetTransform(),
                         f->GetBody()->GetTransform()))
        continue;
      // Lower serial first, so serials 7 and 3 make the pair (3, 7) from either side.
      Pair p{std::min(c->serial_, d->serial_), std::max(c->serial_, d->serial_)};
      if (std::find(now.begin(), now.end(), p) != now.end()) continue;  // two triggers see each other twice
      now.push_back(p);
      if (std::find(overlapping_.begin(), overlapping_.end(), p) == overlapping_.end())
        fresh.emplace_back(c->serial_ < d->serial_ ? c : d, c->serial_ < d->serial_ ? d : c);
    }
  }
  // The list is replaced, not extended: a pair that has separated drops out and is reported again
  // when it next overlaps.
  overlapping_ = std::move(now);
  for (auto& [a, b] : fresh) events_.push_back({Ref<Collider2D>(a), Ref<Collider2D>(b)});
}

void Physics2D::deliver() {
  // Taken out before any callback runs, so events recorded meanwhile wait for the next delivery
  // and do not disturb this loop.
  auto events = std::move(events_);
  events_.clear();
  // A collider whose object is being destroyed takes no further part.
  auto gone = [](Collider2D* c) { return !c || c->object().destroyed(); };
  auto tell = [&](SceneObject& o, Collider2D* other) {
    if (o.destroyed() || !o.activeInHierarchy() || gone(other)) return;
    auto comps = o.components();  // callbacks may add or remove components
    for (auto& comp : comps) {
      // Checked again for each component, since the one before may have destroyed this component
      // or the other collider.
      if (comp->destroyed() || gone(other)) continue;
      comp->onTriggerEnter2D(other);
    }
  };
  auto tellBoth = [&](Collider2D* self, Collider2D* other) {
    SceneObject& own = self->object();
    Rigidbody2D* rb = self->owner_;
    SceneObject* bodyObj = rb && !rb->destroyed() ? &rb->object() : nullptr;
    tell(own, other);
    // A rigidbody higher up hears of its child colliders' triggers too; when it sits on the same
    // object, the object is told only once.
    if (bodyObj && bodyObj != &own) tell(*bodyObj, other);
  };
  for (auto& e : events) {
    Collider2D* a = e.a.get();
    Collider2D* b = e.b.get();
    if (gone(a) || gone(b)) continue;
    tellBoth(a, b);
    // The first round of callbacks may have destroyed either collider, so both references are
    // resolved again.
    a = e.a.get();
    b = e.b.get();
    if (gone(a) || gone(b)) continue;
    tellBoth(b, a);
  }

  auto hits = std::move(collisions_);
  collisions_.clear();
  for (auto& e : hits) {
    // Each side receives the other's object. If the first message destroys one of them, the second
    // is dropped.
    for (int side = 0; side < 2; ++side) {
      Collider2D* self = (side ? e.b : e.a).get();
      Collider2D* other = (side ? e.a : e.b).get();
      if (gone(self) || gone(other)) break;
      self->object().sendMessage("onCollisionEnter2D", &other->object());
    }
  }
}

std::vector<Collider2D*> Physics2D::query(Vec2 centre, float radius, bool point, bool includeTriggers) {
  // Makes queries see objects that were moved, enabled or resized since the last step.
  syncTransforms();
  struct Collect : b2QueryCallback {
    std::vector<b2Fixture*> hits;
    bool ReportFixture(b2Fixture* f) override {
      hits.push_back(f);
      return true;
    }
  } q;
  // A point gets a tiny box for the coarse search; TestPoint then decides exactly. A negative
  // radius counts as zero.
  float r = point ? 1e-4f : std::max(radius, 0.0f);
  b2AABB box;
  box.lowerBound = {centre.x - r, centre.y - r};
  box.upperBound = {centre.x + r, centre.y + r};
  b2_->QueryAABB(&q, box);
  b2CircleShape probe;
  probe.m_p = toB2(centre);
  probe.m_radius = std::max(radius, 0.0f);
  // The probe's centre is already in world coordinates, so its transform must change nothing.
  b2Transform identity;
  identity.SetIdentity();
  std::vector<Collider2D*> out;
  for (b2Fixture* f : q.hits) {
    Collider2D* c = colliderOf(f);
    // Filtered before the exact test: colliders closed to queries, and triggers unless the caller
    // asked for them.
    if (!c || !c->hitByQueries || (c->isTrigger && !includeTriggers)) continue;
    bool hit = point ? f->TestPoint(toB2(centre))
                     : b2TestOverlap(&probe, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform());
    if (hit && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  // Distances are compared to a tenth of a millimetre, so equal placements tie exactly.
  std::vector<std::pair<long, Collider2D*>> keyed;
  // Whole numbers keep the ordering consistent, which std::sort requires and a tolerance inside
  // the comparison would not ensure. Distances of 1.00001 and 1.00003 both become 10000, and the
  // lower serial comes first.
  for (auto* c : out) keyed.emplace_back(std::lround(Vec2::distance(c->bounds().center(), centre) * 1e4f), c);
  std::sort(keyed.begin(), keyed.end(), [](auto& x, auto& y) {
    if (x.first != y.first) return x.first < y.first;
    return x.second->serial() < y.second->serial();
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) out[i] = keyed[i].second;
  return out;
}

std::vector<Collider2D*> Physics2D::overlapPoint(Vec2 point, bool includeTriggers) {
  return query(point, 0, true, includeTriggers);
}

std::vector<Collider2D*> Physics2D::overlapCircle(Vec2 centre, float radius, bool includeTriggers) {
  return query(centre, radius, false, includeTriggers);
}

void Physics2D::onObjectRemoved(SceneObject* object) {
  // Components leave in onDisable; this catches any that never got one.
  for (auto* c : std::vector<Collider2D*>(colliders_))
    if (&c->object() == object) detach(c);
  // Loops over a copy, because detach erases from `bodies_`.
  for (auto* rb : std::vector<Rigidbody2D*>(bodies_))
    if (&rb->object() == object) detach(rb);
}

}  // namespace engine
