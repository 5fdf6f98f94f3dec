// Enumerated specifications are outside text: parse never fails, and fileName gives the
// prefix, the frame zero-filled to the width and the suffix, or a plain spec itself.
// Input: the specification; after a line feed, a model whose width a '#' spec takes.

#include "Core/File/enumeratedspec.h"
#include "fuzz/fuzzinput.h"

#include <climits>
#include <cstdint>
#include <string>

using Brellin::File::EnumeratedSpec;
using BrellinFuzz::expect;

namespace {

std::string padded(int frame, int width)
{
    std::string digits = std::to_string(frame);
    if (width > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

void check(const EnumeratedSpec &spec, const std::string &text)
{
    expect(spec.spec == text, "the specification is kept as given");
    const std::string pattern = spec.printfPattern();
    if (spec.type == EnumeratedSpec::Plain || spec.type == EnumeratedSpec::Printf)
        expect(pattern == text, "a plain or printf spec is its own pattern");
    if (spec.type == EnumeratedSpec::Plain) {
        expect(spec.prefix == text && spec.suffix.empty(), "a plain spec is all prefix");
        expect(spec.fileName(7) == text, "a plain spec names itself");
        return;
    }
    if (spec.width > BrellinFuzz::maxWidth)
        return;
    // A wide field costs its width in every name: one frame is enough there.
    const bool wide = spec.width > (1 << 16);
    for (int frame : {-5, 0, 7, INT_MIN, INT_MAX}) {
        if (wide && frame != -5)
            continue;
        expect(spec.fileName(frame) == spec.prefix + padded(frame, spec.width) + spec.suffix,
               "prefix, zero-filled frame, suffix");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const auto lineEnd = input.find('\n');
    const std::string text = input.substr(0, lineEnd);
    const EnumeratedSpec model(lineEnd == std::string::npos ? "" : input.substr(lineEnd + 1), -1);

    check(EnumeratedSpec(text, -1), text);
    check(EnumeratedSpec(text, model), text);
    check(EnumeratedSpec(text, model.width), text);
    return 0;
}
