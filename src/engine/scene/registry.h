// The component registry: every component type declares, once, its name, its fields and the named
// messages it answers. The same declaration serves
//   - scene files (fields set by name from JSON, object references by path),
//   - clones (declared fields are copied, references inside the cloned tree remapped),
//   - by-name field binding (`bindFieldsByName`: every object-reference field whose name matches an
//     active scene object's name receives that object),
//   - named messages (`SceneObject::sendMessage`).
//
// Register next to the component's definition, in a .cpp file:
//
//   LW_COMPONENT(Spinner) {
//     t.field("speed", &Spinner::speed);          // float, int, bool, string, Vec2/3, Color
//     t.field("target", &Spinner::target);        // ObjectRef / Ref<SomeComponent>: a path in the file
//     t.field("marks", &Spinner::marks);          // std::vector<ObjectRef> / std::vector<float> ...
//     t.message("spin", &Spinner::spin);          // void(), void(const std::string&), void(SceneObject*),
//   }                                             // void(int), void(float)
//
// Records. A field may also hold a record (a struct of plain values and object references), a
// std::optional of one or a std::vector of them. The record is declared once, beside its struct:
//
//   struct DropTarget { ObjectRef target; std::string param; bool consumable = false; };
//   LW_DECLARE_RECORD(DropTarget);                 // in the header, after the struct
//   LW_RECORD(DropTarget) {                        // in a .cpp file
//     r.field("target", &DropTarget::target);      // plain values, ObjectRef, Ref<SomeComponent>
//     r.field("param", &DropTarget::param);
//     r.field("consumable", &DropTarget::consumable);
//   }
//   ... t.field("targets", &Spinner::targets);     // std::vector<DropTarget>: nothing more to say
//
// In a scene file a record is an object of its members ({"target": "door", "param": "open"}), a
// list of records an array of them, an optional record an object or null. A member left out keeps
// the struct's default (so does null); an unknown key is an error. References are paths like any
// other, resolved once the scene exists: a path that names nothing, or an object without the
// component a Ref<Type> member needs, refuses the scene with the file, the object, the field and
// the record's place ("Spinner.targets[1].target"). Clones copy records with the references into
// the cloned tree remapped. By-name binding does not reach into records: their references have no
// field name of their own to match.
//
// Libraries holding registrations must be linked whole (see cmake/LittleWishes.cmake).
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/scene/scene.h"

namespace engine {

using Json = nlohmann::json;

// Resolves object paths while a scene file (or a clone) is being built.
class ReferenceResolver {
 public:
  virtual ~ReferenceResolver() = default;
  virtual SceneObject* resolve(const std::string& path) = 0;
};

// Error while reading a field: the loader prefixes file and object path.
struct FieldError {
  std::string field;
  std::string message;
};

// Error while resolving a reference inside a record: `where` is the place in the field
// ("[1].target"), for the loader's message.
struct RecordPathError : std::runtime_error {
  RecordPathError(std::string w, const std::string& what) : std::runtime_error(what), where(std::move(w)) {}
  std::string where;
};

// The members of one record type (see "Records" above).
struct RecordMember {
  std::string name;
  bool isRef = false;
  std::function<void(void*, const Json&)> read;  // plain values
  // References: resolves the path (a string) into the record; throws what is wrong.
  std::function<void(void*, const std::string&, ReferenceResolver&)> resolve;
  std::function<void(void*, const std::function<SceneObject*(SceneObject*)>&)> remap;
};
struct RecordType {
  std::vector<RecordMember> members;
  const RecordMember* find(std::string_view n) const {
    for (auto& m : members)
      if (m.name == n) return &m;
    return nullptr;
  }
};

template <class R>
class RecordBuilder;

// A struct declared with LW_DECLARE_RECORD.
template <class R>
concept Record = std::is_class_v<R> && requires(RecordBuilder<R>& b) { lwDescribeRecord(b); };

struct FieldInfo {
  std::string name;
  bool isObjectRef = false;  // ObjectRef or Ref<Component>: eligible for by-name binding
  bool isRecord = false;     // a record, an optional record or a list of records
  // Reads the JSON value into the component. References are resolved in a second pass through
  // `resolveRef`, after every object of the scene exists.
  std::function<void(Component&, const Json&)> read;
  std::function<void(Component&, const Json&, ReferenceResolver&)> resolveRef;
  // Copies the field from one component to another of the same type; `remap` maps objects of a
  // cloned hierarchy to their copies (identity for objects outside it).
  std::function<void(const Component&, Component&, const std::function<SceneObject*(SceneObject*)>&)> copy;
  // By-name binding: stores `obj` (or its component of the field's type) into the field.
  std::function<bool(Component&, SceneObject*)> bindObject;
  // Reference fields: what is not bound ("" when all is: "null", "empty list", "entries 1, 3 null").
  // Checks use it to find fields a scene left empty.
  std::function<std::string(const Component&)> unbound;
};

struct ComponentType {
  std::string name;
  std::type_index type{typeid(void)};
  std::function<std::shared_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::map<std::string, std::function<void(Component&, const MessageArg&)>, std::less<>> messages;
  // Fields and messages of the base type are inherited; resolved lazily because registrations in
  // different files run in an unspecified order.
  std::type_index baseType{typeid(void)};
  const ComponentType* base() const;

