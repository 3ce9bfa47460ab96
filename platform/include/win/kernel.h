// Kernel services of the layer: memory, atoms, strings, modules, programs, profiles, files.
#pragma once

#include "win/types.h"
#include "win/memory.h"
#include "win/atoms.h"
#include "win/strings.h"
#include "win/module.h"
#include "win/misc.h"
#include "win/profile.h"
#include "win/dosfile.h"
#include "win/codepage.h"
