// The scene loader: scene files to objects. Two stages. First the file is read into a tree of object
// descriptions, with prefabs expanded and their overrides applied, so that every check of the file's
// shape happens before the world is touched. Then the objects and components are created, fields set,
// references resolved and `onFieldsLoaded` called, all inside one build scope.
#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/core/textfile.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// A fault in the data, turned into the loader's one line at the top.
struct LoadError {
  // The file where the faulty value was written, which may be a prefab and not the scene being
  // loaded. An empty path or field leaves its part out of the line.
  std::string file, path, field, what;
  std::string line() const {
    // Names and values come from the file: each piece is quoted short and on one line.
    std::string s = file + ": ";
    if (!path.empty()) s += excerpt(path, 160) + ": ";
    if (!field.empty()) s += excerpt(field, 80) + ": ";
    return s + excerpt(what, 240);
  }
};

// One component as the files describe it, before any object exists. Its values can come from two
// places, the file that declared it and files that override single fields, so fieldFile records
// the exceptions and an error can name the file to edit.
struct ComponentSpec {
  std::string type;
  bool enabled = true;
  Json fields = Json::object();              // without "type" and "enabled"
  std::string file;                          // where the component was declared
  std::map<std::string, std::string> fieldFile;  // where an overriding field value came from
  const std::string& fileOf(const std::string& field) const {
    auto it = fieldFile.find(field);
    return it == fieldFile.end() ? file : it->second;
  }
};

// One object and its subtree as plain data. The optional members stay empty when no file mentions
// them, and the maker then leaves that part of the new object's transform untouched.
struct ObjectSpec {
  std::string name = "Object";
  bool active = true;
  std::string tag, layer;
  std::optional<Vec3> position, scale;
  std::optional<float> rotation;
  std::vector<ComponentSpec> components;
  std::vector<ObjectSpec> children;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A prefab may sit in a subfolder of prefabs/: valid names joined by "/" ("panels/PanelTips").
bool validName(std::string_view name);
// Holds each piece between slashes to validName, so empty pieces, a leading or trailing slash and
// ".." are all refused. "panels/PanelTips" passes; "panels/" fails on the empty piece after its
// slash.
bool validPrefabName(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  for (std::size_t start = 0;;) {
    std::size_t slash = name.find('/', start);
    if (!validName(name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start)))
      return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

bool validName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  // The cast matters: isalnum is undefined for a negative char, which bytes outside ASCII can be.
  // Dots and slashes fail the test, so a valid name stays a single file name when it is put into a
  // path.
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Lets a file carry notes: the readers of scenes, objects, prefab includes and components pass
// over a key with a leading underscore instead of refusing or storing it.
bool isComment(const std::string& key) { return !key.empty() && key[0] == '_'; }

std::string joinPath(const std::string& parent, const std::string& name) {
  return parent.empty() ? name : parent + "/" + name;
}

// Words for error messages. Signed, unsigned and floating values are separate types in the JSON
// library and all end in the default case.
std::string kindOf(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a number";
  }
}

// The first stage: turns JSON into ObjectSpec trees without access to a World, and reports each
// fault by throwing LoadError. Its members hold the state of one load, and a throw leaves stack_
// as it was at that moment, so a new reader is made for every load.
class SpecReader {
 public:
  explicit SpecReader(Assets& assets) : assets_(assets) {}

  Json parseText(std::string_view text, const std::string& file) {
    Json doc;
    std::string place, reason;
    if (!parseJsonText(text, doc, place, reason)) throw LoadError{file, "", "", place + ": bad JSON: " + reason};
    return doc;
  }

  // A scene file: {"objects": [OBJECT...]}.
  std::vector<ObjectSpec> readScene(const Json& doc, const std::string& file) {
    if (!doc.is_object()) throw LoadError{file, "", "", "expected {\"objects\": [...]}, found " + kindOf(doc)};
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (it.key() != "objects" && !isComment(it.key())) throw LoadError{file, "", it.key(), "unknown key (a scene file holds \"objects\")"};
    std::vector<ObjectSpec> out;
    auto objs = doc.find("objects");
    if (objs == doc.end()) return out;
    if (!objs->is_array()) throw LoadError{file, "", "objects", "expected an array of objects, found " + kindOf(*objs)};
    for (auto& o : *objs) out.push_back(readObject(o, file, ""));
    return out;
  }

