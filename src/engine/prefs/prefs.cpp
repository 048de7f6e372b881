#include "engine/prefs/prefs.h"

#include "engine/scene/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/core/textfile.h"

namespace engine {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

const char* kFileName = "prefs.json";
const char* kTempInfix = ".tmp-";

std::string typeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a value";
  }
}

// Where `"key"` first appears in the text, for messages about a value; empty when not found.
std::string placeOfKey(std::string_view text, const std::string& key) {
  std::string quoted = Json(key).dump();
  auto pos = text.find(quoted);
  return pos == std::string_view::npos ? std::string() : textPlace(text, pos) + ": ";
}

std::string quotedKey(const std::string& key) { return "key \"" + excerpt(key) + "\""; }

std::string utcStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

bool writeAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool syncFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
  ::close(fd);
  return ok;
}

}  // namespace

fs::path dataDirFromEnvironment() {
  // The XDG rules: a relative XDG_DATA_HOME (or HOME) is invalid and ignored.
  auto absolute = [](const char* v) { return v && *v && fs::path(v).is_absolute() ? fs::path(v) : fs::path(); };
  fs::path base = absolute(std::getenv("XDG_DATA_HOME"));
  if (base.empty()) {
    fs::path home = absolute(std::getenv("HOME"));
    if (home.empty()) {
      // No HOME (a service, `env -i`): the account's home folder from the user database.
      std::vector<char> buf(16384);
      struct passwd pw {};
      struct passwd* found = nullptr;
      if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) home = absolute(found->pw_dir);
    }
    if (!home.empty()) base = home / ".local" / "share";
  }
  return base.empty() ? fs::path() : base / "little-wishes";
}

fs::path defaultDataDir() {
  fs::path dir = dataDirFromEnvironment();
  if (dir.empty()) {
    logError("prefs: no data folder: neither XDG_DATA_HOME nor HOME is set and the account has no home folder");
    return {};
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) logError("prefs: cannot create the data folder " + dir.string() + ": " + ec.message());
  return dir;
}

#ifdef __EMSCRIPTEN__
// In the browser each tab holds its own copy of the stored folder, and there is no other process
// to tell apart: the lock is always ours and no one asks for the window.
DataFolderLock::Result DataFolderLock::acquire(const fs::path& dir, std::string*) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  dir_ = dir;
  return Result::Acquired;
}
void DataFolderLock::release() {}
bool DataFolderLock::requestShow(const fs::path&) { return false; }
bool DataFolderLock::takeShowRequest() { return false; }
#else
DataFolderLock::Result DataFolderLock::acquire(const fs::path& dir, std::string* detail) {
  release();
  std::error_code ec;
  fs::create_directories(dir, ec);
  const fs::path file = dir / "little-wishes.lock";
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
  if (fd < 0) {
    if (detail) *detail = file.string() + ": " + std::strerror(errno);
    return Result::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (detail) *detail = file.string() + ": not a regular file";
    return Result::Failed;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    if (e == EWOULDBLOCK) {
      char buf[32] = {};
      ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
      std::string pid = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
      while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
      bool digits = !pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos;
      if (detail) *detail = digits ? "process " + pid : "another process";
      ::close(fd);
      return Result::HeldByAnother;
    }
    ::close(fd);
    if (detail) *detail = file.string() + ": cannot be locked: " + std::strerror(e);
    return Result::Failed;
  }
  std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
  fd_ = fd;
  dir_ = dir;
  // A request left from before this start is stale.
  ::unlink((dir_ / "show-request").c_str());
  return Result::Acquired;
}

void DataFolderLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);  // drops the lock; the file stays, so the next start never races a removal
  fd_ = -1;
}

