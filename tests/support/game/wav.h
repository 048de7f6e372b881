// Writes small WAV clips for tests that need real audio files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace lwtest {

// The clip is 16-bit mono PCM, two bytes a sample. One second at 22050 Hz gives 22050 samples, a
// data size of 44100 and a RIFF size of 44136.
inline void writeWav(const std::filesystem::path& file, double seconds, int rate = 22050) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  // Writes the bytes in host order, which matches the WAV layout on little-endian machines.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  auto samples = static_cast<std::uint32_t>(seconds * rate);
  out.write("RIFF", 4); u32(36 + samples * 2); out.write("WAVE", 4);
  out.write("fmt ", 4); u32(16); u16(1); u16(1); u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * 2)); u16(2); u16(16);
  out.write("data", 4); u32(samples * 2);
  // A square wave with a period of 50 samples, 441 Hz at the default rate.
  for (std::uint32_t i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>((i % 50 < 25) ? 800 : -800));
}

}  // namespace lwtest
