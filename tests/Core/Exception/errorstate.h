#pragma once
// The registry and the error stacks are process-wide; every test here starts and ends
// with both empty and markup off.

#include "Core/Exception/errorstacks.h"
#include "Core/Exception/errortemplate.h"

#include <gtest/gtest.h>

class CleanErrorState : public testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        Brellin::Errors::templateRegistry.clear();
        Brellin::Errors::clearErrors();
        Brellin::Errors::errorMarkup = false;
    }
};
