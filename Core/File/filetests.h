#pragma once
// Questions about a path, answered from stat, access and chmod. Every failure of the
// underlying call is simply false; nothing throws. An empty path names nothing.

#include <string>

namespace Brellin::File {

bool fileExists(const std::string &path);
bool isDirectory(const std::string &path);
// The access tests use the real user and group, and follow symbolic links.
bool canRead(const std::string &path);
bool canWrite(const std::string &path);
bool canReadWrite(const std::string &path);
// Sets exactly mode 0666; execute and special bits are cleared.
bool makeReadWritable(const std::string &path);

} // namespace Brellin::File
