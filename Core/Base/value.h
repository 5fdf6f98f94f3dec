#pragma once
// One datum of an error message: a number, flag, character, text or short vector.
// Every field is present at once; kind says which one holds the datum.

#include <ostream>
#include <string>

namespace Brellin {

class Value
{
public:
    enum Kind {
        Undefined = 0,
        Bool = 1,
        Float = 3,
        Int = 4,
        Char = 7,
        Text = 8,
        String = 9,
        Vector2 = 16,
        Vector3 = 17,
        Vector4 = 18,
    };

    Value() = default;
    Value(int value);
    // Keeps the pointer, never the characters: the text must outlive every copy.
    Value(const char *text);
    Value(std::string text);
    // The kinds that only a caller's own code builds are never made implicitly.
    explicit Value(bool value);
    explicit Value(float value);
    explicit Value(char value);
    Value(double x, double y);
    Value(double x, double y, double z);
    Value(double x, double y, double z, double w);

    int kind = Undefined;
    float floatValue = 0.0f;
    double doubleValue = 0.0;
    int intValue = 0;
    bool boolValue = false;
    const char *textValue = nullptr;
    char charValue = '\0';
    double vector2[2] = {};
    double vector3[3] = {};
    double vector4[4] = {};
    std::string stringValue;
};

// Writes the datum as its kind prints; every kind without a datum prints "unknown".
// No flag, width or fill of the stream is changed.
std::ostream &operator<<(std::ostream &stream, const Value &value);

} // namespace Brellin