 private:
  // The size is checked before the elements are read. defaultZ fills in a missing third number: a
  // position [2, 3] becomes (2, 3, 0), while a scale [2, 3] becomes (2, 3, 1) and so does not
  // flatten the object in z.
  static Vec3 readVec(const Json& j, const std::string& file, const std::string& path, const char* key, float defaultZ) {
    if (!j.is_array() || j.size() < 2 || j.size() > 3 ||
        !std::all_of(j.begin(), j.end(), [](const Json& e) { return e.is_number(); }))
      throw LoadError{file, path, key, std::string("expected [x, y] or [x, y, z] numbers, found ") + (j.is_array() ? jsonExcerpt(j) : kindOf(j))};
    return Vec3(j[0].get<float>(), j[1].get<float>(), j.size() == 3 ? j[2].get<float>() : defaultZ);
  }

  static std::string readString(const Json& j, const std::string& file, const std::string& path, const char* key) {
    if (!j.is_string()) throw LoadError{file, path, key, "expected a string, found " + kindOf(j)};
    return j.get<std::string>();
  }

  static bool readBool(const Json& j, const std::string& file, const std::string& path, const char* key) {
    if (!j.is_boolean()) throw LoadError{file, path, key, "expected true or false, found " + kindOf(j)};
    return j.get<bool>();
  }

  // The keys that set an object's own properties; shared by objects, prefab includes and overrides.
  static bool readProperty(ObjectSpec& s, const std::string& key, const Json& v, const std::string& file, const std::string& path) {
    // The result tells the caller whether the key was one of these. False means it is still
    // unhandled, which lets each caller try its own keys and then refuse the rest; a known key
    // with a bad value throws instead.
    if (key == "name") s.name = readString(v, file, path, "name");
    else if (key == "active") s.active = readBool(v, file, path, "active");
    else if (key == "tag") s.tag = readString(v, file, path, "tag");
    else if (key == "layer") s.layer = readString(v, file, path, "layer");
    else if (key == "position") s.position = readVec(v, file, path, "position", 0.0f);
    else if (key == "scale") s.scale = readVec(v, file, path, "scale", 1.0f);
    else if (key == "rotation") {
      if (!v.is_number()) throw LoadError{file, path, "rotation", "expected degrees (a number), found " + kindOf(v)};
      s.rotation = v.get<float>();
    } else return false;
    return true;
  }

