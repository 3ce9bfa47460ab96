// The layer's test interface (headless start, input, observation).
#pragma once

#include "win/test_core.h"
#include "win/test_kernel.h"
#include "win/test_files.h"
#include "win/test_user.h"
#include "win/test_gdi.h"
#include "win/test_dialog.h"
