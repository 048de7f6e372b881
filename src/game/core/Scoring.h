// The arithmetic of a finished level: score, stars, the time display, the level number of a scene
// and the par times. Pure functions, so the win sequence and the tests share one definition.
#pragma once

#include <string>
#include <string_view>

namespace game {

// 600 minus the whole seconds played, never below 0.
int scoreForSeconds(int seconds);

// Stars against the par time p: 3 when t <= p, 2 when t <= p + 3, 1 when t <= p + 5, else 0.
int starsForSeconds(int seconds, int par);

// "mm:ss" with at least two digits each (754 gives "12:34"; minutes are not wrapped at 100).
std::string formatSeconds(int seconds);

// The integer in a level scene's name from its sixth character on: "level12" -> 12, "Level0" -> 0.
// Names too short or without digits there give 0; trailing non-digits are ignored.
int levelNumberFromSceneName(std::string_view sceneName);

// Seconds within which a level earns three stars, by scene name; 10 for any name not in the table.
int parTimeForScene(std::string_view sceneName);

}  // namespace game
