// The program's entry: joins the subsystems, then hands over to WinMain.
#include "app/program/join.h"
#include "app/tavapp.h"
#include "win/entry.h"

int main(int argc, char** argv) {
  TavJoinSubsystems();
  App().shippedTemplates = true;
  return PlatRunWinMain(argc, argv, WinMain);
}
