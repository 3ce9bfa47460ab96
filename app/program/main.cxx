// The program's entry: hands over to WinMain.
#include "app/tavapp.h"
#include "win/entry.h"

int main(int argc, char** argv) { return PlatRunWinMain(argc, argv, WinMain); }