  // The type is read ahead of the other keys because messages about them name it. Field values are
  // only copied here: whether a field exists and accepts its value is found out when the maker has
  // a real component to fill.
  static ComponentSpec readComponent(const Json& j, const std::string& file, const std::string& path, std::size_t index) {
    std::string where = "components[" + std::to_string(index) + "]";
    if (!j.is_object()) throw LoadError{file, path, where, "expected {\"type\": ...}, found " + kindOf(j)};
    auto t = j.find("type");
    if (t == j.end() || !t->is_string() || t->get<std::string>().empty())
      throw LoadError{file, path, where, "a component needs \"type\": the name of its component type"};
    ComponentSpec c;
    c.type = t->get<std::string>();
    c.file = file;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == "type" || isComment(it.key())) continue;
      if (it.key() == "enabled") c.enabled = readBool(it.value(), file, path, (c.type + ".enabled").c_str());
      else c.fields[it.key()] = it.value();
    }
    return c;
  }

  // Appends to what the spec already has. For an include or an override this means new components
  // join those of the prefab and do not replace them.
  static void readComponents(ObjectSpec& s, const Json& v, const std::string& file, const std::string& path) {
    if (!v.is_array()) throw LoadError{file, path, "components", "expected an array, found " + kindOf(v)};
    for (std::size_t i = 0; i < v.size(); ++i) s.components.push_back(readComponent(v[i], file, path, i));
  }

  // Each child is read in full, nested prefabs included, and added after the existing ones. The
  // prefab's own children therefore keep their "#N" positions when an include adds more.
  void readChildren(ObjectSpec& s, const Json& v, const std::string& file, const std::string& path) {
    if (!v.is_array()) throw LoadError{file, path, "children", "expected an array of objects, found " + kindOf(v)};
    for (auto& c : v) s.children.push_back(readObject(c, file, path));
  }

  // `shownName`: the name the object gets in the scene when an include renames a prefab's root.
  ObjectSpec readObject(const Json& j, const std::string& file, const std::string& parentPath,
                        const std::string* shownName = nullptr) {
    if (!j.is_object())
      throw LoadError{file, parentPath, "", "expected an object ({\"name\": ...}), found " + kindOf(j)};
    // Deeper trees than this are not scenes but damage; refuse them before the stack runs out.
    constexpr int kMaxDepth = 200;
    if (++depth_ > kMaxDepth) throw LoadError{file, parentPath, "children", "objects nested more than 200 deep"};
    // Takes the increment back on every way out, by return or by throw, so depth_ counts the
    // objects on the current branch and not their siblings. An include counts twice, once for
    // itself and once for the prefab root it reads, so nested prefabs reach the limit sooner.
    struct Leave { int& d; ~Leave() { --d; } } leave{depth_};
    // Must come before the normal reading: in an include the same keys mean changes to the prefab,
    // and a missing name means the prefab's name and not the default one.
    if (j.contains("prefab")) return readInclude(j, file, parentPath);
    ObjectSpec s;
    // The name is read ahead of the loop because the path used in the messages below needs it. A
    // fault in the name itself is reported with "?" in its place.
    if (auto n = j.find("name"); n != j.end()) s.name = readString(*n, file, joinPath(parentPath, "?"), "name");
    // For the root of an included prefab the path uses the name given by the include, while s.name
    // still gets the prefab's own; readInclude applies the new name afterwards.
    const std::string path = joinPath(parentPath, shownName ? *shownName : s.name);
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (isComment(key) || readProperty(s, key, it.value(), file, path)) continue;
      if (key == "components") readComponents(s, it.value(), file, path);
      else if (key == "children") readChildren(s, it.value(), file, path);
      else if (key == "override") throw LoadError{file, path, key, "\"override\" belongs beside \"prefab\""};
      else throw LoadError{file, path, key, "unknown key of an object"};
    }
    return s;
  }

  // {"prefab": "Name", ...overrides}: the prefab's root object with the keys beside "prefab" applied.
  ObjectSpec readInclude(const Json& j, const std::string& file, const std::string& parentPath) {
    std::string prefab = readString(j.at("prefab"), file, parentPath, "prefab");
    std::string shownName = prefab;
    // A provisional name for messages raised before the prefab has been read. A name that is not a
    // string is passed over here and refused later by readProperty.
    if (auto n = j.find("name"); n != j.end() && n->is_string()) shownName = n->get<std::string>();
    std::string path = joinPath(parentPath, shownName);
    if (!validPrefabName(prefab))
      throw LoadError{file, path, "prefab", "\"" + prefab + "\" is not a prefab name (letters, digits, _, folders joined by /)"};
    // A prefab that is still being expanded would expand without end if it were entered again. If
    // A includes B and B includes A, the stack holds A and B when A turns up again, and the
    // message shows A -> B -> A. Using one prefab twice side by side is fine, since the first use
    // has been popped by then.
    if (std::find(stack_.begin(), stack_.end(), prefab) != stack_.end()) {
      std::string chain;
      for (auto& p : stack_) chain += p + " -> ";
      throw LoadError{file, path, "prefab", "prefabs include each other: " + chain + prefab};
    }

    const std::string prefabFile = "scenes/prefabs/" + prefab + ".json";
    auto cached = prefabs_.find(prefab);
    if (cached == prefabs_.end()) {
      std::string err;
      auto text = assets_.readText(prefabFile, &err);
      if (!text) throw LoadError{file, path, "prefab", "no prefab \"" + prefab + "\" (" + prefabFile + " not found)"};
      cached = prefabs_.emplace(prefab, parseText(*text, prefabFile)).first;
    }
    // This reference is used across the recursive read below, which may add further prefabs to the
    // map. Inserting into a std::map does not move its elements, so it stays valid; a container
    // that moves them would break this.
    const Json& doc = cached->second;
    if (!doc.is_object() || doc.contains("objects"))
      throw LoadError{prefabFile, "", "", "a prefab file holds one object ({\"name\": ...})"};

    // Paths in messages use the name the object will have in the scene.
    if (!j.contains("name")) {
      auto n = doc.find("name");
      shownName = n != doc.end() && n->is_string() ? n->get<std::string>() : std::string("Object");
      path = joinPath(parentPath, shownName);
    }
    stack_.push_back(prefab);
    // Passing prefabFile makes faults inside the prefab name the prefab's file, while parentPath
    // and shownName keep the object path as the scene will show it.
    ObjectSpec s = readObject(doc, prefabFile, parentPath, &shownName);
    stack_.pop_back();

    // The include's own keys are applied to the finished copy, so they win over the values in the
    // prefab. Faults here name the including file.
    for (auto it = j.begin(); it != j.end(); ++it) {
      const std::string& key = it.key();
      if (key == "prefab" || key == "override" || isComment(key)) continue;
      if (readProperty(s, key, it.value(), file, path)) continue;
      if (key == "components") readComponents(s, it.value(), file, path);
      else if (key == "children") readChildren(s, it.value(), file, path);
      else throw LoadError{file, path, key, "unknown key of a prefab include"};
    }
    // Overrides come after the loop, so their paths can also reach children that the include
    // itself added. Each one works on the tree as the previous one left it: once an override
    // renames an object, later paths must use the new name.
    if (auto ov = j.find("override"); ov != j.end()) {
      if (!ov->is_object()) throw LoadError{file, path, "override", "expected {\"child/path\": {...}}, found " + kindOf(*ov)};
      for (auto it = ov->begin(); it != ov->end(); ++it) applyOverride(s, it.key(), it.value(), file, path);
    }
    return s;
  }

  void applyOverride(ObjectSpec& root, const std::string& target, const Json& v, const std::string& file, const std::string& rootPath) {
    const std::string field = "override \"" + target + "\"";
    ObjectSpec* s = &root;
    std::size_t start = 0;
    // Goes down one level per segment, starting from the children of the prefab's root. "body/#1"
    // leads to the child named body and then to its second child.
    while (start <= target.size()) {
      std::size_t end = target.find('/', start);
      if (end == std::string::npos) end = target.size();
      std::string seg = target.substr(start, end - start);
      ObjectSpec* next = nullptr;
      if (seg.size() > 1 && seg[0] == '#' && std::all_of(seg.begin() + 1, seg.end(), isDigit)) {
        // Fewer than ten characters means at most eight digits after the "#", which stoul can
        // hold. A longer number is replaced by the child count, one past the last index, and so
        // ends in the "no object" error below.
        std::size_t i = seg.size() < 10 ? std::stoul(seg.substr(1)) : s->children.size();
        if (i < s->children.size()) next = &s->children[i];
      } else {
        // Siblings may share a name and the first one is taken; the others can be reached by "#N".
        for (auto& c : s->children)
          if (c.name == seg) { next = &c; break; }
      }
      if (!next) throw LoadError{file, rootPath, field, "the prefab has no object \"" + target + "\""};
      // This points into the parent's children vector. The changes below append only to the
      // target's own children and components, so the pointer stays valid while they are applied.
      s = next;
      start = end + 1;
    }
    const std::string path = joinPath(rootPath, target);
    if (!v.is_object()) throw LoadError{file, path, field, "expected an object of changes, found " + kindOf(v)};
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& key = it.key();
      if (isComment(key) || readProperty(*s, key, it.value(), file, path)) continue;
      if (key == "children") {
        readChildren(*s, it.value(), file, path);
      } else if (key == "components" && it->is_array()) {
        readComponents(*s, it.value(), file, path);  // appended, as beside "prefab"
      } else if (key == "components") {
        if (!it->is_object())
          throw LoadError{file, path, "components",
                          "an override's components are [new components] or {\"TypeName\": {field: value}}"};
        for (auto ct = it->begin(); ct != it->end(); ++ct) {
          // The first component of the type is the one changed. When an object has two of the same
          // type, this form does not reach the second.
          auto comp = std::find_if(s->components.begin(), s->components.end(),
                                   [&](const ComponentSpec& c) { return c.type == ct.key(); });
          if (comp == s->components.end()) throw LoadError{file, path, ct.key(), "the object has no such component to change"};
          if (!ct->is_object()) throw LoadError{file, path, ct.key(), "expected {field: value}, found " + kindOf(*ct)};
          for (auto ft = ct->begin(); ft != ct->end(); ++ft) {
            if (ft.key() == "type") throw LoadError{file, path, ct.key() + ".type", "a component's type cannot be overridden"};
            if (ft.key() == "enabled") {
              comp->enabled = readBool(ft.value(), file, path, (ct.key() + ".enabled").c_str());
            } else {
              // The whole value is replaced: an array or object given here is not merged with the
              // one in the prefab. Recording the file beside it makes a later fault in this field
              // point at the override.
              comp->fields[ft.key()] = ft.value();
              comp->fieldFile[ft.key()] = file;
            }
          }
        }
      } else {
        throw LoadError{file, path, key, "unknown key of an override"};
      }
    }
  }

  Assets& assets_;
  std::map<std::string, Json> prefabs_;  // parsed once per load however often they are included
  std::vector<std::string> stack_;  // prefabs being expanded, outermost first
  int depth_ = 0;                   // objects being read, outermost first
};

