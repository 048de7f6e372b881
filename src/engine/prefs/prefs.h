// The preference store: the player's progress and settings as key-value pairs.
//
// Values. A key holds one 32-bit signed integer, one 32-bit float or one string at a time; setting a
// value of another type replaces the old one. A getter returns its default when the key is absent or
// holds another type.
//
// Persistence. `open(dir)` loads `dir/prefs.json` (creating `dir` when missing). Every write marks the
// store dirty; as an `engine::System` added to the World it saves at the end of the frame in which the
// write happened, and `flush()` saves at once. A save is atomic: the values go to a temporary file in
// the same folder, which is fsynced and renamed over `prefs.json`, then the folder is fsynced, so a
// crash or a power cut leaves either the old file or the new one, never half of one.
//
// Writes that belong together (the whole outcome of a win: the unlocked level, the best score and the
// stars) are grouped in a `Prefs::Batch`: while one is open the store does not save, neither at the end
// of a frame nor on `flush()`, and closing the last open batch saves everything in one write. A crash
// then leaves all of the group on disk or none of it.
//
// The temporary file is made new and exclusively (`prefs.json.tmp-XXXXXX`, never through a link at its
// name); leftovers of saves killed before their rename are removed when the store opens.
//
// Bad files. A damaged file (not JSON, truncated, nested too deep, larger than kMaxFileBytes, a value
// of an unsupported type) is renamed aside to `prefs.json.damaged-<UTC time>`, reported on stderr with
// its name and the place of the fault, and the store starts with defaults. A file that cannot be read
// (permissions, an I/O error, a FIFO or a folder in its place) is not damaged: it is reported and left
// untouched, and the store plays on with defaults in memory only, never saving over it. A file that
// cannot be written is reported once; the values stay in memory and the store keeps trying at the end
// of each frame.
//
// File format: one JSON object, `{"coin": 120, "volume": 0.5, "tickStartTime": "0"}`; a number
// written with a fraction or an exponent is a float, one without is an integer.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <string_view>
#include <variant>

#include "engine/scene/scene.h"

namespace engine {

// `$XDG_DATA_HOME/little-wishes/`, else `$HOME/.local/share/little-wishes/`, else the same below the
// account's home folder from the user database (HOME unset); relative values are ignored, as the XDG
// rules say. Never a folder relative to the working folder: empty (and reported) when there is no
// home at all. The folder is created when missing.
std::filesystem::path defaultDataDir();
// The same folder without creating it.
std::filesystem::path dataDirFromEnvironment();

// One game per data folder: two games writing their whole maps over each other would erase each
// other's progress. `acquire` takes an advisory lock on `dir/little-wishes.lock` and holds it until
// `release` or the end of the object; the system drops it with the process however that ends, so a
// crash or a kill never leaves the folder locked. The file holds the holder's process id, for the
// message of a second start.
//
// A second start may ask the running game to come to the front (`requestShow`): it leaves a
// `show-request` file in the folder, which the holder looks for with `takeShowRequest`.
class DataFolderLock {
 public:
  enum class Result { Acquired, HeldByAnother, Failed };

  DataFolderLock() = default;
  ~DataFolderLock() { release(); }
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // `detail`: with HeldByAnother the holder ("process 1234"), with Failed what went wrong.
  Result acquire(const std::filesystem::path& dir, std::string* detail = nullptr);
  void release();
  bool held() const { return fd_ >= 0; }

  static bool requestShow(const std::filesystem::path& dir);
  // True once for each request left since the last call (the holder only).
  bool takeShowRequest();

 private:
  int fd_ = -1;
  std::filesystem::path dir_;
};

class Prefs : public System {
 public:
  using Value = std::variant<int, float, std::string>;
  using Map = std::map<std::string, Value, std::less<>>;

  Prefs() = default;
  ~Prefs() override;  // saves pending writes
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  // The store the game uses. It starts in memory only; the app opens it on the data directory.
  static Prefs& instance();

  // Loads `dir/prefs.json`, replacing the values held now (unsaved ones are saved first to the folder
  // they belong to; values set before any open are dropped). Returns false when the file was damaged
  // (and set aside) or could not be read; the store is usable either way.
  bool open(const std::filesystem::path& dir);
  bool isOpen() const { return !file_.empty(); }
  // Saves what is pending and goes back to memory only (the values stay).
  void close();
  const std::filesystem::path& filePath() const { return file_; }

  int getInt(std::string_view key, int defaultValue = 0) const;
  float getFloat(std::string_view key, float defaultValue = 0.0f) const;
  std::string getString(std::string_view key, std::string_view defaultValue = {}) const;
  void setInt(std::string_view key, int value);
  // A value that is not finite cannot be stored in the file; it is refused with a warning.
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);
  bool hasKey(std::string_view key) const;
  void deleteKey(std::string_view key);
  void deleteAll();

  // Saves now when there is anything unsaved. Returns false when the file could not be written
  // (reported; the values stay in memory and the store stays dirty). True when nothing was to save.
  bool flush();
  bool dirty() const { return dirty_; }
  // How many times the file has been written since the store was made (for tests of what lands together).
  long saveCount() const { return saveCount_; }
  const Map& values() const { return values_; }

  void onEndOfFrame() override;
  // Due while unsaved values wait for the end of a frame.
  double nextWake() const override { return dirty_ && isOpen() && !inBatch() ? 0 : kNoWake; }

  // Holds saving back while it lives; the last batch to close saves at once when anything is unsaved.
  // Batches nest. `commit()` closes the batch early and returns what that save returned.
  class Batch {
   public:
    explicit Batch(Prefs& prefs) : prefs_(&prefs) { ++prefs.batchDepth_; }
    ~Batch() { commit(); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    bool commit();

   private:
    Prefs* prefs_;
  };
  bool inBatch() const { return batchDepth_ > 0; }

  // The file's reader and writer (exposed for tests and the fuzz harness). `parse` returns false with
  // a message giving the place of the fault ("line 3, column 7: ...") and leaves `out` empty. A value
  // of the wrong kind (a boolean, a list, an integer beyond 32 bits) fails the whole text too, unless
  // `dropped` is given: then that entry alone is left out and described there.
  // `open` reads that way: a file whose text is damaged is set aside whole and the game starts with
  // defaults; a file with a few bad values keeps every good one, a copy of the file as it was is set
  // aside, and the bad keys are reported.
  static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;
  static bool parse(std::string_view text, Map& out, std::string& error, std::vector<std::string>* dropped = nullptr);
  static std::string serialize(const Map& values);

 private:
  void set(std::string_view key, Value v);
  bool save();
  void clearLeftovers();

  std::filesystem::path file_;
  Map values_;
  bool dirty_ = false;
  bool writeFailing_ = false;  // a failed save was reported; report again only after a success
  int batchDepth_ = 0;
  bool savesBlocked_ = false;  // the file could not be read: it must not be replaced
  long saveCount_ = 0;
};

}  // namespace engine
