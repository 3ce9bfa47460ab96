// What the files of the presentation subsystem share among themselves.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"
#include "pres/pres.h"

inline constexpr int PRES_COLOUR_COUNT = 290;

// The program-wide open count: up on every WM_CREATE, down on every WM_DESTROY.
void PresCountCreate();
int PresCountDestroy();  // the count left
void PresInitResetForTest();
void PresWndResetForTest();

// The page view's answer to the object engine's client messages.
OogsLong DrawWndClientProc(const OogsClientFrame* frame, uint16_t message, OogsLong w1, OogsLong w2, OogsLong value);

// The default presentation: the template directory plus "DEFAULT.PRE".
void PresDefaultPresentationPath(char* out, int size);

inline HWND PresChild(const PresInst* pres, int id) { return pres->children[id - PRES_CHILD_FIRST]; }
