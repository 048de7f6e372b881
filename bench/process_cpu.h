// Process CPU for the benchmarks: llvmpipe shades pixels on threads of its own, which the
// benchmark's own CPU column does not see, so the figures that matter count every thread.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace bench {

// CPU seconds of the whole process so far, every thread.
inline double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reports `spentSeconds` of process CPU per iteration as "processCpuMs", and the share of one core
// it takes at 60 frames a second as "coreAt60fps" (1 = a whole core).
inline void reportProcessCpu(benchmark::State& state, double spentSeconds, bool perFrame = true) {
  double ms = state.iterations() ? spentSeconds * 1000.0 / double(state.iterations()) : 0;
  state.counters["processCpuMs"] = ms;
  if (perFrame) state.counters["coreAt60fps"] = ms * 60.0 / 1000.0;
}

}  // namespace bench
