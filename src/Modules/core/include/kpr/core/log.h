// The vision library's log: the system's, unless the host redirects it.
#pragma once

#include <cstdarg>

#include <velmora/types.h>

namespace ivx {

enum LogPriority { LOG_UNKNOWN, LOG_VERBOSE, LOG_DEBUG, LOG_INFO, LOG_WARN, LOG_ERROR, LOG_FATAL };

using LogCallback = int (*)(LogPriority priority, const char* tag, const char* text,
                            void* userdata);

// Installs a callback (null: back to the system's log) while no library work runs. Returns the
// previous one, and stores its user data where prevUserdata points, if anywhere.
VELMORA_API LogCallback redirectLog(LogCallback callback, void* userdata = nullptr,
                                    void** prevUserdata = nullptr);

// These return the callback's result, or the system's. Formatted text is cut at 65535 characters.
VELMORA_API int log_write(LogPriority priority, const char* tag, const char* text);
VELMORA_API int log_vprint(LogPriority priority, const char* tag, const char* format,
                           va_list arguments);
VELMORA_API int log_print(LogPriority priority, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace ivx
