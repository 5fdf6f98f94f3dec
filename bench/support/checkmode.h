#pragma once
// The check-only run that ctest makes of every benchmark: "--check" asks for a small
// input and a few rounds, each result checked as in a full run, and no goal judged, so
// that a benchmark whose chain is broken fails the test command within seconds.

#include <cstring>

namespace BrellinBench {

constexpr const char checkFlag[] = "--check";

// Whether argv holds the flag; takes it out, so that Google Benchmark never sees it.
inline bool takeCheckFlag(int &argc, char **argv)
{
    bool found = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], checkFlag) == 0)
            found = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return found;
}

} // namespace BrellinBench
