#pragma once
// The text of an XML element, as the property list holds it.

#include <string>

namespace Brellin::Licensing::Detail {

// XML's five named entities and its numeric character references (as UTF-8), decoded in
// one pass; a malformed or unknown reference, or one naming no XML character, stays as
// written.
std::string decodeXmlReferences(const std::string &text);

} // namespace Brellin::Licensing::Detail