bool DataFolderLock::requestShow(const fs::path& dir) {
  int fd = ::open((dir / "show-request").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool DataFolderLock::takeShowRequest() {
  return fd_ >= 0 && ::unlink((dir_ / "show-request").c_str()) == 0;
}
#endif

Prefs::~Prefs() {
  if (dirty_ && isOpen()) save();
}

Prefs& Prefs::instance() {
  static Prefs prefs;
  return prefs;
}

bool Prefs::parse(std::string_view text, Map& out, std::string& error, std::vector<std::string>* dropped) {
  out.clear();
  Json doc;
  std::string place, reason;
  if (!parseJsonText(text, doc, place, reason)) {
    error = place + ": " + reason;
    return false;
  }
  if (!doc.is_object()) {
    error = "line 1, column 1: expected an object of preferences, found " +
            (doc.is_primitive() ? std::string("a single value") : typeName(doc));
    return false;
  }
  // A bad entry fails the whole text, or is left out and described when the caller keeps the rest.
  auto refuse = [&](std::string message) {
    if (dropped) {
      dropped->push_back(std::move(message));
      return true;
    }
    error = std::move(message);
    out.clear();
    return false;
  };
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    const Json& v = it.value();
    const std::string& key = it.key();
    if (v.is_number_integer()) {
      // Both signed and unsigned integers land here; only 32-bit signed values are ours.
      bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                                         : (v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                            v.get<std::int64_t>() <= std::numeric_limits<int>::max());
      if (!fits) {
        if (!refuse(placeOfKey(text, key) + quotedKey(key) + ": integer " + excerpt(v.dump()) + " is outside the 32-bit range"))
          return false;
        continue;
      }
      out.emplace(key, static_cast<int>(v.get<std::int64_t>()));
    } else if (v.is_number_float()) {
      double d = v.get<double>();
      float f = static_cast<float>(d);
      if (!std::isfinite(d) || !std::isfinite(f)) {
        if (!refuse(placeOfKey(text, key) + quotedKey(key) + ": number " + excerpt(v.dump()) + " is outside the float range"))
          return false;
        continue;
      }
      out.emplace(key, f);
    } else if (v.is_string()) {
      out.emplace(key, v.get<std::string>());
    } else if (!refuse(placeOfKey(text, key) + quotedKey(key) + ": " + typeName(v) +
                       " is not an int, a float or a string")) {
      return false;
    }
  }
  return true;
}

std::string Prefs::serialize(const Map& values) {
  Json doc = Json::object();
  for (auto& [key, v] : values) {
    if (auto* i = std::get_if<int>(&v)) doc[key] = *i;
    else if (auto* f = std::get_if<float>(&v)) doc[key] = static_cast<double>(*f);
    else doc[key] = std::get<std::string>(v);
  }
  // Replace, not throw, on strings that are not valid UTF-8: a save must never fail on content.
  std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
  // A float that happens to be whole is written "2.0" by the library, so it reads back as a float.
  return text + "\n";
}

bool Prefs::open(const fs::path& dir) {
  if (dirty_ && isOpen()) save();  // what was written to the previous folder stays there
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) logError("prefs: cannot create the data folder " + dir.string() + ": " + ec.message());
  file_ = dir / kFileName;
  values_.clear();
  dirty_ = false;
  writeFailing_ = false;
  savesBlocked_ = false;

  clearLeftovers();
  std::string text;
  std::string error;
  switch (readTextFile(file_, kMaxFileBytes, text, error)) {
    case ReadStatus::Ok: break;
    case ReadStatus::Missing: return true;  // first run
    case ReadStatus::NotRegular:
    case ReadStatus::Unreadable:
      // Not damaged, only out of reach: what the player had stays where it is, untouched. The game
      // plays on with defaults and this session's changes are kept in memory only.
      savesBlocked_ = true;
      logError("prefs: " + file_.string() + " " + error +
               "; it is left as it is and not written over: playing with default preferences, and this "
               "session's progress will not be saved");
      return false;
    case ReadStatus::TooLarge:  // no preferences file of ours is that large: damaged (below)
      error = "the file " + error;
      break;
  }
  Map loaded;
  std::vector<std::string> dropped;
  auto asideName = [&] {
    fs::path aside = file_;
    aside += ".damaged-" + utcStamp();
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {  // a dangling link counts too
      aside = file_;
      aside += ".damaged-" + utcStamp() + "-" + std::to_string(n);
    }
    return aside;
  };
  if (error.empty() && parse(text, loaded, error, &dropped)) {
    values_ = std::move(loaded);
    if (dropped.empty()) return true;
    // Keep the good values; keep a copy of the file as it was; rewrite it without the bad keys.
    fs::path aside = asideName();
    fs::copy_file(file_, aside, ec);
    std::string what;
    for (auto& d : dropped) what += (what.empty() ? "" : "; ") + d;
    std::string where = ec ? "; it could not be copied aside (" + ec.message() + ")" : "; the file as it was is kept as " + aside.string();
    logError("prefs: " + file_.string() + ": " + what + "; those keys were dropped and the other " +
             std::to_string(values_.size()) + " preferences kept" + where);
    dirty_ = true;
    return false;
  }
  // Set the damaged file aside so that nothing the player had is overwritten, then start afresh.
  fs::path aside = asideName();
  fs::rename(file_, aside, ec);
  std::string where = ec ? "; it could not be set aside (" + ec.message() + ")" : "; set aside as " + aside.string();
  logError("prefs: " + file_.string() + " is damaged: " + error + where + "; starting with default preferences");
  return false;
}

