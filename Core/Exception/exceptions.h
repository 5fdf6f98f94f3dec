#pragma once
// The whole exception tree.

#include "Core/Exception/exception.h"
#include "Core/Exception/exexception.h"
#include "Core/Exception/fileexception.h"
