// Fuzzes the preferences file reader. Whatever it accepts must write back and read again to the same
// values (a save must never produce a file the next start calls damaged); whatever it refuses must
// come with a short message.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/prefs/prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::Prefs::Map values;
  std::string error;
  if (!engine::Prefs::parse(text, values, error)) {
    if (error.empty() || error.size() > 400 || !values.empty()) __builtin_trap();
    return 0;
  }
  engine::Prefs::Map again;
  std::string written = engine::Prefs::serialize(values);
  if (!engine::Prefs::parse(written, again, error)) __builtin_trap();
  if (again != values) __builtin_trap();
  return 0;
}
