/*
 * Each constructor here sets kind together with the one field that holds its datum, and the output
 * operator switches on kind to find that field again. The two must agree: a new kind needs both a
 * constructor and a case, or it prints "unknown".
 */
#include "Core/Base/value.h"

#include <utility>

namespace Brellin {

Value::Value(int value) : kind(Int), intValue(value) {}

Value::Value(const char *text) : kind(Text), textValue(text) {}

Value::Value(std::string text) : kind(String), stringValue(std::move(text)) {}

Value::Value(bool value) : kind(Bool), boolValue(value) {}

Value::Value(float value) : kind(Float), floatValue(value) {}

Value::Value(char value) : kind(Char), charValue(value) {}

Value::Value(double x, double y) : kind(Vector2), vector2{x, y} {}

Value::Value(double x, double y, double z) : kind(Vector3), vector3{x, y, z} {}

Value::Value(double x, double y, double z, double w) : kind(Vector4), vector4{x, y, z, w} {}

namespace {

// Taking the array by reference keeps its length in the type, so one loop serves two, three and
// four numbers.
template <std::size_t N> void writeVector(std::ostream &stream, const double (&numbers)[N])
{
    stream << '[';
    for (double number : numbers)
        stream << number;
    stream << ']';
}

} // namespace

std::ostream &operator<<(std::ostream &stream, const Value &value)
{
    switch (value.kind) {
    case Value::Bool:
        return stream << value.boolValue;
    case Value::Float:
        return stream << value.floatValue;
    case Value::Int:
        return stream << value.intValue;
    case Value::Char:
        return stream << value.charValue;
    case Value::Text:
        return stream << '\'' << value.textValue << '\'';
    case Value::String:
        return stream << '\'' << value.stringValue << '\'';
    case Value::Vector2:
        writeVector(stream, value.vector2);
        return stream;
    case Value::Vector3:
        writeVector(stream, value.vector3);
        return stream;
    case Value::Vector4:
        writeVector(stream, value.vector4);
        return stream;
    // Reached by Undefined, and by numbers outside the enumeration, which kind can hold because it
    // is a plain int.
    default:
        return stream << "unknown";
    }
}

} // namespace Brellin
