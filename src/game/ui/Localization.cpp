#include "game/ui/Localization.h"

#include "game/core/GameData.h"

#include <cctype>

#include "engine/assets/assets.h"
#include "engine/core/log.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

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

// ---- event ---------------------------------------------------------------------------------------

Localization::Event::Token Localization::Event::add(std::function<void()> fn) {
  Token t = next_++;
  slots_.emplace_back(t, std::move(fn));
  return t;
}

void Localization::Event::remove(Token token) {
  std::erase_if(slots_, [token](const auto& s) { return s.first == token; });
}

void Localization::Event::raise() {
  // A callback may register or unregister others; run the ones registered when the event was raised
  // and still registered when their turn comes.
  auto tokens = slots_;
  for (auto& [token, fn] : tokens) {
    bool still = false;
    for (auto& s : slots_) still = still || s.first == token;
    if (still && fn) fn();
  }
}

// ---- parsing -------------------------------------------------------------------------------------

Localization::Table Localization::parse(std::string_view text, const std::string& fileName) {
  Table table;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark is not a key
  std::map<std::string, int, std::less<>> firstLine;
  int lineNo = 0;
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
      if (!t.empty() && t[0] != '#' && t.substr(0, 2) != "//")
        engine::logWarn(fileName + ":" + std::to_string(lineNo) + ": no \"=\" in this line; it is not read");
      continue;
    }
    if (std::size_t bad = invalidUtf8(line); bad != std::string_view::npos) {
      engine::logWarn(fileName + ":" + std::to_string(lineNo) + ": not UTF-8 text (byte " + std::to_string(bad + 1) +
                      "); line skipped");
      continue;
    }
    std::string key(trim(line.substr(0, eq)));
    std::string value(trim(line.substr(eq + 1)));
    if (key.empty()) engine::logWarn(fileName + ":" + std::to_string(lineNo) + ": an entry without a key");
    for (std::size_t at = value.find("\\n"); at != std::string::npos; at = value.find("\\n", at + 1))
      value.replace(at, 2, 1, '\n');
    if (auto it = firstLine.find(key); it != firstLine.end()) {
      engine::logWarn(fileName + ":" + std::to_string(lineNo) + ": key \"" + key + "\" repeats line " +
                      std::to_string(it->second) + "; the first value is kept");
      continue;
    }
    firstLine.emplace(key, lineNo);
    table.emplace(std::move(key), std::move(value));
  }
  return table;
}

std::string Localization::tableName(std::string_view resource) {
  std::size_t slash = resource.find_last_of("/\\");
  if (slash != std::string_view::npos) resource.remove_prefix(slash + 1);
  std::size_t dot = resource.rfind('.');
  if (dot != std::string_view::npos && dot > 0) resource = resource.substr(0, dot);
  return std::string(resource);
}

// ---- tables and lookups --------------------------------------------------------------------------

void Localization::Generate() {
  data.emplace();
  current_ = nullptr;
  currentIndex_ = -1;
  auto& assets = engine::Assets::instance();
  for (const std::string& name : languages) {
    // "lang/English" names the file lang/English.txt.
    std::string file = name;
    if (!assets.exists(file) && tableName(file) == file.substr(file.find_last_of("/\\") + 1)) file += ".txt";
    std::string error;
    auto text = assets.readText(file, &error);
    if (!text) engine::logWarn("language file " + file + ": " + error);
    (*data)[tableName(name)] = text ? parse(*text, file) : Table{};
  }
}

void Localization::SetLanguage(int id) {
  if (!data) Generate();
  if (id < 0 || id >= static_cast<int>(languages.size())) return;
  auto it = data->find(tableName(languages[static_cast<std::size_t>(id)]));
  if (it == data->end()) return;
  current_ = &it->second;
  currentIndex_ = id;
  // Lines break by the rules of the language shown (LocaleNum order).
  static const char* const tags[] = {"en", "zh-Hans", "zh-Hant", "ja", "ko"};
  engine::setTextLanguage(id < 5 ? tags[id] : "");
  onLocalize.raise();
}

std::string Localization::GetString(std::string_view key) {
  if (!current_ && !languages.empty()) SetLanguage(0);
  if (current_)
    if (auto it = current_->find(key); it != current_->end()) return it->second;
  return std::string(key);
}

std::string Localization::Get(std::string_view key) {
  Localization* l = Instance();
  return l ? l->GetString(key) : std::string(key);
}

// ---- device language -----------------------------------------------------------------------------

int localeNumForLanguage(std::string_view code) { return GameData::localeFromLanguageTag(std::string(code)); }

LW_COMPONENT(Localization) { t.field("languages", &Localization::languages); }

}  // namespace game
