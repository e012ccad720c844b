// Host stand-in for the Android log: each line goes to standard error as
// "<priority letter>/<tag>: <text>", or to the sink a test has set.
#include <cstdarg>
#include <cstdio>

#include "platform/include/android_log.h"

namespace {
hbxHostLogSink gSink = nullptr;
void* gUser = nullptr;

char letter(int prio) {
  static const char kLetters[] = "??VDIWEF";
  return prio >= 0 && prio < 8 ? kLetters[prio] : '?';
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  int n = std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (n < 0) return n;
  if (gSink) {
    gSink(prio, tag ? tag : "", text, gUser);
  } else {
    std::fprintf(stderr, "%c/%s: %s\n", letter(prio), tag ? tag : "", text);
  }
  return n;
}

extern "C" __attribute__((visibility("default"))) void hbxHostLogSetSink(hbxHostLogSink sink, void* user) {
  gSink = sink;
  gUser = user;
}
