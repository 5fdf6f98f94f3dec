#pragma once
// Directories and block I/O. No shell takes part in anything here.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace Brellin::File {

// Creates the missing directories of path one by one: the upper ones with 0777 less the
// umask (owner write and search kept), the last with exactly 0777. True when the path
// can then be read and written, whoever made it.
bool makeDirs(const std::string &path);
// Appends the names (not paths) of the entries that are not directories, in the order
// the system gives them; a non-empty extension (".log") keeps only exact matches.
// False, with names untouched, when the directory cannot be opened.
bool listDirectory(const std::string &directory, std::vector<std::string> &names,
                   const std::string &extension);
// One block of count bytes: 1 when all of it was transferred, 0 otherwise. A stream in
// error (by this call or an earlier one) throws FileRead or FileWrite; the error
// indicator stays set. A count of 0 returns 0 at once.
std::size_t readBlock(void *destination, std::size_t count, FILE *stream);
std::size_t writeBlock(const void *source, std::size_t count, FILE *stream);

} // namespace Brellin::File
