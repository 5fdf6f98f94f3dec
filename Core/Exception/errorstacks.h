#pragma once
// A trace of the exceptions the library's handlers catch, one stack per thread key, and
// the internal error report written from it.

#include "Core/Base/brrwmutex.h"
#include "Core/Exception/errorenum.h"
#include "Core/Exception/errorstring.h"
#include "Core/Exception/exceptioni.h"

#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace Brellin::Errors {

// Entries by index, 0 first, in the order of recording.
using ErrorStack = std::map<int, ErrorString>;

// Guarded by errorStackLock.
extern std::map<int, ErrorStack> errorStacks;
// A copy of the first exception recorded under each key.
extern std::map<int, std::unique_ptr<Exceptions::ExceptionI>> firstExceptions;
extern Thread::BrRWMutex errorStackLock;

// Names the exception's record with its class and family, then stacks a copy as the
// recording site saw it; the first recording of a key also stacks the raising site.
void recordException(Exceptions::ExceptionI *exception, int key, const char *function,
                     const char *file, int line);
void clearErrors();
// The latest record of the stack with the lowest key; a default record when none is.
const ErrorString &lastError();

// The error folder (the first word of BRELLIN_ERROR_DIR, else defaultErrorDir()), the
// subfolder, and the file name with ".log".
std::string errorLogPath(const std::string &subfolder, const std::string &fileName);
// Appends a report to the log file, making its folders (mode 0770 less the umask).
// Returns OperationFailed, after recording why, when a folder or the file cannot be made,
// and without recording anything when the report is not written whole or the close fails.
// Changes the process's working directory while it runs.
ErrorEnum writeErrorLog(const char *subfolder, const char *fileName, const std::string &title);
// Leaves the stream's fill at '0' and right adjustment set.
void printErrorReport(std::ostream &stream, bool markup, const std::string &title);

std::string defaultErrorDir();
std::string supportAddress();

} // namespace Brellin::Errors
