// Game resources on disk: the asset root, safe resolution of resource names, cached text files, a small
// cache other modules (sprites, sounds) reuse, and the scene loader that builds scenes from
// `assets/scenes/NAME.json` (format in assets/scenes/README.md).
//
// Resource names are relative paths below the asset root, with "/" between folders. Because names come
// from scene files, scripts and the command line, `resolve` refuses absolute names and ".." segments; a
// backslash is read as "/" (sounds are named "sound\\name").
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/registry.h"
#include "engine/scene/scene.h"

namespace engine {

// A map from a key to a shared, immutable resource, filled on demand. Holders keep their shared_ptr, so
// clearing the cache never pulls a resource from under its user. Failed loads are not remembered.
template <class V, class K = std::string>
class ResourceCache {
 public:
  using Loader = std::function<std::shared_ptr<const V>()>;

  // The cached value for `key`, or the loader's result (stored when not null).
  std::shared_ptr<const V> get(const K& key, const Loader& load) {
    auto it = items_.find(key);
    if (it != items_.end()) return it->second;
    auto v = load();
    if (v) items_.emplace(key, v);
    return v;
  }
  std::shared_ptr<const V> find(const K& key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second;
  }
  void put(const K& key, std::shared_ptr<const V> v) { items_[key] = std::move(v); }
  void erase(const K& key) { items_.erase(key); }
  void clear() { items_.clear(); }
  std::size_t size() const { return items_.size(); }

 private:
  std::map<K, std::shared_ptr<const V>, std::less<>> items_;
};

class Assets {
 public:
  // The root from defaultRoot() (empty when there is none: then nothing resolves).
  Assets();
  explicit Assets(std::filesystem::path root) : root_(std::move(root)) {}

  static Assets& instance();
  // The asset root when none is given: $LW_ASSETS; else the installed tree beside the running binary
  // (`<exe dir>/../share/little-wishes/assets`); else an `assets` folder beside the binary; else
  // `fallback` (a build's own source tree). Each of the last three counts only when it holds
  // `scenes/`. Never the working folder: empty when none is there.
  static std::filesystem::path defaultRoot(const std::filesystem::path& fallback = {});
  // The folders defaultRoot looks at after $LW_ASSETS, in order (for a message).
  static std::vector<std::filesystem::path> searchedRoots(const std::filesystem::path& fallback = {});

  const std::filesystem::path& root() const { return root_; }
  void setRoot(std::filesystem::path root);  // also empties the text cache

  // Normal form of a resource name: "\\" read as "/", empty and "." segments dropped. Refuses (false,
  // with a reason in `error`) an empty name, an absolute one, a ".." segment and a NUL character.
  static bool normalize(std::string_view name, std::string& out, std::string& error);
  // The file of a resource name below the root; nullopt (and the reason) when the name is refused or
  // no root is set. Does not check that the file exists.
  std::optional<std::filesystem::path> resolve(std::string_view name, std::string* error = nullptr) const;
  bool exists(std::string_view name) const;

  // The whole file as text, read once and cached by normalized name. Null (and the reason: refused
  // name, missing, unreadable or not a regular file, larger than kMaxTextBytes) on failure.
  static constexpr std::size_t kMaxTextBytes = std::size_t{8} << 20;
  std::shared_ptr<const std::string> readText(std::string_view name, std::string* error = nullptr);
  void clearCache() { texts_.clear(); }

 private:
  std::filesystem::path root_;
  ResourceCache<std::string> texts_;
};

// Builds scenes from their files. Install it with `install(world)` (or world.setSceneBuilder); a scene
// name is letters, digits and "_" only, and reads `scenes/NAME.json` below the asset root. Prefabs are
// `scenes/prefabs/NAME.json`. The whole scene is built in one build scope: objects, components and
// their fields, then object references, then `onFieldsLoaded` on every component, so awake sees a
// complete scene. Bad data gives one line "FILE: OBJECT/PATH: field: what is wrong" and builds nothing.
class SceneLoader {
 public:
  explicit SceneLoader(Assets& assets = Assets::instance()) : assets_(assets) {}

  void install(World& world);

  // The scene builder: reads and builds scene `name` into `world`. On failure the objects made so far
  // are destroyed and `error` holds the line.
  bool build(World& world, const std::string& name, std::string& error);
  // Builds a scene from JSON text; `fileName` names it in messages. Prefabs come from `assets`.
  bool buildText(World& world, std::string_view json, const std::string& fileName, std::string& error);
  // The same with the process-wide assets (used by tests).
  static bool buildFromJson(World& world, std::string_view json, const std::string& fileName, std::string& error);

  // Builds every `scenes/*.json` file in a scratch world without starting it (no awake, no start) and
  // returns one error line per bad scene; empty when every scene loads.
  std::vector<std::string> checkAllScenes();

  static bool validSceneName(std::string_view name);

 private:
  Assets& assets_;
};

}  // namespace engine
