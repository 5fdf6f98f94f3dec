#include "Core/Licensing/diagnostics.h"

#include "Core/Base/stringtools.h"
#include "Core/File/filetests.h"
#include "Core/File/regularfile.h"
#include "Core/Licensing/adminrights.h"
#include "Core/Licensing/servercontrol.h"
#include "Core/Licensing/serverpaths.h"
#include "Core/Licensing/serverpaths_p.h"
#include "Platform/systemversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <vector>

namespace Brellin::Licensing {

namespace {

// Dumped files are read in blocks of this size and written a block at a time, so a log
// of any size costs the same memory.
constexpr size_t dumpBlockSize = 256 * 1024;

const char *yesNo(bool value)
{
    return value ? "YES" : "NO";
}

std::string banner(int before, const char *title, int after)
{
    // banner(3, " Log ", 2) gives "=== Log ==" and a line feed. The section banners, except the
    // closing one, come to 65 characters like rule65: 25 + 11 + 29 for " FLEX Info ".
    return std::string(before, '=') + title + std::string(after, '=') + "\n";
}

std::string systemVersion()
{
    SInt32 major = -1;
    SInt32 minor = -1;
    if (Gestalt(gestaltSystemVersionMajor, &major) != noErr)
        major = -1;
    if (Gestalt(gestaltSystemVersionMinor, &minor) != noErr)
        minor = -1;
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d", static_cast<int>(major), static_cast<int>(minor));
    return text;
}

std::string processorType()
{
    std::string type;
    // Mode e keeps the pipe's descriptor out of programs started meanwhile. Each fgets call takes
    // at most 1023 characters, so longer output is joined piece by piece.
    if (FILE *pipe = popen("uname -p", "re")) {
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, pipe))
            type += buffer;
        pclose(pipe);
    }
    if (type.empty())
        type = "Failed to get processor type";
    return trimRight(type);
}

// The local time in asctime's form, with its own line feed.
std::string currentDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[64];
    if (!localtime_r(&now, &local) || !asctime_r(&local, text))
        return "\n";
    return text;
}

// Copies every line of file as "==> " and the line; a last line without a line feed
// gets one. Lines may be longer than a block: they are never held whole.
void dumpLines(std::ostream &stream, File::RegularFile &file)
{
    std::vector<char> block(dumpBlockSize);
    std::string output;
    output.reserve(dumpBlockSize + dumpBlockSize / 4);
    bool atLineStart = true;
    while (stream) {
        const size_t count = file.read(block.data(), block.size());
        if (count == 0)
            break;
        const char *from = block.data();
        const char *const end = from + count;
        while (from < end) {
            if (atLineStart)
                output.append("==> ", 4);
            const auto *lineFeed = static_cast<const char *>(std::memchr(from, '\n', end - from));
            const char *const next = lineFeed ? lineFeed + 1 : end;
            output.append(from, next - from);
            atLineStart = lineFeed != nullptr;
            from = next;
        }
        stream.write(output.data(), static_cast<std::streamsize>(output.size()));
        output.clear();
    }
    if (!atLineStart)
        stream.put('\n');
}

// Which links a dump goes through. The report is read as root and meant to be sent away,
// while the installation's log folder may be writable by others.
enum class Links {
    Follow,    // a path the user named
    FollowOwn, // as Refuse, or one hop through a symbolic link of root's or of this user's
    Refuse,    // neither a symbolic link nor a second hard link
};

// A symbolic link as it was judged. Replacing or renaming it, even to put it back, gives
// another inode or change time.
struct LinkState
{
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    timespec changed = {};
    std::string text;
};

