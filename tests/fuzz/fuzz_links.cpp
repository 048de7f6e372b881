// Fuzzes the reader of the configuration files (links, services): any bytes in the file either load
// (with only plain web addresses kept) or are refused with one short line naming the file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/log.h"
#include "engine/services/services.h"

namespace {
std::filesystem::path gDir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/lw-fuzz-links-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  gDir = tmpl;
  std::atexit([] { std::error_code ec; std::filesystem::remove_all(gDir, ec); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = gDir / "links.json";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 static_cast<std::streamsize>(size));
  engine::LogCapture log;
  engine::LinkOpener links;
  std::string error;
  bool ok = links.load(file, &error);
  if (!ok && (error.rfind(file.string() + ": ", 0) != 0 || error.size() > file.string().size() + 300)) __builtin_trap();
  for (const auto& line : log.lines)
    if (line.find('\n') != std::string::npos || line.size() > file.string().size() + 400) __builtin_trap();
  return 0;
}
