/*
 * Keeps a trace of caught exceptions in stacks shared by the whole process and turns it into a
 * text report, on a stream or appended to a log file. recordException fills the stacks under the
 * write lock; lastError and printErrorReport read them under the read lock. writeErrorLog makes
 * the folders, lets printErrorReport build the text in memory and then writes it out. When a
 * folder or the file cannot be made, it calls recordException itself, so the recording and reading
 * functions must not be called with the lock held.
 */
#include "Core/Exception/errorstacks.h"

#include "Core/Base/brrwmutexreadlocker.h"
#include "Core/Base/brrwmutexwritelocker.h"
#include "Core/Base/settings.h"
#include "Core/Exception/fileexception.h"
#include "Core/Exception/sourcefile_p.h"
#include "Core/File/dirrestorer.h"
#include "Platform/systemroot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace Brellin::Errors {

Thread::BrRWMutex errorStackLock;

void recordException(Exceptions::ExceptionI *exception, int key, const char *function,
                     const char *file, int line)
{
    Thread::BrRWMutexWriteLocker locker(&errorStackLock);
    // The names are set before the copy is taken, so the exception and its stacked entries both
    // carry them.
    exception->errorString.className = exception->name();
    exception->errorString.familyName = exception->familyName();
    ErrorString entry = exception->errorString;
    ErrorStack &stack = errorStacks[key];
    // The first recording under a key gives entry 0 for the raising site and entry 1 for the
    // recording site; the next one adds just entry 2.
    if (stack.empty())
        stack.emplace(0, entry);
    entry.function = function;
    entry.file = cutAtLastBackslash(file);
    entry.line = line;
    // The size serves as the next index, which needs indexes without gaps. If single entries were
    // erased, emplace could meet a taken key and drop the record.
    stack.emplace(static_cast<int>(stack.size()), entry);
    // A clone is kept because the caught exception ends with its handler. Later exceptions under
    // the key do not replace it until clearErrors runs.
    if (firstExceptions.count(key) == 0)
        firstExceptions[key].reset(exception->clone());
}

void clearErrors()
{
    Thread::BrRWMutexWriteLocker locker(&errorStackLock);
    errorStacks.clear();
    firstExceptions.clear();
}

// The lock covers the lookup, not the use of the result. Map nodes stay in place when others are
// added, so the reference holds until clearErrors.
const ErrorString &lastError()
{
    static const ErrorString none;
    Thread::BrRWMutexReadLocker locker(&errorStackLock);
    if (errorStacks.empty() || errorStacks.begin()->second.empty())
        return none;
    return errorStacks.begin()->second.rbegin()->second;
}

std::string errorLogPath(const std::string &subfolder, const std::string &fileName)
{
    std::string folder = defaultErrorDir();
    try {
        if (const char *setting = std::getenv("BRELLIN_ERROR_DIR")) {
            std::istringstream words(setting);
            std::string word;
            words >> word;
            folder = word;
        }
    } catch (...) {
        // The default folder stays.
    }
    return folder + "/" + subfolder + "/" + fileName + ".log";
}

namespace {

const char *errorText(int number)
{
    return number != 0 ? std::strerror(number) : "No errno";
}

// The folders are entered one by one, so a relative path must not be read again from
// inside the first of them.
std::string absolutePath(const std::string &path)
{
    if (path.empty() || path.front() == '/')
        return path;
    // With a null buffer getcwd allocates one itself, which must go back through free. If it
    // fails, the path stays relative.
    const std::unique_ptr<char, decltype(&std::free)> here(getcwd(nullptr, 0), &std::free);
    return here ? std::string(here.get()) + "/" + path : path;
}

// The exception is recorded under key 0 and not thrown. The error number comes in as an argument
// because calls made here could change errno.
template <class Failure> ErrorEnum recordFailure(const std::string &path, int number, int line)
{
    Failure failure("unknown()", "Core/Exception/src/brExceptionStack", line, "open", path,
                    errorText(number));
    recordException(&failure, 0, "unknown()", "Core/Exception/src/brExceptionStack", line + 1);
    return OperationFailed;
}

} // namespace

ErrorEnum writeErrorLog(const char *subfolder, const char *fileName, const std::string &title)
{
    const std::string path = absolutePath(errorLogPath(subfolder, fileName));
    DirRestorer restorer;
    // Starting at 1 skips the root, and the file name is never reached: "/a/b/x.log" visits "/a"
    // and "/a/b". A doubled slash names the same folder twice.
    for (auto slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // chdir serves as the test for an existing folder. When both calls fail, errno is the one
        // mkdir left.
        if (chdir(folder.c_str()) != 0 && mkdir(folder.c_str(), 0770) != 0)
            return recordFailure<Exceptions::File::DirectoryMake>(path, errno, 224);
    }
    FILE *log = std::fopen(path.c_str(), "a+");
    if (!log)
        return recordFailure<Exceptions::File::FileOpen>(path, errno, 238);
    std::ostringstream report;
    printErrorReport(report, false, title);
    report << "\n";
    const std::string text = report.str();
    // A full disk shows as a short write or, for a report held in the buffer, at the close.
    const bool written = std::fwrite(text.data(), 1, text.size(), log) == text.size();
    // Closing is a statement of its own so that a short write cannot skip it.
    const bool closed = std::fclose(log) == 0;
    return written && closed ? NoError : OperationFailed;
}

void printErrorReport(std::ostream &stream, bool markup, const std::string &title)
{
    // The flag is process-wide and keeps this value after the report is done.
    errorMarkup = markup;
    stream.width(2);
    stream.fill('0');
    stream.setf(std::ios::right);
    if (markup)
        stream << "#FC(R)";
    stream << std::string(28, '-') << std::endl;
    stream << "BRELLIN INTERNAL ERROR REPORT " << std::endl;
    if (!title.empty())
        stream << title << std::endl;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char date[64] = {};
    const char *dateText = localtime_r(&now, &local) ? asctime_r(&local, date) : nullptr;
    // asctime_r ends its text with a newline, so a blank line follows the date; the fallback keeps
    // the same layout.
    stream << (dateText ? dateText : "\n") << std::endl;
    if (markup)
        stream << "#FC(4)";

    // Held to the end of the function, so no entry can be added or cleared while the stacks are
    // walked.
    Thread::BrRWMutexReadLocker locker(&errorStackLock);
    for (const auto &[key, stack] : errorStacks) {
        if (errorStacks.size() > 1)
            stream << "Thread " << key << std::endl << std::string(40, '-') << std::endl;
        // The newest entry comes first with the highest number: three entries print as 3, 2, 1,
        // and index 0 is number 1.
        int number = static_cast<int>(stack.size());
        for (auto entry = stack.rbegin(); entry != stack.rend(); ++entry, --number)
            stream << number << ". " << entry->second;
        stream << std::endl;
    }
    stream << std::endl << "Email to " << supportAddress() << std::endl;
}

std::string defaultErrorDir()
{
    return Platform::systemPath("/Library/Application Support/TheBrellin/log/");
}

std::string supportAddress()
{
    return Settings::supportAddress;
}

} // namespace Brellin::Errors
