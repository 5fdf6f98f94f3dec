#pragma once
// A file specification naming one file or a numbered sequence: its base name may hold
// one '#' (plain decimal unless a width is set), a run of at signs (zero-filled to the
// run's length) or "%d" with an optional width ("%04d"). Any malformed marker leaves
// the specification plain.

#include <string>

namespace Brellin::File {

class EnumeratedSpec
{
public:
    enum SpecType : int { Plain = 0, Hash = 1, AtSigns = 2, Printf = 3 };

    EnumeratedSpec() = default;
    // Stores the specification without parsing it.
    explicit EnumeratedSpec(const std::string &specification);
    // Parses; a width other than -1 then replaces the parsed one.
    EnumeratedSpec(const std::string &specification, int width);
    // Parses; a Hash specification takes the model's width.
    EnumeratedSpec(const std::string &specification, const EnumeratedSpec &model);

    void parse(const std::string &specification);
    // A plain specification gives its own text for every frame.
    std::string fileName(int frame) const;
    // Tests first, first + step, ... up to and including the first frame at or beyond
    // last; a step of 0 tests first alone.
    bool allFramesExist(int first, int last, int step) const;
    // The specification as a printf pattern with one "%d" conversion.
    std::string printfPattern() const;
    // The smallest and largest numbers that the names in the pattern's directory give
    // for the pattern's base name; only the text up to the number has to match, and a
    // number beyond the range of int is no frame. False, with first and last untouched,
    // when the directory cannot be opened; false too when nothing matched.
    static bool frameRange(const std::string &pattern, int &first, int &last);

    std::string spec;
    // With a marker: directory ending in "/" and the base name's text before the marker.
    std::string prefix;
    std::string suffix;
    // Minimum digits, zero-filled; 0 or less for plain decimal.
    int width = -1;
    SpecType type = Plain;
};

} // namespace Brellin::File
