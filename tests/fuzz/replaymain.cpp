// Replays kept fuzz inputs through a target's LLVMFuzzerTestOneInput without libFuzzer,
// so that the seeds guard every build, not only the fuzz stage:
//   replay_NAME FILE_OR_FOLDER...
// A folder stands for its files, in name order. A broken expectation or a sanitizer's
// find ends the process as it ends a fuzz run; a missing path or no input at all fails.
// TMPDIR points at a folder of the replay's own, removed at the end, since targets lay
// out their files under it.

#include "tests/support/testenvironment.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

// Absolute paths: a target's initialisation may change the working directory.
bool collectInputs(const char *argument, std::vector<fs::path> &inputs)
{
    std::error_code error;
    const fs::path path = fs::absolute(argument, error);
    if (fs::is_regular_file(path, error)) {
        inputs.push_back(path);
        return true;
    }
    if (!fs::is_directory(path, error)) {
        std::fprintf(stderr, "replay: %s: no such file or folder\n", argument);
        return false;
    }
    std::vector<fs::path> files;
    for (const fs::directory_entry &entry : fs::directory_iterator(path, error)) {
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
    return !error;
}

// The input in a buffer of exactly its size, as libFuzzer hands it over, so that a read
// past its end is caught.
void replay(const fs::path &path)
{
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (!collectInputs(argv[i], inputs))
            return 1;
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "replay: no inputs (usage: %s FILE_OR_FOLDER...)\n", argv[0]);
        return 1;
    }

    const BrellinTest::TempDir tmp;
    const BrellinTest::ScopedEnv tmpdir("TMPDIR", tmp.path());
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    for (const fs::path &input : inputs)
        replay(input);
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