void Prefs::close() {
  if (dirty_ && isOpen()) save();
  file_.clear();
}

int Prefs::getInt(std::string_view key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  auto* v = std::get_if<int>(&it->second);
  return v ? *v : defaultValue;
}

float Prefs::getFloat(std::string_view key, float defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  auto* v = std::get_if<float>(&it->second);
  return v ? *v : defaultValue;
}

std::string Prefs::getString(std::string_view key, std::string_view defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::string(defaultValue);
  auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : std::string(defaultValue);
}

void Prefs::set(std::string_view key, Value v) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    if (it->second == v) return;  // unchanged: nothing to write
    it->second = std::move(v);
  } else {
    values_.emplace(std::string(key), std::move(v));
  }
  dirty_ = true;
}

void Prefs::setInt(std::string_view key, int value) { set(key, value); }

void Prefs::setFloat(std::string_view key, float value) {
  if (!std::isfinite(value)) {
    logWarn("prefs: refused to store a value that is not a finite number under \"" + std::string(key) + "\"");
    return;
  }
  set(key, value);
}

void Prefs::setString(std::string_view key, std::string_view value) { set(key, std::string(value)); }

bool Prefs::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void Prefs::deleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void Prefs::deleteAll() {
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
}

bool Prefs::flush() {
  if (!dirty_ || !isOpen() || inBatch()) return true;  // an open batch saves when it closes
  return save();
}

void Prefs::onEndOfFrame() {
  if (dirty_ && isOpen() && !inBatch()) save();
}

bool Prefs::Batch::commit() {
  if (!prefs_) return true;
  Prefs& p = *prefs_;
  prefs_ = nullptr;
  --p.batchDepth_;
  return p.flush();
}

void Prefs::clearLeftovers() {
  // A save killed between creating its temporary file and renaming it leaves the file behind.
  const std::string prefix = std::string(kFileName) + kTempInfix;
  std::error_code ec;
  for (fs::directory_iterator it(file_.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code rm;
    if (it->is_symlink(rm) || it->is_regular_file(rm)) fs::remove(it->path(), rm);  // a link itself, never its target
  }
}

bool Prefs::save() {
  if (savesBlocked_) return false;  // reported when the file could not be read
  const fs::path dir = file_.parent_path();
  std::string tmpName = file_.string() + kTempInfix + "XXXXXX";
  const std::string text = serialize(values_);
  std::string failure;

  // Created new and exclusively (never through a link planted at its name), readable by the player only.
  int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
  const char* tmp = tmpName.c_str();
  if (fd < 0) {
    failure = std::strerror(errno);
  } else {
    if (!writeAll(fd, text)) failure = std::strerror(errno);
    else if (::fsync(fd) != 0) failure = std::strerror(errno);
    if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
    if (failure.empty() && ::rename(tmp, file_.c_str()) != 0) failure = std::strerror(errno);
    if (!failure.empty()) ::unlink(tmp);
  }
  if (!failure.empty()) {
    if (!writeFailing_)
      logError("prefs: cannot write " + file_.string() + ": " + failure +
               "; the preferences are kept in memory and saving will be retried");
    writeFailing_ = true;
    return false;
  }
  if (!syncFolder(dir)) logWarn("prefs: cannot sync the folder " + dir.string() + ": " + std::strerror(errno));
  if (writeFailing_) logInfo("prefs: " + file_.string() + " written again");
  writeFailing_ = false;
  dirty_ = false;
  ++saveCount_;
  return true;
}

}  // namespace engine
