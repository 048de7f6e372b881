// 2D physics on Box2D: rigid bodies, box and circle colliders, trigger areas and point/circle
// queries, kept in step with the scene's transforms.
//
//   engine::World w; w.makeCurrent();
//   engine::Physics2D physics(w);                 // adds itself to the World's frame
//   auto* key = w.createObject("key");
//   key->addComponent<engine::BoxCollider2D>()->size = {0.4f, 0.2f};
//   key->addComponent<engine::Rigidbody2D>()->addForce({120, 0});
//
// Units: metres, seconds, kilograms, newtons; angles in degrees (counter-clockwise), angular
// velocity in degrees per second. Gravity defaults to (0, -10).
//
// Ownership. `Physics2D` owns the b2World and every Box2D body and fixture; the components only
// describe them. A Rigidbody2D or collider is in the physics world while it is enabled and its
// object is active in the hierarchy (it joins in onEnable and leaves in onDisable), so a
// deactivated object's bodies and colliders vanish from contacts and queries and come back when it
// is reactivated; destroyed ones are removed. Destroy the Physics2D before its World.
//
// Attachment. A collider belongs to the nearest enabled Rigidbody2D on its own object or an
// ancestor (its shape is placed relative to that body, following the objects' transforms, scale
// included). A collider with no body there is static: it gets a static body of its own that
// follows its object's transform when code moves it.
//
// Time and keeping in step. The World's fixed steps (Time::fixedDeltaTime of game time, none at
// time scale 0) run, in order: components' fixedUpdate; then this system's step:
//   1. every body whose object's world pose changed since the last step (code, a tween, a
//      reparenting) is moved there, and every collider whose placement, size or flags changed is
//      rebuilt; kinematic and static bodies follow their transforms this way;
//   2. the Box2D step;
//   3. dynamic bodies write their simulated pose back to their object's transform (z kept);
//   4. trigger-enter events are delivered (below).
// Queries bring positions up to date first, so a query made in the input phase sees where
// objects were drawn.
//
// Triggers. When two colliders start overlapping and at least one is a trigger (`isTrigger`),
// `Component::onTriggerEnter2D(other)` is called on every component of each collider's object
// (and of its body's object, when the body sits on an ancestor), each receiving the other
// collider. Any two colliders can meet this way, also two without bodies (a prop dragged by its
// transform into a static trigger area reports like a falling body does); colliders that overlap
// when they join the world report on the first step. Events are gathered during the step and
// delivered after it, one per new pair, so a callback may destroy or deactivate objects; a pair
// that stops overlapping reports again when it next meets.
//
// Collisions. When two solid colliders start touching in a step (at least one of them on a dynamic
// body), the named message "onCollisionEnter2D" goes to each collider's object with the other
// collider's object as its argument (declare it with `t.message("onCollisionEnter2D", ...)`
// taking a SceneObject*), after the trigger events, under the same rules.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene/scene.h"

class b2World;
class b2Body;
class b2Fixture;

namespace engine {

class Physics2D;
class Rigidbody2D;

enum class BodyType { Dynamic = 0, Kinematic = 1, Static = 2 };
enum class ForceMode { Force, Impulse };

// A simulated body. Fields are read when the body joins the physics world (scene files set them
// before that); written at run time they take effect before the next step or query. The setters
// take effect at once.
class Rigidbody2D : public Component {
 public:
  // In scene files: "bodyType": 0 dynamic, 1 kinematic, 2 static.
  BodyType bodyType = BodyType::Dynamic;
  float mass = 1;          // kilograms, spread over the attached colliders' shapes
  float gravityScale = 1;
  float linearDrag = 0;    // velocity damping per second
  float angularDrag = 0.05f;
  bool freezeRotation = false;

  BodyType type() const { return bodyType; }
  void setBodyType(BodyType t);  // keeps the pose; a body made kinematic or static stops moving
  bool isKinematic() const { return bodyType == BodyType::Kinematic; }
  void setKinematic(bool k) { setBodyType(k ? BodyType::Kinematic : BodyType::Dynamic); }
  void setGravityScale(float s);

  Vec2 velocity() const;  // metres per second
  void setVelocity(Vec2 v);
  float angularVelocity() const;  // degrees per second
  void setAngularVelocity(float degPerSecond);
  Vec2 position() const;  // the body's simulated world position (the object's when not simulated)

  // Forces act during the next physics step (Force) or change the velocity at once (Impulse).
  // Given before the body is simulated (object inactive, no Physics2D), they wait for it.
  void addForce(Vec2 force, ForceMode mode = ForceMode::Force);
  void addForceAtPosition(Vec2 force, Vec2 worldPoint, ForceMode mode = ForceMode::Force);
  void addTorque(float torque, ForceMode mode = ForceMode::Force);

  bool simulated() const { return body_ != nullptr; }

