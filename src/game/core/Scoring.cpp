/*
 * Turns a finished level's seconds and scene name into score, stars, clock text, level number and
 * par time. The functions use only their arguments and constant data, so they can be called in any
 * order.
 */
#include "game/core/Scoring.h"

#include <array>
#include <cstdio>
#include <utility>

namespace game {

int scoreForSeconds(int seconds) {
  int s = 600 - seconds;
  return s < 0 ? 0 : s;
}

int starsForSeconds(int t, int p) {
  // The strictest test comes first, so the first hit is the best rating: with p = 10, 13 seconds
  // gives 2 stars.
  if (t <= p) return 3;
  if (t <= p + 3) return 2;
  if (t <= p + 5) return 1;
  return 0;
}

std::string formatSeconds(int seconds) {
  if (seconds < 0) seconds = 0;
  int m = seconds / 60;
  int s = seconds - 60 * m;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", m, s);
  return buf;
}

int levelNumberFromSceneName(std::string_view name) {
  if (name.size() <= 5) return 0;
  int n = 0;
  bool any = false;
  for (std::size_t i = 5; i < name.size(); ++i) {
    char c = name[i];
    if (c < '0' || c > '9') break;
    any = true;
    // Tested before multiplying, so n ends at 1000009 at most and cannot overflow.
    if (n > 100000) break;  // absurd level numbers stay bounded
    n = n * 10 + (c - '0');
  }
  return any ? n : 0;
}

int parTimeForScene(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, int>, 20> kPar{{
      {"level1", 15}, {"level2", 11}, {"level3", 15}, {"level4", 22}, {"level5", 34},
      {"level6", 25}, {"level7", 12}, {"level8", 10}, {"level9", 30}, {"level10", 24},
      {"level11", 19}, {"level12", 8}, {"level13", 120}, {"level14", 10}, {"level15", 29},
      {"level16", 16}, {"level17", 24}, {"level18", 13}, {"level19", 25}, {"level20", 63},
  }};
  // Names match whole and case-sensitively: "Level3" misses the table and gets 10.
  for (auto& [scene, secs] : kPar)
    if (scene == name) return secs;
  return 10;
}

}  // namespace game