  const FieldInfo* findField(std::string_view n) const;
  const std::function<void(Component&, const MessageArg&)>* findMessage(std::string_view n) const;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& instance();
  ComponentType& add(std::string name, std::type_index type, std::function<std::shared_ptr<Component>()> create);
  const ComponentType* find(std::string_view name) const;
  const ComponentType* find(std::type_index type) const;
  std::vector<const ComponentType*> all() const;

 private:
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> byName_;
  std::map<std::type_index, ComponentType*> byType_;
};

// Sets declared fields from a JSON object {"field": value, ...}; unknown keys ("type", "enabled"
// are reserved) are reported as errors. Returns false on the first error.
bool readFields(Component& c, const Json& fields, std::vector<std::pair<const FieldInfo*, Json>>& deferredRefs,
                FieldError& error);

// JSON text read by the engine (scene files, preferences, configuration): parses `text`; on bad JSON
// returns false with where ("line L, column C") and what is wrong. Numbers too large for a double are
// bad JSON too (the library reports them with an exception of another kind and no position). Arrays
// and objects nested deeper than `maxDepth` are refused before parsing, at the bracket that goes too
// deep: everything that walks a parsed value (copies, messages) may then recurse without fear.
constexpr int kMaxJsonDepth = 64;
bool parseJsonText(std::string_view text, Json& out, std::string& place, std::string& reason,
                   int maxDepth = kMaxJsonDepth);
// A JSON file read through readTextFile and parseJsonText: false with what is wrong in `error` ("file
// not found", "is not a regular file (a FIFO)", "line 3, column 7: ...") on any failure.
bool readJsonFile(const std::filesystem::path& file, std::size_t maxBytes, Json& out, std::string& error);
// A short quote of a JSON value for a message (see engine::excerpt).
std::string jsonExcerpt(const Json& j, std::size_t maxBytes = 48);
// "line L, column C" (both 1-based) of byte offset `pos` in `text`.
std::string textPlace(std::string_view text, std::size_t pos);

// For every object-reference field of `c` whose name is the name of an active scene object, store
// that object (or the component of the field's type on it). Returns how many fields were bound.
int bindFieldsByName(Component& c);

namespace detail {

template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type { using Elem = T; };
template <class T> struct IsRefVector : std::false_type {};
template <class T> struct IsRefVector<std::vector<Ref<T>>> : std::true_type { using Target = T; };

void readValue(const Json& j, bool& v);
void readValue(const Json& j, int& v);
void readValue(const Json& j, float& v);
void readValue(const Json& j, double& v);
void readValue(const Json& j, std::string& v);
void readValue(const Json& j, Vec2& v);
void readValue(const Json& j, Vec3& v);
void readValue(const Json& j, Color& v);
void readValue(const Json& j, Rect& v);
template <class E>
  requires std::is_enum_v<E>
void readValue(const Json& j, E& v) { int i = 0; readValue(j, i); v = static_cast<E>(i); }

template <class T>
Ref<T> refFromObject(SceneObject* o) {
  if (!o) return {};
  if constexpr (std::is_same_v<T, SceneObject>) return Ref<T>(o);
  else return Ref<T>(o->getComponent<T>());
}

template <class T>
SceneObject* objectOf(const Ref<T>& r) {
  if constexpr (std::is_same_v<T, SceneObject>) return r.get();
  else return r ? &r->object() : nullptr;
}

template <class T>
std::string unboundEntries(const std::vector<Ref<T>>& v) {
  if (v.empty()) return "empty list";
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!v[i]) out += (out.empty() ? "entries " : ", ") + std::to_string(i);
  return out.empty() ? out : out + " null";
}

// Builds a MessageArg call adapter for a member function of one of the allowed shapes.
template <class C, class Owner, class A>
std::function<void(Component&, const MessageArg&)> messageAdapter(void (Owner::*fn)(A)) {
  using Arg = std::remove_cvref_t<A>;
  return [fn](Component& c, const MessageArg& arg) {
    auto& self = static_cast<C&>(c);
    if constexpr (std::is_same_v<Arg, std::string>) {
      if (auto* s = std::get_if<std::string>(&arg)) (self.*fn)(*s);
      else if (auto* i = std::get_if<int>(&arg)) (self.*fn)(std::to_string(*i));
      else (self.*fn)(std::string());
    } else if constexpr (std::is_same_v<Arg, SceneObject*>) {
      auto* o = std::get_if<SceneObject*>(&arg);
      (self.*fn)(o ? *o : nullptr);
    } else if constexpr (std::is_same_v<Arg, int>) {
      if (auto* i = std::get_if<int>(&arg)) (self.*fn)(*i);
      else if (auto* f = std::get_if<float>(&arg)) (self.*fn)(static_cast<int>(*f));
      else (self.*fn)(0);
    } else if constexpr (std::is_same_v<Arg, float>) {
      if (auto* f = std::get_if<float>(&arg)) (self.*fn)(*f);
      else if (auto* i = std::get_if<int>(&arg)) (self.*fn)(static_cast<float>(*i));
      else (self.*fn)(0.0f);
    } else {
      static_assert(sizeof(Arg) == 0, "message argument must be std::string, SceneObject*, int or float");
    }
  };
}

template <class T> struct IsRecordList : std::false_type {};
template <class T> requires Record<T> struct IsRecordList<std::vector<T>> : std::true_type {};
template <class T> struct IsOptionalRecord : std::false_type {};
template <class T> requires Record<T> struct IsOptionalRecord<std::optional<T>> : std::true_type {};

template <class R>
const RecordType& recordType() {
  static const RecordType type = [] {
    RecordType t;
    RecordBuilder<R> b(t);
    lwDescribeRecord(b);
    return t;
  }();
  return type;
}

// One record from JSON: plain members now, references checked for shape (resolved later).
// `where` is the record's place in its field ("[2]"; empty for a single record).
template <class R>
void readRecord(const Json& j, R& out, const std::string& where) {
  const std::string at = where.empty() ? std::string() : where + ": ";
  if (!j.is_object()) throw std::runtime_error(at + "expected a record ({\"member\": value, ...})");
  const RecordType& t = recordType<R>();
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it.key().empty() && it.key()[0] == '_') continue;
    const RecordMember* m = t.find(it.key());
    const std::string member = (where.empty() ? "" : where + ".") + it.key() + ": ";
    if (!m) throw std::runtime_error(at + "unknown key \"" + it.key() + "\" of the record");
    if (m->isRef) {
      if (!it->is_string() && !it->is_null()) throw std::runtime_error(member + "expected an object path (a string)");
    } else if (!it->is_null()) {
      try {
        m->read(&out, *it);
      } catch (const std::exception& e) {
        throw std::runtime_error(member + e.what());
      }
    }
  }
}

