/*
 * Writes one tagged line to Android's log or, elsewhere, to standard error, with null strings
 * printed as empty.
 */
#include "platform/system_log.h"

#ifdef __ANDROID__
#include <android/log.h>
#else
#include <cstdio>
#endif

namespace velmora {

int write_system_log(SystemLogLevel level, const char* tag, const char* text) {
#ifdef __ANDROID__
  return __android_log_write(static_cast<int>(level), tag, text);
#else
  // Indexed by level: kVerbose is 2, hence V.
  constexpr char kLevelLetters[] = "??VDIWEF";
  return std::fprintf(stderr, "%c/%s: %s\n", kLevelLetters[static_cast<int>(level)], tag ? tag : "",
                      text ? text : "");
#endif
}

}  // namespace velmora
