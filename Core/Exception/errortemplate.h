#pragma once
// The message texts of one error code, one per number of variables ("@1" to "@6"), and
// the process-wide registry of them. Texts are never copied: they must outlive every
// template that holds them (string constants do).

#include "Core/Exception/errorenum.h"

#include <map>

namespace Brellin::Errors {

class Template
{
public:
    explicit Template(ErrorEnum id = UnknownError) : id(id) {}

    // Stores text under the number of its markers (an at sign and a digit, each one
    // counted). Throws TooManyTemplateVars above 6 markers, DuplicateTemplateFormat when
    // that number is taken; the template is then unchanged.
    void addFormat(const char *text);
    // The text for count variables, or null.
    const char *getFormatString(int count) const;

    ErrorEnum id;
    std::map<int, const char *> formats;
};

// Keyed by code; it only grows. Registration must be over before other threads read it.
extern std::map<int, Template> templateRegistry;

bool isInitialised();
bool isRegistered(ErrorEnum code);
// A copy of the registered template, or a template of code without texts.
Template getRegisteredTemplate(ErrorEnum code);
// Throws DuplicateTemplate when the code is registered already; the first one stays.
void registerTemplate(const Template &errorTemplate);

} // namespace Brellin::Errors
