// Fixed identifiers of the game: store ids and device names.
#pragma once

#include <string>

namespace game {

struct Const {
  static inline std::string deviceType = "";
  static inline const std::string IPAD = "ipad";
  static inline const std::string IPHONE = "iphone";
  static inline const std::string IPHONE5 = "iphone5";
  static inline const std::string LEADER_BOARD_ID = "com.littlewishes.game";
  static inline const std::string AndroidBuddleId = "com.littlewishes.game";
  static inline const std::string appid = "1000000000";
  static constexpr bool IS_PC = false;
  static constexpr int Gravity = 10;
};

}  // namespace game
