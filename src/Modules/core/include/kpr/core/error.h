// How the vision library reports a failure: to a handler or the log, without stopping its caller.
#pragma once

#include "kpr/core/string.h"

namespace ivx {

enum ErrorCode {
  StsOk = 0,
  StsError = -999,
  StsInternal = -998,
  StsNoMem = -997,
  StsBadArg = -996,
  StsNoConv = -995,
  StsAutoTrace = -994,
  StsBadHeader = -993,
  StsBadOffset = -992,
  StsBadSize = -991,
  StsBadStep = -990,
  StsBadDepth = -989,
  StsBadChannels = -988,
  StsNullPtr = -984,
  StsDivByZero = -983,
  StsInplaceNotSupported = -982,
  StsObjectNotFound = -981,
  StsUnmatchedFormats = -980,
  StsUnmatchedSizes = -979,
  StsOutOfRange = -978,
  StsBadFlag = -977,
  StsBadMask = -976,
  StsNotSupported = -975,
  StsUnsupportedFormat = -974,
  StsNotImplemented = -973,
  StsBadMemBlock = -972,
  StsAssert = -971,
  StsBadLogic = -970,
  StsFailed = -969,
  StsNotFound = -968,
  StsParseError = -967,
  StsIOError = -966,
  StsOpenCLInitError = -965,
  StsGpuCallError = -964,
  StsNoDoubleSupport = -963,
  StsOpenGLCallError = -962,
};

// The record of one failure, with the fields of OpenCV's. It is never thrown, and unlike OpenCV's
// it can be built without throwing when memory has run out.
struct VELMORA_API Exception {
  Exception(int error_code, const string& text, const string& function, const string& path,
            int line_number);

  string msg;  // all of the below in one line
  int code;
  string err;  // the failed condition, or a message
  string func;
  string file;
  int line;
};

using ErrorCallback = int (*)(int code, const char* func, const char* err, const char* file,
                              int line, void* userdata);

// Hands the failure to the handler, or else logs it under the tag "IVX"; records its code; returns.
VELMORA_API void error(const Exception& exc);

// Installs a handler (null: back to the log) while no library work runs. Returns the previous one,
// and stores its user data where prevUserdata points, if anywhere.
VELMORA_API ErrorCallback redirectError(ErrorCallback handler, void* userdata = nullptr,
                                        void** prevUserdata = nullptr);

// When on, a report stops the process with a memory fault, for a debugger. Returns the old setting.
VELMORA_API bool setBreakOnError(bool on);

// The code of the process's last report: both return it, and leave `code` or 0 in its place.
VELMORA_API int setErrorCode(int code);
VELMORA_API int getLastErrorCode();

// The text of a code. That of an unknown one lasts until the same thread asks for another.
VELMORA_API const char* getErrorStr(int code);

}  // namespace ivx
