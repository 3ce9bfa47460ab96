// Graph New opens the New Gallery; tests that only want the new chart press OK
// in it from an idle step, which runs inside the dialog's own message loop.
#pragma once

#include <functional>

#include "win/testing.h"
#include "win/windows.h"

namespace gallery_test {

// The open gallery dialog (Graph New's or Graph Gallery's), 0 when none.
inline HWND OpenGallery() {
  if (HWND d = FindWindow(nullptr, "Graph New Gallery")) return d;
  return FindWindow(nullptr, "Graph Gallery");
}

inline void PressGallery(int button) {
  if (HWND d = OpenGallery()) SendMessage(d, WM_COMMAND, button, 0);
}

// Runs Graph New (command 5001 to the presentation window) with the New Gallery
// answered by OK: the chart keeps the type and data it starts with.
inline void GraphNewAccepted(HWND presWindow) {
  plat::test::SetIdleScript({[] { PressGallery(IDOK); }});
  SendMessage(presWindow, WM_COMMAND, 5001, 0);
}

}  // namespace gallery_test
