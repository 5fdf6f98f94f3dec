#pragma once

namespace Brellin::Errors {

// Registers the library's own template for every code 0 to 23, then checks that each
// has a text without variables. Does nothing once any template is registered. A failed
// registration is recorded on error stack 0 and thrown on; the codes before it stay.
void registerErrorTemplates();

} // namespace Brellin::Errors
