// Fuzzes the .play script reader: any bytes either parse into well-formed commands or give one
// error line naming the file and a line number; nothing crashes or reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/play/play.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::play::Script script;
  std::string error;
  if (!engine::play::parse(text, "fuzz.play", script, error)) {
    // One short line naming the script, or the included script, and the line.
    if (error.empty() || error.size() > 400 || error.find('\n') != std::string::npos) std::abort();
    if (error.rfind("fuzz.play:", 0) != 0 && error.find(".play") == std::string::npos && error.find(':') == std::string::npos)
      std::abort();
    return 0;
  }
  int last = 0;
  for (const auto& c : script.commands) {
    if (c.verb.empty() || c.line <= last || c.args.size() != c.quoted.size()) std::abort();
    if (c.verb == "if" && !c.then) std::abort();
    last = c.line;
  }
  return 0;
}
