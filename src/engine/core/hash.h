// A quick 64-bit hash of bytes (FNV-1a): for telling pictures and parameters apart from one frame
// to the next, never for anything an outsider chooses to collide.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

inline constexpr std::uint64_t kHashStart = 1469598103934665603ull;

// `h` carries on from an earlier call, so several pieces fold into one hash.
inline std::uint64_t hashBytes(const void* data, std::size_t n, std::uint64_t h = kHashStart) {
  auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

}  // namespace engine