template <class R>
void remapRecord(R& rec, const std::function<SceneObject*(SceneObject*)>& remap) {
  for (auto& m : recordType<R>().members)
    if (m.isRef) m.remap(&rec, remap);
}

}  // namespace detail

template <class R>
class RecordBuilder {
 public:
  explicit RecordBuilder(RecordType& t) : type_(t) {}

  template <class M>
  RecordBuilder& field(std::string name, M R::*member) {
    RecordMember m;
    m.name = std::move(name);
    if constexpr (detail::IsRef<M>::value) {
      using T = typename detail::IsRef<M>::Target;
      m.isRef = true;
      m.resolve = [member](void* rec, const std::string& path, ReferenceResolver& r) {
        auto& v = static_cast<R*>(rec)->*member;
        v = {};
        if (path.empty()) return;
        SceneObject* o = r.resolve(path);
        if (!o) throw std::runtime_error("no object \"" + path + "\" in the scene");
        v = detail::refFromObject<T>(o);
        if (!v) throw std::runtime_error("\"" + path + "\" has no component of the type this field holds");
      };
      m.remap = [member](void* rec, const std::function<SceneObject*(SceneObject*)>& remap) {
        auto& v = static_cast<R*>(rec)->*member;
        SceneObject* o = detail::objectOf(v);
        v = detail::refFromObject<T>(o ? remap(o) : nullptr);
      };
    } else {
      static_assert(!detail::IsVector<M>::value, "a record member is a plain value or an object reference");
      m.read = [member](void* rec, const Json& j) { detail::readValue(j, static_cast<R*>(rec)->*member); };
    }
    type_.members.push_back(std::move(m));
    return *this;
  }

