// The text ruler's class arrives with the editing subsystem; start-up goes on.
#include "edit/ruler.h"

#include "app/subsys.h"

void TRJoinApp(AppSubsystemHooks* hooks) { hooks->trRegisterClass = TRRegisterClass; }

int TRRegisterClass(HINSTANCE) { return 1; }
