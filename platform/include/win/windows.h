// The whole public interface of the platform layer.
#pragma once

#include "win/types.h"
#include "win/kernel.h"
#include "win/messages.h"
#include "win/user.h"
#include "win/gdi.h"
#include "win/resource.h"
#include "win/controls.h"
#include "win/dialog.h"
#include "win/menu.h"
#include "win/frame.h"
#include "win/mdi.h"
#include "win/clipboard.h"
#include "win/cursor.h"
#include "win/keyboard.h"
#include "win/winhelp.h"