 private:
  RecordType& type_;
};

template <class C>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& t) : type_(t) {}

  // Inherit the fields and messages of a registered base component.
  template <class B>
  TypeBuilder& base() {
    static_assert(std::is_base_of_v<B, C>);
    type_.baseType = std::type_index(typeid(B));
    return *this;
  }

  // `member` may belong to C or to one of its bases.
  template <class M, class Owner>
    requires std::is_base_of_v<Owner, C>
  TypeBuilder& field(std::string name, M Owner::*member) {
    FieldInfo f;
    f.name = std::move(name);
    if constexpr (Record<M> || detail::IsRecordList<M>::value || detail::IsOptionalRecord<M>::value) {
      recordField(f, member);
    } else if constexpr (detail::IsRef<M>::value) {
      using T = typename detail::IsRef<M>::Target;
      f.isObjectRef = true;
      f.read = [](Component&, const Json&) {};
      f.resolveRef = [member](Component& c, const Json& j, ReferenceResolver& r) {
        auto& self = static_cast<C&>(c);
        self.*member = j.is_string() ? detail::refFromObject<T>(r.resolve(j.get<std::string>())) : Ref<T>();
      };
      f.bindObject = [member](Component& c, SceneObject* o) {
        auto ref = detail::refFromObject<T>(o);
        if (!ref) return false;
        static_cast<C&>(c).*member = ref;
        return true;
      };
      f.copy = [member](const Component& from, Component& to, const std::function<SceneObject*(SceneObject*)>& remap) {
        SceneObject* o = detail::objectOf(static_cast<const C&>(from).*member);
        static_cast<C&>(to).*member = detail::refFromObject<T>(o ? remap(o) : nullptr);
      };
      f.unbound = [member](const Component& c) { return (static_cast<const C&>(c).*member) ? std::string() : "null"; };
    } else if constexpr (detail::IsRefVector<M>::value) {
      using T = typename detail::IsRefVector<M>::Target;
      f.read = [](Component&, const Json&) {};
      f.resolveRef = [member](Component& c, const Json& j, ReferenceResolver& r) {
        auto& v = static_cast<C&>(c).*member;
        v.clear();
        if (!j.is_array()) throw std::runtime_error("expected an array of object paths");
        for (auto& e : j) v.push_back(e.is_string() ? detail::refFromObject<T>(r.resolve(e.get<std::string>())) : Ref<T>());
      };
      f.copy = [member](const Component& from, Component& to, const std::function<SceneObject*(SceneObject*)>& remap) {
        auto& dst = static_cast<C&>(to).*member;
        dst.clear();
        for (auto& e : static_cast<const C&>(from).*member) {
          SceneObject* o = detail::objectOf(e);
          dst.push_back(detail::refFromObject<T>(o ? remap(o) : nullptr));
        }
      };
      f.unbound = [member](const Component& c) { return detail::unboundEntries(static_cast<const C&>(c).*member); };
    } else if constexpr (detail::IsVector<M>::value) {
      using E = typename detail::IsVector<M>::Elem;
      f.read = [member](Component& c, const Json& j) {
        auto& v = static_cast<C&>(c).*member;
        if (!j.is_array()) throw std::runtime_error("expected an array");
        v.clear();
        for (auto& e : j) { E x{}; detail::readValue(e, x); v.push_back(x); }
      };
      f.copy = [member](const Component& from, Component& to, const std::function<SceneObject*(SceneObject*)>&) {
        static_cast<C&>(to).*member = static_cast<const C&>(from).*member;
      };
    } else {
      f.read = [member](Component& c, const Json& j) { detail::readValue(j, static_cast<C&>(c).*member); };
      f.copy = [member](const Component& from, Component& to, const std::function<SceneObject*(SceneObject*)>&) {
        static_cast<C&>(to).*member = static_cast<const C&>(from).*member;
      };
    }
    type_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class Owner>
    requires std::is_base_of_v<Owner, C>
  TypeBuilder& message(std::string name, R (Owner::*fn)()) {
    type_.messages[std::move(name)] = [fn](Component& c, const MessageArg&) { (static_cast<C&>(c).*fn)(); };
    return *this;
  }
  template <class A, class Owner>
    requires std::is_base_of_v<Owner, C>
  TypeBuilder& message(std::string name, void (Owner::*fn)(A)) {
    type_.messages[std::move(name)] = detail::messageAdapter<C, Owner, A>(fn);
    return *this;
  }

  ComponentType& type() { return type_; }

 private:
  // A record, an optional record or a list of records: each element is read, resolved and remapped
  // through the record's members.
  template <class M, class Owner>
  static void recordField(FieldInfo& f, M Owner::*member) {
    f.isRecord = true;
    // Calls fn(record, its JSON, its place) for every record the JSON value holds, after fitting
    // the member to it; `fit` false only visits what is there.
    auto each = [member](Component& c, const Json& j, bool fit, auto&& fn) {
      auto& v = static_cast<C&>(c).*member;
      if constexpr (detail::IsRecordList<M>::value) {
        if (!j.is_array()) throw std::runtime_error("expected an array of records");
        if (fit) v.assign(j.size(), {});
        for (std::size_t i = 0; i < j.size() && i < v.size(); ++i) fn(v[i], j[i], "[" + std::to_string(i) + "]");
      } else if constexpr (detail::IsOptionalRecord<M>::value) {
        if (j.is_null()) {
          if (fit) v.reset();
          return;
        }
        if (fit) v.emplace();
        if (v) fn(*v, j, std::string());
      } else {
        if (fit) v = {};
        fn(v, j, std::string());
      }
    };
    f.read = [each](Component& c, const Json& j) {
      each(c, j, true, [&](auto& rec, const Json& e, const std::string& where) {
        detail::readRecord(e, rec, where);
      });
    };
    f.resolveRef = [each](Component& c, const Json& j, ReferenceResolver& r) {
      each(c, j, false, [&](auto& rec, const Json& e, const std::string& where) {
        const auto& t = detail::recordType<std::remove_cvref_t<decltype(rec)>>();
        for (auto& m : t.members) {
          if (!m.isRef) continue;
          auto it = e.find(m.name);
          std::string path = it != e.end() && it->is_string() ? it->template get<std::string>() : std::string();
          try {
            m.resolve(&rec, path, r);
          } catch (const std::exception& ex) {
            throw RecordPathError(where.empty() ? "." + m.name : where + "." + m.name, ex.what());
          }
        }
      });
    };
    f.copy = [member](const Component& from, Component& to, const std::function<SceneObject*(SceneObject*)>& remap) {
      auto& dst = static_cast<C&>(to).*member;
      dst = static_cast<const C&>(from).*member;
      if constexpr (detail::IsRecordList<M>::value) {
        for (auto& rec : dst) detail::remapRecord(rec, remap);
      } else if constexpr (detail::IsOptionalRecord<M>::value) {
        if (dst) detail::remapRecord(*dst, remap);
      } else {
        detail::remapRecord(dst, remap);
      }
    };
  }

  ComponentType& type_;
};

