// All Text: one face, colour and style for every text of a chart, and the five
// shared text sizes shown in points.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/tavapp.h"
#include "app/tavcolmn.h"
#include "app/tavdlg.h"
#include "app/unitfld.h"
#include "app/utils.h"
#include "chart/model/chattr.h"
#include "chart/model/chattrdlg.h"
#include "chart/model/chattrdlg_int.h"
#include "chart/model/chdb.h"
#include "chart/model/chundo.h"

using namespace chdlg;

namespace {

// Runs a modal dialog that gives one face, colour and style to the texts in kGroups and sets the
// five shared text sizes. Load fills the controls from the chart, command messages record in
// AllTextState which kinds of value the user touched, and Apply writes back just those kinds. A
// snapshot taken before anything can change is restored when Cancel follows a preview, and becomes
// the undo record on OK. ChRunAllTextDialog keeps the database locked and the edit open for the
// whole run.
constexpr uint8_t kFace = 0x01, kStyle = 0x02, kColour = 0x04, kPreview = 0x08, kSizes = 0x10;
constexpr uint16_t kTemplate = 273;
constexpr uint16_t kMixedFace = 8902;
constexpr uint16_t kUndoName = 8408;
// Sizes are taken in points and must fit the 16-bit size of a chart text.
constexpr double kMinPoints = 1.0, kMaxPoints = 999.0;

struct Group {
  int cls, first, last;
};
// Each row is a class and an inclusive range, so {2, 1, 3} visits 1, 2 and 3 of class 2. Load
// compares the others with class 2, index 1, the first text visited.
constexpr Group kGroups[] = {{2, 1, 3}, {3, 1, 3}, {4, 0, 0}, {5, 1, 4}, {6, 1, 4}, {7, 0, 0}, {7, 1, 4}, {0, 1, 26}};

struct AllTextState {
  ChartRecord* chart = nullptr;
  ChartDatabase* snapshot = nullptr;
  uint8_t changes = 0;
  int bits = 0;        // the style bits shown
  int styleMask = 0;   // the bits the user set or cleared
  int colour = CM_MIXED;
  HWND colours = 0;    // the colour grid of control 50
  // False while Load fills the controls, so notifications arriving meanwhile are not taken for
  // edits by the user.
  bool ready = false;
};

template <typename F>
void ForEachText(F f) {
  for (const Group& g : kGroups)
    for (int s = g.first; s <= g.last; ++s) f(g.cls, s);
}

double UnitsPerInch(ChartRecord* chart) {
  return (chart->context && chart->context->unitsPerInch > 0) ? chart->context->unitsPerInch : 1000.0;
}

void Load(HWND dialog, AllTextState* st) {
  ChartRecord* ch = st->chart;
  const int face = ChGetTextAttr(ch, 2, 1, CH_TA_FACE);
  const int colour = ChGetColor(ch, 2, 1, -1, CH_VAR_TEXT);
  bool sameFace = true, sameColour = true;
  int bits = 0;
  ForEachText([&](int c, int s) {
    sameFace = sameFace && ChGetTextAttr(ch, c, s, CH_TA_FACE) == face;
    sameColour = sameColour && ChGetColor(ch, c, s, -1, CH_VAR_TEXT) == colour;
    // The bits are OR-ed, so a style shows as set when even one text has it.
    bits |= ChGetTextAttr(ch, c, s, CH_TA_STYLE);
  });
  const std::string mixed = Str(kMixedFace);
  ShowFace(dialog, face, sameFace ? nullptr : mixed.c_str());
  st->colour = sameColour ? colour : CM_MIXED;
  SendDlgItemMessage(dialog, 50, CM_SETVALUE, 0, static_cast<LPARAM>(st->colour & 0xFFFF));
  st->bits = bits & (0x20 | 0x01 | 0x02 | 0x10);
  ShowStyleBits(dialog, st->bits);
  for (int i = 0; i < 5; ++i) {
    HWND box = GetDlgItem(dialog, 254 + i);
    if (box == 0) continue;
    for (uint16_t n = 8932; n <= 8940; ++n) {
      const std::string text = Str(n);
      SendMessage(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    char text[32];
    // A size of 167 at 1000 units per inch gives 72 * 167 / 1000 = 12.024 and shows as 12.0.
    std::snprintf(text, sizeof text, "%.1f", 72.0 * ChGetTextSize(ch, i) / UnitsPerInch(ch));
    SetDlgItemText(dialog, 254 + i, text);
  }
}

// Stores what changed; false when a size was refused (the dialog stays open).
bool Apply(HWND dialog, AllTextState* st) {
  ChartRecord* ch = st->chart;
  // All sizes are read and checked before the first write, so a refusal leaves the chart as it
  // was.
  int sizes[5] = {};
  if (st->changes & kSizes)
    for (int i = 0; i < 5; ++i) {
      double points = 0;
      const std::string label = Str(static_cast<uint16_t>(8202 + i));
      if (!DlgCheckReal(dialog, 254 + i, kMinPoints, kMaxPoints, &points, label.c_str(), 1)) return false;
      // Adding 0.5 rounds to the nearest unit: 12 points at 1000 units per inch is 166.67 and
      // becomes 167.
      sizes[i] = static_cast<int>(points * UnitsPerInch(ch) / 72.0 + 0.5);
    }
  const int atom = (st->changes & kFace) ? SelectedFaceAtom(dialog) : 0;
  ForEachText([&](int c, int s) {
    if (st->changes & kStyle) {
      const int old = ChGetTextAttr(ch, c, s, CH_TA_STYLE);
      // Bits outside styleMask keep each text's own value: old 0x21 with mask 0x02 and bits 0x02
      // gives 0x23.
      ChSetTextAttr(ch, c, s, CH_TA_STYLE, (old & ~st->styleMask) | (st->bits & st->styleMask));
    }
    if (atom) ChSetTextAttr(ch, c, s, CH_TA_FACE, atom);
    if ((st->changes & kColour) && st->colour >= 0) ChSetColor(ch, c, s, -1, CH_VAR_TEXT, st->colour);
  });
  if (st->changes & kSizes)
    for (int i = 0; i < 5; ++i) ChSetTextSize(ch, i, std::max(1, sizes[i]));
  return true;
}

// Clearing the handle makes repeated calls harmless; OK, Cancel, WM_DESTROY and ChRunAllTextDialog
// may all come here for one dialog.
void Close(AllTextState* st) {
  if (st->colours) CMClose(st->colours);
  st->colours = 0;
}

}  // namespace

BOOL ChAllTextDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* st = static_cast<AllTextState*>(DlgData(dialog));
  if (st == nullptr || st->chart == nullptr) return FALSE;
  ChartRecord* ch = st->chart;
  switch (message) {
    case WM_INITDIALOG: {
      SetFocus(GetDlgItem(dialog, IDOK));
      if (!ChUndoSnapshot(ch, &st->snapshot, kTemplate)) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      st->colours = CMPopup(dialog, CM_KIND_COLORS, ch->context ? ch->context->paletteColours : nullptr,
                            App().instance);
      if (st->colours == 0) {
        ChDbDestroy(st->snapshot);
        st->snapshot = nullptr;
        EndDialog(dialog, 0);
        return TRUE;
      }
      SendDlgItemMessage(dialog, 50, CM_SETVALUE, static_cast<WPARAM>(st->colours), 0);
      FillFaces(dialog, ch);
      Load(dialog, st);
      st->ready = true;
      SetFocus(GetDlgItem(dialog, IDOK));
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = static_cast<int>(wParam);
      const int code = HIWORD(lParam);
      switch (id) {
        case IDOK:
          if (!Apply(dialog, st)) return TRUE;
          // The undo record takes the snapshot over when recording is on. The pointer is cleared
          // in both cases, or ChRunAllTextDialog would destroy the snapshot again.
          if (ch->context && ch->context->undoRecording) ChRecordUndo(ch, CH_UNDO_SNAPSHOT, st->snapshot, kUndoName);
          else ChDbDestroy(st->snapshot);
          st->snapshot = nullptr;
          Close(st);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          // Without a preview the chart still has its old values, so the snapshot can simply be
          // dropped.
          if (st->changes & kPreview) ChUndoRestore(ch, st->snapshot);
          else ChDbDestroy(st->snapshot);
          st->snapshot = nullptr;
          ChFlagRebuild(ch);
          Close(st);
          EndDialog(dialog, 0);
          return TRUE;
        case 79:
          if (Apply(dialog, st)) {
            st->changes |= kPreview;
            ChRedrawAfterEdit(ch);
          }
          return TRUE;
        case 50:
          if (st->ready) {
            // The cast keeps the sign of the 16-bit value: 0xFFFF becomes -1, which Apply does not
            // store.
            st->colour = static_cast<int16_t>(lParam & 0xFFFF);
            st->changes |= kColour;
          }
          return TRUE;
        case 48:
          if (st->ready && code == CBN_SELCHANGE) st->changes |= kFace;
          return TRUE;
        case 97:
        case 98:
        case 99:
        case 100:
        case 101:
          if (!st->ready) return TRUE;
          st->bits = StyleClick(dialog, id, st->bits);
          // Control 97 claims all four style bits; the others add their own, so clicks on 99 and
          // 100 leave a mask of 0x03.
          st->styleMask = id == 97 ? (0x20 | 0x01 | 0x02 | 0x10) : st->styleMask | (id == 98 ? 0x20 : id == 99 ? 0x01 : id == 100 ? 0x02 : 0x10);
          st->changes |= kStyle;
          return TRUE;
        default:
          if (id >= 254 && id <= 258 && st->ready &&
              (code == CBN_SELCHANGE || code == CBN_EDITCHANGE))
            st->changes |= kSizes;
          return TRUE;
      }
    }
    case WM_DESTROY:
      Close(st);
      return FALSE;
    default:
      return FALSE;
  }
}

int ChRunAllTextDialog(ChartRecord* chart) {
  if (chart == nullptr) return 0;
  AllTextState st;
  st.chart = chart;
  ChDbLock(chart->database);
  ChBeginEdit(chart);
  const int r = DlgRun(kTemplate, ChAllTextDlgProc, &st);
  Close(&st);
  // Still set only if the dialog ended without passing through OK, Cancel or a failed start.
  if (st.snapshot) ChDbDestroy(st.snapshot);
  ChEndEdit(chart);
  ChDbUnlock(chart->database);
  return r;
}
