// Outside services of the platform. For now: opening the game's fixed web links.
//
// LinkOpener opens only addresses written in the configuration, never one made from input: the
// game asks for a key ("review", "moreGames", "promoted") and the opener looks the address up in
// the key -> URL table of `assets/config/links.json`:
//
//   { "review": "https://example.org/app/123", "moreGames": "", "promoted": "https://..." }
//
// An empty value opens nothing (a build for a platform without that store page). A value that is
// not a plain http(s) address is refused when the table is loaded, with a warning naming the file
// and the key. Opening runs `xdg-open URL` as a child process from an argument vector (no shell is
// involved, so nothing in the address is interpreted); the call returns at once.
//
// In headless runs and tests the opener records the addresses instead of opening them
// (`setRecording(true)`); `opened()` lists them in order.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// True for "http://" or "https://" followed by a host name (letters, digits, '.', '-'), an optional
// port and an optional path/query/fragment of printable URL characters (no spaces, quotes, angle
// brackets, backslashes or control characters), at most 2000 characters, and no user part.
bool isPlainWebUrl(std::string_view url);

class LinkOpener {
 public:
  static LinkOpener& instance();

  // Replaces the table with the JSON object in `file` (a regular file of at most kMaxConfigBytes).
  // Refused entries are left out and warned about; a missing, unreadable or malformed file leaves an
  // empty table and returns false with `error` set.
  static constexpr std::size_t kMaxConfigBytes = 256 * 1024;
  bool load(const std::filesystem::path& file, std::string* error = nullptr);
  // Loads `config/links.json` below the process-wide asset root.
  bool loadFromAssets(std::string* error = nullptr);
  // Sets one entry (refused, with a warning, unless empty or a plain web address).
  bool set(std::string key, std::string url);
  void clear() { links_.clear(); }

  // The configured address of `key`; empty when none.
  std::string url(std::string_view key) const;
  // Opens the address of `key`. False when the key has no address or the opener could not start.
  bool open(std::string_view key);

  void setRecording(bool recording) { recording_ = recording; }
  bool recording() const { return recording_; }
  const std::vector<std::string>& opened() const { return opened_; }
  void clearOpened() { opened_.clear(); }

 private:
  std::map<std::string, std::string, std::less<>> links_;
  std::vector<std::string> opened_;
  bool recording_ = false;
};

}  // namespace engine