// Empty when path is no symbolic link (or no longer one by the time its text is read).
std::optional<LinkState> linkState(const std::string &path)
{
    struct stat info = {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    std::vector<char> text(static_cast<size_t>(info.st_size) + 2);
    const ssize_t length = readlink(path.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<size_t>(length) >= text.size())
        return std::nullopt;
    return LinkState{info.st_dev, info.st_ino, info.st_uid, info.st_ctim,
                     std::string(text.data(), static_cast<size_t>(length))};
}

// Whether path still holds the judged link, and descriptor is the file that it names.
bool stillNamedBy(const std::string &path, const LinkState &judged, int descriptor)
{
    const std::optional<LinkState> now = linkState(path);
    if (!now || now->device != judged.device || now->inode != judged.inode ||
        now->owner != judged.owner || now->changed.tv_sec != judged.changed.tv_sec ||
        now->changed.tv_nsec != judged.changed.tv_nsec || now->text != judged.text)
        return false;
    struct stat opened = {};
    struct stat named = {};
    return fstat(descriptor, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// What the link's text names, read as the system reads it: from the link's folder.
std::string linkTarget(const std::string &path, const std::string &text)
{
    return text.front() == '/' ? text : dirName(path) + "/" + text;
}

// Opens path the way links allows; file stays empty or closed when it may not be read.
void openDumped(std::optional<File::RegularFile> &file, const std::string &path, Links links)
{
    if (links == Links::Follow) {
        file.emplace(path, O_RDONLY);
        return;
    }
    const std::optional<LinkState> link =
        links == Links::FollowOwn ? linkState(path) : std::nullopt;
    if (!link) {
        file.emplace(path, O_RDONLY | O_NOFOLLOW);
    } else if (link->owner == 0 || link->owner == geteuid()) {
        // One hop: a link at the target is refused. What was opened must be what the
        // judged link still names.
        file.emplace(linkTarget(path, link->text), O_RDONLY | O_NOFOLLOW);
        if (file->isOpen() && !stillNamedBy(path, *link, file->descriptor()))
            file.reset();
    }
    if (file && file->linkCount() > 1)
        file.reset();
}

void dumpFile(std::ostream &stream, const std::string &path, std::string heading, Links links)
{
    if (!appendFilePermissions(stream, path, std::move(heading)))
        return;
    std::optional<File::RegularFile> file;
    openDumped(file, path, links);
    if (!file || !file->isOpen()) {
        stream << "ERROR : Unable to open " << path << "\n\n";
        return;
    }
    stream << "BEGIN FILE CONTENTS ==>\n";
    dumpLines(stream, *file);
    stream << "END FILE CONTENTS ==>\n\n";
}

} // namespace

bool appendFilePermissions(std::ostream &stream, std::string path, std::string heading)
{
    std::string text = std::move(heading);
    if (!File::fileExists(path)) {
        text += "No such file : " + path + "\n\n";
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        return false;
    }
    struct stat info
    {
    };
    stat(path.c_str(), &info);
    const mode_t mode = info.st_mode;
    // Mode 0640 reads as owner YES and YES, group YES and NO, other NO and NO.
    text += std::string("File Permissions Owner : Read[") + yesNo(mode & 0400) + "] Write[" +
            yesNo(mode & 0200) + "]\n";
    text += std::string("File Permissions Group : Read[") + yesNo(mode & 0040) + "] Write[" +
            yesNo(mode & 0020) + "]\n";
    text += std::string("File Permissions Other : Read[") + yesNo(mode & 0004) + "] Write[" +
            yesNo(mode & 0002) + "]\n";
    // Asked separately, because the mode bits alone do not tell which class the current user falls
    // into.
    text += "Current user [" + userName() + "] permissions  : Read[" + yesNo(File::canRead(path)) +
            "] Write[" + yesNo(File::canWrite(path)) + "]\n\n";
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    return true;
}

void appendFileContents(std::ostream &stream, std::string path, std::string heading)
{
    dumpFile(stream, path, std::move(heading), Links::Follow);
}

ResultCode writeDiagnostics(const std::string &path)
{
    std::ofstream report(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!report.is_open())
        return ResultDestinationWriteFailed;
    // Writes are buffered: a failure may show only at the next test or at the close.
    const auto writeAndTest = [&report](const std::string &text) {
        report.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (report)
            return true;
        report.close();
        return false;
    };

    const std::string rule65(65, '=');
    std::string header = rule65 + "\n";
    header += "========= Brellin License Diagnostics  (Version " + toString(5) + "." + toString(0) +
              "v3) =========\n";
    header += rule65 + "\n\n";
    header += "File Name : " + path + "\n";
    header += "Created by : " + userName() + "\n";
    header += "Date : " + currentDate() + "\n";
    header += "Operating system : Mac OSX [" + systemVersion() + "] [" + processorType() + "]\n";
    header += std::string("User has admin privileges : ") + yesNo(hasAdminRights(false)) + "\n";
    if (!writeAndTest(header))
        return ResultDestinationWriteFailed;

    const bool installed = isServerInstalled() == ResultOk;
    std::string server = "\n" + banner(25, " FLEX Info ", 29) + "\n";
    server += "Host Name : " + hostName() + "\n";
    server += std::string("Is Server Installed : ") + yesNo(installed) + "\n";
    if (installed) {
        bool running = false;
        const ResultCode status = serverStatus(running);
        server += "Is Server Running : ";
        server += running ? "YES" : status == ResultOk ? "NO" : "UNKNOWN";
        server += "\n";
        if (status != ResultOk)
            server += std::string("Server Running Test Error : ") + errorText(status) + "\n";
        std::string directory;
        const ResultCode located = serverInstallDir(directory);
        if (located == ResultOk)
            server += "Server Installation Location : " + directory + "\n";
        else
            server += std::string("Server Installation Location Check Error : ") +
                      errorText(located) + "\n";
    }
    server += "\n";
    if (!writeAndTest(server))
        return ResultDestinationWriteFailed;

    std::string environment = banner(10, " Environment Variable Settings ", 24) + "\n";
    for (const char *name : {"BRELLIN_LICENSE_FILE", "BRELLIN_SERVER_LOG"}) {
        const char *value = std::getenv(name);
        environment += std::string(name) + " : " + (value ? value : "Not Set") + "\n";
    }
    environment += "\n";
    if (!writeAndTest(environment))
        return ResultDestinationWriteFailed;

    if (installed) {
        const std::string serverLog = serverLogPath();
        std::string heading = banner(23, " Server Log ", 30) + "\n";
        if (!serverLog.empty()) {
            const Links links =
                serverLog == Detail::defaultServerLogPath() ? Links::FollowOwn : Links::Follow;
            dumpFile(report, serverLog, heading + "Server Log Location : " + serverLog + "\n",
                     links);
        } else if (!writeAndTest(heading + "Server Log Location location unkown!\n")) {
            return ResultDestinationWriteFailed;
        }
        const std::string statusLog = statusLogPath();
        if (File::fileExists(statusLog)) {
            dumpFile(report, statusLog,
                     banner(21, " LmUtil Output ", 29) + "\n" +
                         "Server Log Location : " + statusLog + "\n",
                     Links::Refuse);
        }
    }

    const std::string rule69(69, '=');
    if (!writeAndTest(rule69 + "\n" + banner(16, " End Brellin License Diagnostics ", 20) + rule69 +
                      "\n"))
        return ResultDestinationWriteFailed;
    report.close();
    return report.fail() ? ResultDestinationWriteFailed : ResultOk;
}

} // namespace Brellin::Licensing
