// Log lines on stderr with a level: "[warn] message". Tests can capture lines with LogCapture.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warn, Error };

void logLine(LogLevel level, std::string_view message);
inline void logDebug(std::string_view m) { logLine(LogLevel::Debug, m); }
inline void logInfo(std::string_view m) { logLine(LogLevel::Info, m); }
inline void logWarn(std::string_view m) { logLine(LogLevel::Warn, m); }
inline void logError(std::string_view m) { logLine(LogLevel::Error, m); }

// Lines below this level are not printed (still captured). Default Info; LW_LOG=debug lowers it.
void setLogLevel(LogLevel level);

// While alive, every log line is also appended to `lines` (as "level: message").
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::vector<std::string> lines;
  bool contains(std::string_view fragment) const;
};

}  // namespace engine
