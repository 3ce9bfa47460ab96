// The layer's test interface (headless start, input, observation).
#pragma once

#include "win/test_core.h"
