#pragma once
// Small text, number and path utilities. Bytes only: nothing here knows about
// multi-byte encodings. No state; safe from any thread.

#include <ostream>
#include <string>
#include <vector>

namespace Brellin {

// Zero-terminated strings
int stringLength(const char *text);
int compareStrings(const char *a, const char *b);
int compareStrings(const unsigned char *a, const unsigned char *b);
int compareStringsNoCase(const char *a, const char *b);
int compareStringsNoCase(const unsigned char *a, const unsigned char *b);
// Each argument is a length byte followed by that many bytes.
int compareLengthPrefixed(const unsigned char *a, const unsigned char *b);
char *copyString(char *destination, const char *source);
unsigned char *copyString(unsigned char *destination, const unsigned char *source);
// The areas must not overlap; a count of 0 or less copies nothing.
char *copyBytes(char *destination, const char *source, int count);
// The caller releases the result with delete[].
char *duplicateString(const char *text);

// Text. trim* remove blank, tab, form feed, vertical tab, line feed and carriage return.
std::string trim(const std::string &text);
std::string trimLeft(const std::string &text);
std::string trimRight(const std::string &text);
std::vector<std::string> splitString(const std::string &delimiters, const std::string &text);
std::string firstNonSpaceChar(const std::string &text);
std::string lastNonSpaceChar(const std::string &text);
std::string removeWhitespace(const std::string &text);
std::string toLower(const std::string &text);
std::string toUpper(const std::string &text);
// "true", "yes", "vero", "vrai" (any case, anything may follow), else a non-zero number.
bool parseBool(const char *text);

// Numbers and streams
std::string toString(int value);
std::string toString(int value, int width, char fill);
std::string toString(float value, int precision);
std::string toString(double value, int precision);
std::string toString(float value, int precision, bool scientific);
std::ostream &setFillWidth(std::ostream &stream, int width, char fill);
std::ostream &showScientific(std::ostream &stream);
std::ostream &showFixed(std::ostream &stream);
std::ostream &setStreamPrecision(std::ostream &stream, int precision);

// Paths
std::string fileExtension(const std::string &path, char separator);
std::string baseName(const std::string &path);
std::string dirName(const std::string &path);
std::string removeExtension(const std::string &path);
std::string cutAtLast(const std::string &text, const std::string &pattern);

} // namespace Brellin
