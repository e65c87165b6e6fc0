#include "kpr/core/log.h"

#include <cstdio>
#include <utility>

#include "platform/system_log.h"

using namespace velmora;

namespace ivx {
namespace {

constexpr size_t kMaxText = 65536;

LogCallback log_callback = nullptr;
void* log_userdata = nullptr;

SystemLogLevel system_level(LogPriority priority) {
  switch (priority) {
    case LOG_VERBOSE: return SystemLogLevel::kVerbose;
    case LOG_DEBUG: return SystemLogLevel::kDebug;
    case LOG_INFO: return SystemLogLevel::kInfo;
    case LOG_WARN: return SystemLogLevel::kWarn;
    case LOG_ERROR: return SystemLogLevel::kError;
    case LOG_FATAL: return SystemLogLevel::kFatal;
    default: return SystemLogLevel::kUnknown;
  }
}

}  // namespace

LogCallback redirectLog(LogCallback callback, void* userdata, void** prevUserdata) {
  if (prevUserdata) *prevUserdata = log_userdata;
  log_userdata = userdata;
  return std::exchange(log_callback, callback);
}

int log_write(LogPriority priority, const char* tag, const char* text) {
  if (log_callback) return log_callback(priority, tag, text, log_userdata);
  return write_system_log(system_level(priority), tag, text);
}

int log_vprint(LogPriority priority, const char* tag, const char* format, va_list arguments) {
  char text[kMaxText];
  std::vsnprintf(text, sizeof text, format, arguments);
  return log_write(priority, tag, text);
}

int log_print(LogPriority priority, const char* tag, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int result = log_vprint(priority, tag, format, arguments);
  va_end(arguments);
  return result;
}

}  // namespace ivx
