#include "kpr/core/error.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <utility>

#include "kpr/core/check.h"
#include "kpr/core/log.h"

namespace ivx {
namespace {

ErrorCallback error_handler = nullptr;
void* handler_userdata = nullptr;
std::atomic<bool> break_on_error = false;
std::atomic<int> last_error_code = StsOk;
std::atomic<unsigned> shortage_count = 0;

const char* known_text(int code) {
  switch (code) {
    case StsOk: return "No Error";
    case StsError: return "Unspecified error";
    case StsInternal: return "Internal error";
    case StsNoMem: return "Insufficient memory";
    case StsBadArg: return "Bad argument";
    case StsNoConv: return "Iterations do not converge";
    case StsAutoTrace: return "Auto-trace call";
    case StsBadHeader: return "Invalid structure header";
    case StsBadOffset: return "Image offset is wrong";
    case StsBadSize: return "Incorrect size of input array";
    case StsBadStep: return "Image step is wrong";
    case StsBadDepth: return "Input image depth is not supported by function";
    case StsBadChannels: return "Bad number of channels";
    case StsNullPtr: return "Null pointer";
    case StsDivByZero: return "Division by zero occurred";
    case StsInplaceNotSupported: return "In-place operation is not supported";
    case StsObjectNotFound: return "Requested object was not found";
    case StsUnmatchedFormats: return "Formats of input arguments do not match";
    case StsUnmatchedSizes: return "Sizes of input arguments do not match";
    case StsOutOfRange: return "One of arguments' values is out of range";
    case StsBadFlag: return "Bad flag (parameter or structure field)";
    case StsBadMask: return "Bad type of mask argument";
    case StsNotSupported: return "Not supported";
    case StsUnsupportedFormat: return "Unsupported format or combination of formats";
    case StsNotImplemented: return "The function/feature is not implemented";
    case StsBadMemBlock: return "Memory block has been corrupted";
    case StsAssert: return "Assertion failed";
    case StsBadLogic: return "Bad invoke logic";
    case StsFailed: return "Operation failed";
    case StsNotFound: return "Not found";
    case StsParseError: return "Parsing error";
    case StsIOError: return "IO error";
    case StsOpenCLInitError: return "OpenCL initialization error";
    case StsGpuCallError: return "GPU API call error";
    case StsNoDoubleSupport: return "Selected device doesn't support double";
    case StsOpenGLCallError: return "OpenGL API call error";
    default: return nullptr;
  }
}

}  // namespace

Exception::Exception(int error_code, const string& text, const string& function, const string& path,
                     int line_number)
    : code(error_code), err(text), func(function), file(path), line(line_number) {
  char details[48];
  std::snprintf(details, sizeof details, ":%d: error: (%d) ", line, code);
  msg.append(file).append(details).append(err);
  if (!func.empty()) msg.append(" in function ").append(func);
}

void error(const Exception& exc) {
  if (exc.code == StsNoMem) ++shortage_count;
  if (error_handler) {
    error_handler(exc.code, exc.func.c_str(), exc.err.c_str(), exc.file.c_str(), exc.line,
                  handler_userdata);
  } else {
    log_print(LOG_ERROR, "IVX", "Error: %s (%s) in %s, file %s, line %d", getErrorStr(exc.code),
              exc.err.c_str(), exc.func.empty() ? "unknown function" : exc.func.c_str(),
              exc.file.c_str(), exc.line);
  }
  if (break_on_error) std::raise(SIGSEGV);
  last_error_code = exc.code;
}

ErrorCallback redirectError(ErrorCallback handler, void* userdata, void** prevUserdata) {
  if (prevUserdata) *prevUserdata = handler_userdata;
  handler_userdata = userdata;
  return std::exchange(error_handler, handler);
}

bool setBreakOnError(bool on) { return break_on_error.exchange(on); }

int setErrorCode(int code) { return last_error_code.exchange(code); }

int getLastErrorCode() { return setErrorCode(StsOk); }

const char* getErrorStr(int code) {
  if (const char* text = known_text(code)) return text;
  thread_local char unknown[256];
  std::snprintf(unknown, sizeof unknown, "Unknown %s code %d", code < 0 ? "error" : "status", code);
  return unknown;
}

}  // namespace ivx

unsigned velmora::ShortageWatch::shortages() { return ivx::shortage_count; }
