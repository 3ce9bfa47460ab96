// The text ruler's class arrives with the editing subsystem; start-up goes on.
#include "edit/ruler.h"

int TRRegisterClass(HINSTANCE) { return 1; }