// Objects made by one build, in creation order (depth first), with their scene paths.
struct Made {
  SceneObject* object;
  std::string path;
};

// Looks up object paths for one build. The first segment is searched among the objects this build
// made, so objects already in the world are not found by it. It refers to the maker's lists
// without copying them and must not outlive the maker.
class NewSceneResolver : public ReferenceResolver {
 public:
  explicit NewSceneResolver(const std::vector<Made>& made, const std::vector<SceneObject*>& roots)
      : made_(made), roots_(roots) {}

  SceneObject* resolve(const std::string& path) override {
    if (path.empty()) return nullptr;  // an empty path is "no object"
    SceneObject* o = walk(path);
    if (!o) failed = path;
    return o;
  }
  std::string failed;

 private:
  // Gives N for a segment "#N" and nothing for other text. The limit of nine characters leaves at
  // most eight digits, so stoul cannot overflow; a longer one is looked up as an ordinary name.
  static std::optional<std::size_t> index(const std::string& seg) {
    if (seg.size() < 2 || seg.size() > 9 || seg[0] != '#') return std::nullopt;
    if (!std::all_of(seg.begin() + 1, seg.end(), isDigit)) return std::nullopt;
    return std::stoul(seg.substr(1));
  }

  SceneObject* walk(const std::string& path) const {
    std::vector<std::string> segs;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      segs.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    SceneObject* o = nullptr;
    // There is always a first segment, because splitting even an empty string yields one piece.
    // "#0" here means the first top-level object of the file, not the first root of the world.
    if (auto i = index(segs[0])) {
      o = *i < roots_.size() ? roots_[*i] : nullptr;
    } else {
      // The first segment may name an object at any depth, not just a root. An active match wins
      // over an inactive one wherever it stands, and among equals the earlier created wins. With a
      // hidden "panel" first and a visible "panel" later, the visible one is taken; the second
      // pass accepts hidden objects when nothing else matches.
      for (auto& m : made_)
        if (m.object->name() == segs[0] && m.object->activeInHierarchy()) { o = m.object; break; }
      if (!o)
        for (auto& m : made_)
          if (m.object->name() == segs[0]) { o = m.object; break; }
    }
    // Later segments look only at direct children and ignore whether they are active. A step that
    // finds nothing sets o to null, which ends the loop and becomes the result.
    for (std::size_t k = 1; o && k < segs.size(); ++k) {
      SceneObject* next = nullptr;
      if (auto i = index(segs[k])) {
        next = *i < o->childCount() ? o->child(*i) : nullptr;
      } else {
        for (std::size_t c = 0; c < o->childCount(); ++c)
          if (o->child(c)->name() == segs[k]) { next = o->child(c); break; }
      }
      o = next;
    }
    return o;
  }

