#pragma once
// Scripts put in front of a stand-in of the simulated installation (or of any script a
// test runs): one that runs first and then hands over, and a gate that holds a stage of
// a run for exactly as long as the test needs.

#include <string>

namespace BrellinTest {

// Puts a shell script in front of a stand-in, given by its path: the script runs first,
// then hands over to the stand-in ("$0.real").
void wrapStandIn(const std::string &standIn, const std::string &script);

// Holds every run of a stand-in at its start until the test opens the gate, then runs
// `after`, if given, before the stand-in. A held run gives up waiting after a minute, and
// the gate opens when it goes, so no stand-in is left waiting.
class StandInGate
{
public:
    explicit StandInGate(std::string standIn, const std::string &after = {});
    ~StandInGate();
    StandInGate(const StandInGate &) = delete;
    StandInGate &operator=(const StandInGate &) = delete;

    void open();
    // A run of the stand-in has come to the gate.
    bool reached() const;

private:
    std::string path;
};

} // namespace BrellinTest
