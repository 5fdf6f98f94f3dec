/*
 * Files message texts by how many markers they hold, and whole templates by error code. The
 * exception constructors read the registry each time one is built, so looking up a code with no
 * entry has to yield a usable template without texts instead of failing.
 */
#include "Core/Exception/errortemplate.h"

#include "Core/Exception/exexception.h"

#include <cctype>
#include <cstring>

namespace Brellin::Errors {

namespace {

int countMarkers(const char *text)
{
    const std::size_t length = std::strlen(text);
    int count = 0;
    // Writing the bound as i + 1 keeps an empty text from wrapping the unsigned length. Repeats
    // count separately, so "@1 of @1" gives 2.
    for (std::size_t i = 0; i + 1 < length; ++i) {
        if (text[i] == '@' && std::isdigit(static_cast<unsigned char>(text[i + 1])))
            ++count;
    }
    return count;
}

} // namespace

void Template::addFormat(const char *text)
{
    const int count = countMarkers(text);
    // Both checks come before the store, so a throw leaves formats as it was.
    if (count > 6)
        throw Exceptions::ExException::TooManyTemplateVars(
            "unknown()", "Core/Exception/src/brException", 39, count);
    if (formats.count(count) != 0)
        throw Exceptions::ExException::DuplicateTemplateFormat(
            "unknown()", "Core/Exception/src/brException", 44);
    formats[count] = text;
}

const char *Template::getFormatString(int count) const
{
    const auto found = formats.find(count);
    return found == formats.end() ? nullptr : found->second;
}

bool isInitialised()
{
    return !templateRegistry.empty();
}

bool isRegistered(ErrorEnum code)
{
    return templateRegistry.count(code) != 0;
}

Template getRegisteredTemplate(ErrorEnum code)
{
    const auto found = templateRegistry.find(code);
    return found == templateRegistry.end() ? Template(code) : found->second;
}

void registerTemplate(const Template &errorTemplate)
{
    if (isRegistered(errorTemplate.id))
        throw Exceptions::ExException::DuplicateTemplate(
            "unknown()", "Core/Exception/src/brExceptionTemplate", 34);
    templateRegistry.emplace(errorTemplate.id, errorTemplate);
}

} // namespace Brellin::Errors