  const std::vector<Made>& made_;
  const std::vector<SceneObject*>& roots_;
};

// A reference field whose value waits until all objects exist. spec points into the ObjectSpec
// tree, so that tree must live unchanged until the references are resolved. The owner's entry is
// kept as an index because made_ still grows and may move its elements.
struct PendingRef {
  Component* component;
  const ComponentSpec* spec;
  const FieldInfo* field;
  Json value;
  std::size_t madeIndex;
};

// The second stage: turns the specs into objects and components in a World. It remembers the
// top-level objects so that a failed build can be taken back.
class ObjectMaker {
 public:
  explicit ObjectMaker(World& world) : world_(world) {}

  // The order of the passes matters. A reference may name an object that stands later in the file,
  // so none is resolved until everything has been created, and onFieldsLoaded comes last so that
  // components find their references already set.
  void build(const std::vector<ObjectSpec>& specs) {
    for (auto& s : specs) create(s, nullptr, "");
    resolveRefs();
    for (auto* c : components_) c->onFieldsLoaded();
  }

  // Only roots_ is emptied; the other lists keep pointers to the objects being destroyed, so the
  // maker must not build again after this.
  void destroyAll() {
    for (auto* r : roots_) world_.destroy(r);
    roots_.clear();
  }

 private:
  // Makes the object, then its components, then its children, so a parent stands before its
  // descendants in made_. The resolver's rule that the earlier match wins rests on this order.
  SceneObject* create(const ObjectSpec& s, SceneObject* parent, const std::string& parentPath) {
    SceneObject* o = world_.createObject(s.name, parent);
    if (!parent) roots_.push_back(o);  // at once, so that a failure below still removes it
    const std::string path = joinPath(parentPath, s.name);
    const std::size_t madeIndex = made_.size();
    made_.push_back({o, path});
    o->setTag(s.tag);
    o->setLayer(s.layer);
    if (!s.active) o->setActive(false);
    auto& t = o->transform();
    if (s.position) t.setLocalPosition(*s.position);
    if (s.rotation) t.setLocalRotation(*s.rotation);
    if (s.scale) t.setLocalScale(*s.scale);

    for (auto& cs : s.components) {
      Component* c = o->addComponent(cs.type);
      if (!c) throw LoadError{cs.file, path, cs.type, "unknown component type"};
      components_.push_back(c);
      // readFields puts the values that must wait for other objects into this list; they are
      // queued in refs_ below, once the component's remaining fields have been accepted.
      std::vector<std::pair<const FieldInfo*, Json>> deferred;
      FieldError fe;
      bool ok = false;
      try {
        ok = readFields(*c, cs.fields, deferred, fe);
      } catch (const std::exception& e) {
        // buildText catches LoadError, so an exception from a field is folded into the ordinary
        // failure and rethrown as one below. That is what gets the half-built scene removed and
        // the file and object named.
        fe.message = e.what();
      }
      if (!ok) {
        std::string what = fe.message.empty() ? "bad value" : fe.message;
        // Without a field name the fault belongs to the component as a whole, so the message gives
        // just its type and the file that declared it.
        throw LoadError{cs.fileOf(fe.field), path, fe.field.empty() ? cs.type : cs.type + "." + fe.field, what};
      }
      if (!cs.enabled) c->setEnabled(false);
      for (auto& [f, v] : deferred) refs_.push_back({c, &cs, f, v, madeIndex});
    }
    for (auto& child : s.children) create(child, o, path);
    return o;
  }

