/*
 * Prints levelled log lines to stderr and copies them to live LogCapture objects. logLine serves
 * the captures first, then compares the level with gLevel, which starts from the LW_LOG
 * environment variable and can be replaced by setLogLevel. A capture enters gCaptures when
 * constructed and leaves when destroyed, so captures may overlap.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {
namespace {

LogLevel initialLevel() {
  const char* env = std::getenv("LW_LOG");
  if (env && std::strcmp(env, "debug") == 0) return LogLevel::Debug;
  if (env && std::strcmp(env, "warn") == 0) return LogLevel::Warn;
  if (env && std::strcmp(env, "error") == 0) return LogLevel::Error;
  return LogLevel::Info;
}

LogLevel gLevel = initialLevel();
std::vector<LogCapture*> gCaptures;

const char* levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warn: return "warn";
    case LogLevel::Error: return "error";
  }
  return "?";
}

}  // namespace

void setLogLevel(LogLevel level) { gLevel = level; }

void logLine(LogLevel level, std::string_view message) {
  // Comes before the level test, so a capture also sees debug lines that stderr leaves out.
  for (auto* c : gCaptures) c->lines.push_back(std::string(levelName(level)) + ": " + std::string(message));
  if (level < gLevel) return;
  // A string_view need not end in a null character, so the precision bounds the output.
  std::fprintf(stderr, "[%s] %.*s\n", levelName(level), static_cast<int>(message.size()), message.data());
}

LogCapture::LogCapture() { gCaptures.push_back(this); }
LogCapture::~LogCapture() {
  for (auto it = gCaptures.begin(); it != gCaptures.end(); ++it)
    if (*it == this) { gCaptures.erase(it); break; }
}
bool LogCapture::contains(std::string_view fragment) const {
  for (auto& l : lines)
    if (l.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace engine
