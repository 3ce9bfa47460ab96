// The install preloader's entry.
#include "install/preload.h"
#include "win/entry.h"

int main(int argc, char** argv) { return PlatRunWinMain(argc, argv, PreloadMain); }
