/*
 * Turns resource names into files below one root folder and keeps the texts read from them. Names
 * are normalized before they are joined to the root, so a refused name never reaches the disk and
 * different spellings of one name share a cache entry. The root and the text cache belong
 * together: the cache keys do not contain the root, so changing the root must also drop the texts.
 */
#include "engine/assets/assets.h"

#include "engine/core/textfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace engine {
namespace fs = std::filesystem;

Assets::Assets() : root_(defaultRoot()) {}

Assets& Assets::instance() {
  static Assets assets;
  return assets;
}

std::vector<fs::path> Assets::searchedRoots(const fs::path& fallback) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    out.push_back((exe.parent_path() / ".." / "share" / "little-wishes" / "assets").lexically_normal());
    out.push_back(exe.parent_path() / "assets");
  }
  if (!fallback.empty()) out.push_back(fallback);
  return out;
}

fs::path Assets::defaultRoot(const fs::path& fallback) {
  // A non-empty variable is taken as it is, without the scenes/ test below, so a wrong path shows
  // up later as unreadable files and not as a silent switch to another tree.
  if (const char* env = std::getenv("LW_ASSETS"); env && *env) return fs::path(env);
  std::error_code ec;
  for (const fs::path& p : searchedRoots(fallback))
    if (p.is_absolute() && fs::is_directory(p / "scenes", ec)) return p;
  return {};
}

void Assets::setRoot(fs::path root) {
  root_ = std::move(root);
  texts_.clear();
}

bool Assets::normalize(std::string_view name, std::string& out, std::string& error) {
  out.clear();
  if (name.empty()) {
    error = "empty resource name";
    return false;
  }
  if (name.find('\0') != std::string_view::npos) {
    error = "resource name contains a NUL character";
    return false;
  }
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  if (s.front() == '/') {
    error = "resource name \"" + std::string(name) + "\" is an absolute path";
    return false;
  }
  std::size_t start = 0;
  // The bound is <= so that the piece after a trailing slash is visited too, as an empty one.
  // "a//./b/" gives the pieces a, empty, ., b and empty, and comes out as "a/b".
  while (start <= s.size()) {
    std::size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    std::string_view seg(s.data() + start, end - start);
    if (seg == "..") {
      error = "resource name \"" + std::string(name) + "\" leaves the asset folder (\"..\")";
      out.clear();
      return false;
    }
    if (!seg.empty() && seg != ".") {
      if (!out.empty()) out += '/';
      out += seg;
    }
    start = end + 1;
  }
  if (out.empty()) {
    error = "resource name \"" + std::string(name) + "\" names no file";
    return false;
  }
  return true;
}

std::optional<fs::path> Assets::resolve(std::string_view name, std::string* error) const {
  if (root_.empty()) {
    if (error) *error = "no asset folder is set";
    return std::nullopt;
  }
  std::string norm, err;
  if (!normalize(name, norm, err)) {
    if (error) *error = err;
    return std::nullopt;
  }
  return root_ / norm;
}

bool Assets::exists(std::string_view name) const {
  auto p = resolve(name);
  std::error_code ec;
  return p && fs::is_regular_file(*p, ec);
}

std::shared_ptr<const std::string> Assets::readText(std::string_view name, std::string* error) {
  std::string norm, err;
  if (!normalize(name, norm, err)) {
    if (error) *error = err;
    return nullptr;
  }
  if (root_.empty()) {
    if (error) *error = "no asset folder is set";
    return nullptr;
  }
  // The loader writes its reason into err through the capture. On a cache hit it does not run, so
  // the file is not opened again.
  auto text = texts_.get(norm, [&]() -> std::shared_ptr<const std::string> {
    fs::path file = root_ / norm;
    std::string content, why;
    if (readTextFile(file, kMaxTextBytes, content, why) != ReadStatus::Ok) {
      err = file.string() + ": " + why;
      return nullptr;
    }
    return std::make_shared<const std::string>(std::move(content));
  });
  if (!text && error) *error = err;
  return text;
}

}  // namespace engine