  void resolveRefs() {
    NewSceneResolver resolver(made_, roots_);
    for (auto& r : refs_) {
      const std::string& path = made_[r.madeIndex].path;
      const std::string field = r.spec->type + "." + r.field->name;
      const std::string& file = r.spec->fileOf(r.field->name);
      auto isPath = [](const Json& j) { return j.is_string() || j.is_null(); };
      // Checks the shape before resolving: a single reference takes a path or null, a list takes
      // an array of these. A record is not checked here; its faults come back from resolveRef as
      // exceptions.
      if (r.field->isObjectRef && !isPath(r.value))
        throw LoadError{file, path, field, "expected an object path (a string), found " + kindOf(r.value)};
      if (!r.field->isObjectRef && !r.field->isRecord) {
        if (!r.value.is_array())
          throw LoadError{file, path, field, "expected an array of object paths, found " + kindOf(r.value)};
        for (std::size_t i = 0; i < r.value.size(); ++i)
          if (!isPath(r.value[i]))
            throw LoadError{file, path, field, "element " + std::to_string(i) + " is " + kindOf(r.value[i]) + ", not an object path"};
      }
      // The resolver keeps its last failure, so it is cleared before each field. A null result
      // could not serve as the test, because an empty path also gives null and is allowed.
      resolver.failed.clear();
      try {
        r.field->resolveRef(*r.component, r.value, resolver);
      } catch (const RecordPathError& e) {
        // e.where adds the place inside the record to the field name, a detail the general handler
        // below does not have.
        throw LoadError{file, path, field + e.where, e.what()};
      } catch (const std::exception& e) {
        throw LoadError{file, path, field, e.what()};
      }
      if (!resolver.failed.empty())
        throw LoadError{file, path, field, "no object \"" + resolver.failed + "\" in the scene"};
      // A component field naming an object without that component would be empty for no visible
      // reason: refuse it. (Storing the object again through the binder is harmless.)
      if (r.field->isObjectRef && r.field->bindObject && r.value.is_string() && !r.value.get<std::string>().empty()) {
        SceneObject* o = resolver.resolve(r.value.get<std::string>());
        if (o && !r.field->bindObject(*r.component, o))
          throw LoadError{file, path, field, "\"" + r.value.get<std::string>() + "\" has no component of the type this field holds"};
      }
    }
  }

