// Fuzzes the language file reader: any bytes give a table (bad lines skipped with a warning), every
// warning is one short line, and a file full of bad lines does not flood the log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "game/ui/Localization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::LogCapture log;
  auto table = game::Localization::parse(text, "lang/Fuzz.txt");
  if (log.lines.size() > 21) __builtin_trap();
  for (const auto& line : log.lines)
    if (line.find('\n') != std::string::npos || line.size() > 400) __builtin_trap();
  for (const auto& [key, value] : table)
    if (key.find('\n') != std::string::npos || value.size() > size) __builtin_trap();
  return 0;
}
