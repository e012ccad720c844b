// Host stand-in for Android system properties: a property reads the environment variable
// whose name is the property's in upper case with '.' turned into '_'
// (debug.hobixopt.log -> DEBUG_HOBIXOPT_LOG).
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/include/system_properties.h"

extern "C" int __system_property_get(const char* name, char* value) {
  value[0] = '\0';
  if (!name) return 0;
  char env[128];
  size_t n = 0;
  for (; name[n] && n + 1 < sizeof env; ++n) {
    char c = name[n];
    env[n] = c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  env[n] = '\0';
  const char* v = std::getenv(env);
  if (!v) return 0;
  size_t len = std::strlen(v);
  if (len > PROP_VALUE_MAX - 1) len = PROP_VALUE_MAX - 1;
  std::memcpy(value, v, len);
  value[len] = '\0';
  return static_cast<int>(len);
}