template <class C>
bool registerComponent(std::string name, void (*declare)(TypeBuilder<C>&)) {
  auto& t = ComponentRegistry::instance().add(std::move(name), std::type_index(typeid(C)),
                                              [] { return std::static_pointer_cast<Component>(std::make_shared<C>()); });
  TypeBuilder<C> b(t);
  declare(b);
  return true;
}

}  // namespace engine

#define LW_CONCAT_INNER(a, b) a##b
#define LW_CONCAT(a, b) LW_CONCAT_INNER(a, b)

// Declares struct `R` a record (in its header, in R's namespace, after the struct); LW_RECORD(R) in
// a .cpp file of that namespace lists its members with r.field.
#define LW_DECLARE_RECORD(R) void lwDescribeRecord(::engine::RecordBuilder<R>& r)
#define LW_RECORD(R) void lwDescribeRecord([[maybe_unused]] ::engine::RecordBuilder<R>& r)

// Registers component class `C` under its own name; the block that follows declares its fields.
#define LW_COMPONENT(C)                                                                         \
  static void LW_CONCAT(lwDeclare_, C)(::engine::TypeBuilder<C> & t);                           \
  [[maybe_unused]] static const bool LW_CONCAT(lwRegistered_, C) =                              \
      ::engine::registerComponent<C>(#C, &LW_CONCAT(lwDeclare_, C));                            \
  static void LW_CONCAT(lwDeclare_, C)([[maybe_unused]] ::engine::TypeBuilder<C> & t)
