/*
 * Puts a shell wrapper in an executable's place and keeps the original beside it as .real. The
 * gate builds on this with marker files: the wrapper creates .reached, then polls until open() or
 * the destructor writes .open.
 */
#include "tests/support/standingate.h"

#include "Core/File/filetests.h"
#include "tests/support/testenvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

namespace BrellinTest {

void wrapStandIn(const std::string &standIn, const std::string &script)
{
    if (std::rename(standIn.c_str(), (standIn + ".real").c_str()) != 0)
        ADD_FAILURE() << "no stand-in " << standIn;
    // exec keeps the process id and exit status, and "$@" keeps arguments with blanks whole.
    const std::string wrapper = "#!/bin/sh\n" + script + "\nexec \"$0.real\" \"$@\"\n";
    writeFile(standIn, wrapper, 0755);
}

StandInGate::StandInGate(std::string standIn, const std::string &after) : path(std::move(standIn))
{
    // 3000 turns of 0.02 s give the minute.
    wrapStandIn(path, ": >\"$0.reached\"\n"
                      "i=0\n"
                      "while [ ! -e \"$0.open\" ] && [ $i -lt 3000 ]; do\n"
                      "    sleep 0.02\n"
                      "    i=$((i + 1))\n"
                      "done\n" +
                          after);
}

StandInGate::~StandInGate()
{
    open();
}

void StandInGate::open()
{
    writeFile(path + ".open", "");
}

bool StandInGate::reached() const
{
    return Brellin::File::fileExists(path + ".reached");
}

} // namespace BrellinTest
