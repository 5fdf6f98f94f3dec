#pragma once
// Reads a fuzz input from the front: numbers of fixed size, then texts that end at a NUL
// byte. An input that runs out reads as zeros and empty texts, so every input is usable.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace BrellinFuzz {

// Widths and precisions beyond this are not handed over: twice the 8 MiB stack that the
// stream's padding overflowed, while wider texts would only slow the run and then meet
// libFuzzer's 2 GB malloc limit.
constexpr int maxWidth = 1 << 24;

class Input
{
public:
    Input(const std::uint8_t *data, std::size_t size) : data(data), size(size) {}

    template <typename T> T take()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        const std::size_t count = std::min(sizeof(T), size - position);
        if (count > 0)
            std::memcpy(&value, data + position, count);
        position += count;
        return value;
    }

    // The bytes up to the next NUL byte, which is consumed, or up to the end.
    std::string text()
    {
        const auto *begin = data + position;
        const auto *end = std::find(begin, data + size, 0);
        position = std::min(size, static_cast<std::size_t>(end - data) + 1);
        return std::string(begin, end);
    }

    bool finished() const { return position >= size; }

private:
    const std::uint8_t *data;
    std::size_t size;
    std::size_t position = 0;
};

// A broken expectation is a find: it stops the run like a crash, with the input saved.
inline void expect(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "expectation failed: %s\n", what);
        std::abort();
    }
}

// A fresh folder name-XXXXXX of the process's own under TMPDIR (or /tmp), which run.sh
// and the seed replay point at folders they remove afterwards.
inline std::string temporaryFolder(const char *name)
{
    const char *base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/" + name + "-XXXXXX";
    expect(mkdtemp(folder.data()) != nullptr, "a temporary folder");
    return folder;
}

} // namespace BrellinFuzz
