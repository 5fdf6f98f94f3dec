#pragma once
// The licence-server administration layer.

#include "Core/Licensing/adminrights.h"
#include "Core/Licensing/diagnostics.h"
#include "Core/Licensing/resultcodes.h"
#include "Core/Licensing/servercontrol.h"
#include "Core/Licensing/serverpaths.h"
#include "Core/Licensing/statuslog.h"
