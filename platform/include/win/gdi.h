#pragma once

#include "win/types.h"
#include "win/font.h"
#include "win/metafile.h"
