/*
 * Forwards every call unchanged to the shared engine::Prefs instance and keeps no copy or cache of
 * its own. The defaults a caller may leave out are declared in the header, so def arrives here
 * already filled in.
 */
#include "game/core/Store.h"

#include "engine/prefs/prefs.h"

namespace game::store {

using engine::Prefs;

int getInt(const std::string& key, int def) { return Prefs::instance().getInt(key, def); }
void setInt(const std::string& key, int value) { Prefs::instance().setInt(key, value); }
float getFloat(const std::string& key, float def) { return Prefs::instance().getFloat(key, def); }
void setFloat(const std::string& key, float value) { Prefs::instance().setFloat(key, value); }
std::string getString(const std::string& key, const std::string& def) { return Prefs::instance().getString(key, def); }
void setString(const std::string& key, const std::string& value) { Prefs::instance().setString(key, value); }
bool hasKey(const std::string& key) { return Prefs::instance().hasKey(key); }
void flush() { Prefs::instance().flush(); }

}  // namespace game::store
