#pragma once
// Starts the diagnostics run of a built window; the program's launcher and the tests use it.

class LicenseUtilityWindow;

// The run up to the start of its tasks (generateDiagnosticLog, reached by name): false
// when the user gave up. The status clock is stopped, the server controls are held busy,
// and Return, Escape and closing the window are held off (TaskHold) from here
// until the report task has ended, or until the run is given up.
bool startDiagnosticsRun(LicenseUtilityWindow &window);
