// Whether a space-separated extension list (GL's, GLX's, EGL's) names `name` as a whole word.
#pragma once

#include <cstring>

namespace engine {

inline bool listsExtension(const char* list, const char* name) {
  if (!list) return false;
  const std::size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

}  // namespace engine
