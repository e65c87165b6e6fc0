// The system's log: Android's where there is one, standard error elsewhere.
#pragma once

namespace velmora {

// Android's numbering.
enum class SystemLogLevel { kUnknown = 0, kVerbose = 2, kDebug, kInfo, kWarn, kError, kFatal };

// Returns a negative value when the text could not be written.
int write_system_log(SystemLogLevel level, const char* tag, const char* text);

}  // namespace velmora
