#pragma once
// Values fixed when the system is built. Each lives here and nowhere else.

namespace Brellin::Settings {

// The licence server's launchd job label.
inline constexpr char serverJobLabel[] = "com.brellin.lmgrd";
// The maker's support contact.
inline constexpr char supportAddress[] = "support@brellin.example";
// The maker's web site as shown in prose, and its licensing page.
inline constexpr char webSiteAddress[] = "www.brellin.example";
inline constexpr char licensingPageAddress[] = "https://www.brellin.example/licensing";

} // namespace Brellin::Settings
