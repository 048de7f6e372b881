/*
 * Checks web addresses and hands configured ones to the platform's browser. LinkOpener keeps one
 * key-to-address table, and load() fills it through set(), so an address from the file passes
 * isPlainWebUrl() before it is stored. open() then only looks up a key and picks one of three
 * routes: record it, call the browser's window.open, or start xdg-open as a child process. The
 * routes that succeed append to the same opened_ list, whether or not recording is on.
 */
#include "engine/services/services.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#endif

#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/core/textfile.h"
#include "engine/scene/registry.h"

#ifdef __EMSCRIPTEN__
// The address in a new tab. (With "noopener" the browser tells nothing back, not even a blocked
// pop-up; the game's links are opened from a tap, which browsers allow.)
EM_JS(void, lwWebOpenUrl, (const char* url), {
  window.open(UTF8ToString(url), "_blank", "noopener");
});
#else
// POSIX leaves this declaration to the program; open() passes it on so that the child gets the
// game's environment.
extern char** environ;
#endif

namespace engine {
namespace fs = std::filesystem;

namespace {

bool hostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Printable URL characters after the host: RFC 3986 unreserved, reserved (less '@' in the host
// part, checked by the caller) and '%'.
bool pathChar(char c) {
  // The single quote is reserved in RFC 3986 too, but it is missing from this list, so an address
  // containing one is refused.
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '/': case '?': case '#': case '[': case ']': case '@':
    case '!': case '$': case '&': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case ':': case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace

bool isPlainWebUrl(std::string_view url) {
  if (url.size() > 2000) return false;
  std::string_view rest;
  if (url.substr(0, 8) == "https://") rest = url.substr(8);
  else if (url.substr(0, 7) == "http://") rest = url.substr(7);
  else return false;
  std::size_t i = 0;
  while (i < rest.size() && hostChar(rest[i])) ++i;
  std::string_view host = rest.substr(0, i);
  if (host.empty() || host.front() == '.' || host.front() == '-' || host.find("..") != std::string_view::npos)
    return false;
  if (i < rest.size() && rest[i] == ':') {
    std::size_t p = ++i;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') ++i;
    if (i == p || i - p > 5) return false;
  }
  if (i < rest.size() && rest[i] != '/' && rest[i] != '?' && rest[i] != '#') return false;  // '@' etc.
  for (; i < rest.size(); ++i)
    if (!pathChar(rest[i])) return false;
  return true;
}

LinkOpener& LinkOpener::instance() {
  static LinkOpener opener;
  return opener;
}

bool LinkOpener::set(std::string key, std::string url) {
  if (!url.empty() && !isPlainWebUrl(url)) {
    logWarn("links: \"" + excerpt(key) + "\" is not a plain http(s) address; it will not be opened");
    return false;
  }
  links_[std::move(key)] = std::move(url);
  return true;
}

bool LinkOpener::load(const std::filesystem::path& file, std::string* error) {
  // Cleared before reading, so a failed load leaves no entries from the previous table.
  links_.clear();
  auto fail = [&](const std::string& why) {
    std::string msg = file.string() + ": " + why;
    logWarn("links: " + msg);
    if (error) *error = msg;
    return false;
  };
  nlohmann::json j;
  std::string why;
  if (!readJsonFile(file, kMaxConfigBytes, j, why)) return fail(why);
  if (!j.is_object()) return fail("expected an object of key: \"url\" pairs");
  for (auto& [key, value] : j.items()) {
    // A bad entry is skipped and the rest still load; the result stays true.
    if (!value.is_string()) {
      logWarn("links: " + file.string() + ": \"" + excerpt(key) + "\": the value must be a string");
      continue;
    }
    if (!set(key, value.get<std::string>()))
      logWarn("links: " + file.string() + ": \"" + excerpt(key) + "\" refused");
  }
  return true;
}

bool LinkOpener::loadFromAssets(std::string* error) {
  const fs::path& root = Assets::instance().root();
  if (root.empty()) {  // never a config/ of the working folder
    if (error) *error = "no asset folder is set";
    links_.clear();
    return false;
  }
  return load(root / "config" / "links.json", error);
}

std::string LinkOpener::url(std::string_view key) const {
  auto it = links_.find(key);
  // A missing key and a key configured as "" both give an empty string, which open() treats alike.
  return it == links_.end() ? std::string() : it->second;
}

bool LinkOpener::open(std::string_view key) {
  std::string u = url(key);
  if (u.empty()) {
    logInfo("links: no address for \"" + std::string(key) + "\"; nothing opened");
    return false;
  }
  if (recording_) {
    opened_.push_back(u);
    logInfo("links: would open " + u);
    return true;
  }
#ifdef __EMSCRIPTEN__
  lwWebOpenUrl(u.c_str());
  opened_.push_back(u);
  return true;
#else
  char prog[] = "xdg-open";
  // argv needs writable, null-terminated strings, so the address is copied into a buffer of its
  // own.
  std::vector<char> arg(u.begin(), u.end());
  arg.push_back('\0');
  char* argv[] = {prog, arg.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    logWarn("links: cannot start xdg-open to open " + u);
    return false;
  }
  opened_.push_back(u);
  // Reap the child without blocking the game.
  std::thread([pid] {
    // The exit status is dropped: waiting only keeps the ended child from staying a zombie. pid is
    // captured by value because open() may have returned by now.
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
#endif
}

}  // namespace engine
