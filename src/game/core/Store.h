// Thin access to the preference store used by the game code, so keys and defaults read the same
// everywhere.
#pragma once

#include <string>

#include "engine/prefs/prefs.h"

namespace game::store {

int getInt(const std::string& key, int def = 0);
void setInt(const std::string& key, int value);
float getFloat(const std::string& key, float def = 0);
void setFloat(const std::string& key, float value);
std::string getString(const std::string& key, const std::string& def = "");
void setString(const std::string& key, const std::string& value);
bool hasKey(const std::string& key);
void flush();

// Writes made while a Batch lives reach the file together, in one save when it ends.
struct Batch : engine::Prefs::Batch {
  Batch() : engine::Prefs::Batch(engine::Prefs::instance()) {}
};

}  // namespace game::store
