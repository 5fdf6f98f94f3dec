// Trenvask's decoding of its arguments: each backslash-blank pair becomes a blank and
// nothing else changes. Input: arguments, each ending at a NUL byte, as in an argv.

#include "Trenvask/unescape.h"
#include "fuzz/fuzzinput.h"

#include <cstdint>
#include <memory>
#include <string>

using BrellinFuzz::expect;

namespace {

std::string decoded(const std::string &argument)
{
    std::string text;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] == '\\' && i + 1 < argument.size() && argument[i + 1] == ' ')
            ++i;
        text += argument[i];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    BrellinFuzz::Input input(data, size);
    while (!input.finished()) {
        const std::string argument = input.text();
        // Exactly the argument and its terminator, so any step past them is caught.
        const auto buffer = std::make_unique<char[]>(argument.size() + 1);
        argument.copy(buffer.get(), argument.size());
        buffer[argument.size()] = '\0';
        unescapeBlanks(buffer.get());
        expect(buffer.get() == decoded(argument), "each backslash-blank pair is a blank");
    }
    return 0;
}