  World& world_;
  std::vector<SceneObject*> roots_;
  std::vector<Made> made_;
  std::vector<Component*> components_;
  std::vector<PendingRef> refs_;
};

}  // namespace

bool SceneLoader::validSceneName(std::string_view name) { return validName(name); }

void SceneLoader::install(World& world) {
  // The lambda keeps a pointer to this loader, so the loader must stay alive for as long as the
  // world may build scenes.
  world.setSceneBuilder([this](World& w, const std::string& name, std::string& error) { return build(w, name, error); });
}

bool SceneLoader::build(World& world, const std::string& requested, std::string& error) {
  // The world may map the requested name to another one. The check is made on the result, since
  // that is what becomes part of the file name.
  const std::string name = world.resolveSceneName(requested);
  if (!validName(name)) {
    error = "scene \"" + name + "\": not a scene name (letters, digits and _ only)";
    return false;
  }
  const std::string file = "scenes/" + name + ".json";
  std::string err;
  auto text = assets_.readText(file, &err);
  if (!text) {
    error = file + ": no such scene file (" + err + ")";
    return false;
  }
  return buildText(world, *text, file, error);
}

bool SceneLoader::buildText(World& world, std::string_view json, const std::string& fileName, std::string& error) {
  // Declared outside the try block so that the scope is still open while the catch block destroys
  // a failed build; the objects are gone before the scope closes and could wake them.
  BuildScope scope(world);
  ObjectMaker builder(world);
  try {
    SpecReader reader(assets_);
    // The whole file is read before the maker starts, so a fault found in this step leaves nothing
    // to destroy. specs must last until build returns, because the waiting references point into
    // it.
    std::vector<ObjectSpec> specs = reader.readScene(reader.parseText(json, fileName), fileName);
    builder.build(specs);
  } catch (const LoadError& e) {
    builder.destroyAll();
    error = e.line();
    return false;
  }
  return true;
}

bool SceneLoader::buildFromJson(World& world, std::string_view json, const std::string& fileName, std::string& error) {
  SceneLoader loader(Assets::instance());
  return loader.buildText(world, json, fileName, error);
}

std::vector<std::string> SceneLoader::checkAllScenes() {
  std::vector<std::string> errors;
  std::vector<fs::path> files;
  std::error_code ec;
  // ec is tested before the iterator, so a listing that breaks off is reported below and not taken
  // for a short folder. Subfolders are not entered: a prefab is checked only through the scenes
  // that include it.
  for (auto it = fs::directory_iterator(assets_.root() / "scenes", ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".json") files.push_back(it->path());
  if (ec) {
    errors.push_back((assets_.root() / "scenes").string() + ": cannot list scene files: " + ec.message());
    return errors;
  }
  // Directory order is unspecified; sorting gives the errors the same order on every run.
  std::sort(files.begin(), files.end());
  World* previous = World::currentOrNull();
  for (auto& f : files) {
    const std::string name = f.stem().string();
    std::string error;
    World scratch;
    scratch.makeCurrent();  // for components that reach the world while their fields load
    {
      // build opens a scope of its own inside this one. The outer scope keeps the finished scene
      // waiting after build returns, which leaves time to deactivate its roots.
      BuildScope scope(scratch);
      if (build(scratch, name, error)) {
        // Leave the scene asleep: deactivated roots get no awake when the scope closes.
        for (auto& r : scratch.roots()) r->setActive(false);
      } else {
        errors.push_back(error);
      }
    }
    // Done while scratch still exists, since it is destroyed at the end of this pass; the caller's
    // world is current again before the next file.
    if (previous) previous->makeCurrent();
  }
  return errors;
}

}  // namespace engine
