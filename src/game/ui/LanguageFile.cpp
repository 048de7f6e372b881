// The reader of language files (format in Localization.h). Kept apart from the component, with no
// dependency beyond the engine's core, so that the fuzz harness can build it on its own.
#include <map>

#include "engine/core/log.h"
#include "engine/core/textfile.h"
#include "game/ui/Localization.h"

namespace game {

namespace {

// Length of the white space at `s[i]` (ASCII blanks, no-break space, ideographic space), 0 if none.
std::size_t spaceAt(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') return 1;
  if (s.compare(i, 2, "\xC2\xA0") == 0) return 2;
  if (s.compare(i, 3, "\xE3\x80\x80") == 0) return 3;
  return 0;
}

std::string_view trim(std::string_view s) {
  std::size_t n;
  while (!s.empty() && (n = spaceAt(s, 0)) != 0) s.remove_prefix(n);
  for (;;) {
    if (s.empty()) break;
    if (spaceAt(s, s.size() - 1) == 1) { s.remove_suffix(1); continue; }
    if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xA0") { s.remove_suffix(2); continue; }
    if (s.size() >= 3 && s.substr(s.size() - 3) == "\xE3\x80\x80") { s.remove_suffix(3); continue; }
    break;
  }
  return s;
}

// Byte offset of the first invalid UTF-8 sequence, or npos.
std::size_t invalidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || (len == 2 && c < 0xC2) || i + len > s.size()) return i;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return i;
    i += len;
  }
  return std::string_view::npos;
}

}  // namespace

// ---- parsing -------------------------------------------------------------------------------------

Localization::Table Localization::parse(std::string_view text, const std::string& fileName) {
  Table table;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark is not a key
  std::map<std::string, int, std::less<>> firstLine;
  // A file that is not a language table at all would otherwise write a warning for every line.
  constexpr int kMaxWarnings = 20;
  int warnings = 0;
  int lineNo = 0;
  auto warn = [&](const std::string& what) {
    if (++warnings <= kMaxWarnings) engine::logWarn(fileName + ":" + std::to_string(lineNo) + ": " + what);
  };
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // Skipped, as headings and remarks are; but a line that is neither blank nor a "#" or "//"
      // remark is most likely an entry that lost its "=", so say where it is.
      std::string_view t = trim(line);
      if (!t.empty() && t[0] != '#' && t.substr(0, 2) != "//") warn("no \"=\" in this line; it is not read");
      continue;
    }
    if (std::size_t bad = invalidUtf8(line); bad != std::string_view::npos) {
      warn("not UTF-8 text (byte " + std::to_string(bad + 1) + "); line skipped");
      continue;
    }
    std::string key(trim(line.substr(0, eq)));
    std::string_view raw = trim(line.substr(eq + 1));
    if (key.empty()) warn("an entry without a key");
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
        value += '\n';
        ++i;
      } else {
        value += raw[i];
      }
    }
    if (auto it = firstLine.find(key); it != firstLine.end()) {
      warn("key \"" + engine::excerpt(key) + "\" repeats line " + std::to_string(it->second) + "; the first value is kept");
      continue;
    }
    firstLine.emplace(key, lineNo);
    table.emplace(std::move(key), std::move(value));
  }
  if (warnings > kMaxWarnings)
    engine::logWarn(fileName + ": " + std::to_string(warnings - kMaxWarnings) + " more problems in this file not shown");
  return table;
}

}  // namespace game