  void onEnable() override;
  void onDisable() override;
  ~Rigidbody2D() override;

 private:
  friend class Physics2D;
  struct Pending {
    Vec2 force, point;
    float torque = 0;
    bool atPoint = false, isTorque = false;
    ForceMode mode = ForceMode::Force;
  };
  Physics2D* physics_ = nullptr;
  b2Body* body_ = nullptr;
  Vec2 cachedPos_;
  float cachedAngle_ = 0;
  bool massDirty_ = true;
  Vec2 pendingVelocity_;
  float pendingAngular_ = 0;
  std::vector<Pending> pending_;
};

// Base of the collider shapes.
class Collider2D : public Component {
 public:
  Vec2 offset;             // centre in the object's local space
  bool isTrigger = false;  // reports overlaps instead of colliding
  bool hitByQueries = true;  // false: overlapPoint/overlapCircle skip this collider

  // World-space axis-aligned bounds of the shape (also while not simulated).
  Rect bounds() const;
  // The body this collider moves with (nullptr when static on its own or not simulated).
  Rigidbody2D* attachedRigidbody() const;
  bool simulated() const { return fixture_ != nullptr; }
  std::uint64_t serial() const { return serial_; }  // creation order

  void setTrigger(bool t);

  void onEnable() override;
  void onDisable() override;
  ~Collider2D() override;

 protected:
  Collider2D();
  // Corners (box) or centre and radius (circle) in the object's local space.
  virtual bool isCircle() const = 0;
  virtual Vec2 halfSize() const { return {}; }
  virtual float localRadius() const { return 0; }

 private:
  friend class Physics2D;
  Physics2D* physics_ = nullptr;
  b2Fixture* fixture_ = nullptr;
  b2Body* ownBody_ = nullptr;     // static body of a body-less collider
  Rigidbody2D* owner_ = nullptr;  // body the fixture is on (when not ownBody_)
  Vec2 ownCachedPos_;
  float ownCachedAngle_ = 0;
  float key_[11] = {};             // placement the fixture was built from
  std::uint64_t serial_;
};

class BoxCollider2D : public Collider2D {
 public:
  Vec2 size{1, 1};  // local units, before the object's scale

 protected:
  bool isCircle() const override { return false; }
  Vec2 halfSize() const override { return size * 0.5f; }
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0.5f;  // local units; the larger of the object's x and y scales applies

 protected:
  bool isCircle() const override { return true; }
  float localRadius() const override { return radius; }
};

class Physics2D : public System {
 public:
  explicit Physics2D(World& world);
  ~Physics2D() override;
  Physics2D(const Physics2D&) = delete;
  Physics2D& operator=(const Physics2D&) = delete;

  World& world() const { return world_; }
  Vec2 gravity() const;
  void setGravity(Vec2 g);

  // Colliders (enabled, on active objects) containing the point / overlapping the circle, nearest
  // first by the distance from their bounds' centre to the point, ties in creation order.
  // Triggers are included when `includeTriggers`; colliders with hitByQueries false never are.
  std::vector<Collider2D*> overlapPoint(Vec2 point, bool includeTriggers = true);
  std::vector<Collider2D*> overlapCircle(Vec2 centre, float radius, bool includeTriggers = true);

  // Brings bodies and colliders up to date with the transforms (done before every step and query).
  void syncTransforms();

  b2World& box2d() { return *b2_; }

  void onFixedStep(float dt) override;
  // Busy while a body moves (awake and dynamic, or kinematic with a velocity) or forces wait.
  double nextWake() const override;
  void onObjectRemoved(SceneObject* object) override;

 private:
  friend class Rigidbody2D;
  friend class Collider2D;
  void attach(Rigidbody2D* rb);
  void detach(Rigidbody2D* rb);
  void attach(Collider2D* c);
  void detach(Collider2D* c);
  void createBody(Rigidbody2D* rb);
  void destroyFixture(Collider2D* c);
  void syncCollider(Collider2D* c);
  void applyMass(Rigidbody2D* rb);
  void findTriggerPairs();
  void deliver();
  std::vector<Collider2D*> query(Vec2 centre, float radius, bool point, bool includeTriggers);

  struct Pair {
    std::uint64_t a, b;
    bool operator==(const Pair&) const = default;
  };
  struct Event {
    Ref<Collider2D> a, b;
  };
  struct Contacts;

  World& world_;
  std::unique_ptr<b2World> b2_;
  std::vector<Rigidbody2D*> bodies_;
  std::vector<Collider2D*> colliders_;
  std::vector<Pair> overlapping_;
  std::vector<Event> events_;
  std::vector<Event> collisions_;
  std::unique_ptr<Contacts> contacts_;
};

// Makes a Physics2D for `world`, owned by the caller.
std::unique_ptr<Physics2D> installPhysics(World& world);

}  // namespace engine
