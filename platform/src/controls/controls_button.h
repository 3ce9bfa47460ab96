// What the dialog manager asks of the BUTTON class beyond its messages.
#pragma once

#include "win/user.h"

namespace plat::controls {

// Clicks a button as a finished mouse click would, without moving the focus:
// automatic check boxes and radio buttons change their check (a radio button
// unchecks the others of its group), then the parent gets BN_CLICKED.
// False when hwnd is not an enabled button of ours.
bool ClickButton(HWND btn);

}  // namespace plat::controls
