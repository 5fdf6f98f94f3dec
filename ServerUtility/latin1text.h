#pragma once
// Byte strings (host names, paths, texts built at run time) become widget text byte for
// byte as Latin-1; tr() would read them as UTF-8 and lose every byte that is not.

#include <QString>

#include <string>

inline QString latin1Text(const std::string &bytes)
{
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
