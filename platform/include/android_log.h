/* Android log interface, as the library uses it. On the host, platform/log.cpp stands in. */
#ifndef HBX_PLATFORM_ANDROID_LOG_H
#define HBX_PLATFORM_ANDROID_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

enum { ANDROID_LOG_DEBUG = 3, ANDROID_LOG_INFO = 4, ANDROID_LOG_WARN = 5, ANDROID_LOG_ERROR = 6 };

int __android_log_print(int prio, const char* tag, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

/* Host only: every line goes to the sink instead of standard error while one is set
 * (null restores standard error). Lets tests count lines and read their priority. */
typedef void (*hbxHostLogSink)(int prio, const char* tag, const char* text, void* user);
void hbxHostLogSetSink(hbxHostLogSink sink, void* user);

#ifdef __cplusplus
}
#endif
#endif
