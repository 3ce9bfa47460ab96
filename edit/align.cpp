// Arrange Align: the selected objects line up on an edge or a centre line of
// their joint box (the object engine's alignment), optionally moved to the centre
// of the page; dialog 539 chooses with a small preview of three shapes. Commands
// 1325-1328 align one edge without asking.
#include "edit/align.h"

#include "app/cmd.h"
#include "app/cmd_seams.h"
#include "app/tavdlg.h"
#include "edit/arrange.h"
#include "edit/arrint.h"
#include "pres/drawwnd.h"
#include "pres/gpage.h"
#include "pres/toolbox.h"

namespace {

// Lines up the selected objects by passing a set of edge bits to the object engine. The flags come
// either from the dialog, through AlignCmdDo, or from a fixed command number, through EdgeDo and
// AlignEdgeDo, and both routes meet in AlignSelection. That one saves the undo data, hides the
// selection marks and aligns; its callers must then report the move, repaint and show the marks
// again. In the dialog, the chosen radio button also decides how the preview lays out its three
// shapes.
constexpr UINT WM_ALIGN_PREVIEW = WM_USER + 39;

// Lives on the stack of AlignRunDialog while the dialog runs. The choice is written only on OK.
struct AlignDlgState {
  AlignChoice* choice;
  int shown;  // the radio button the preview shows
};

// Radio buttons 15-21 and the alignment flags they stand for.
struct AlignButton {
  int control;
  uint8_t flags;
};
// The bits are 1 top, 2 bottom, 4 right and 8 left. Two opposite edges together mean the centre
// line between them: 8 + 4 = 12 is a column, 1 + 2 = 3 a row, and 15 is both. AlignCmdDo tests for
// these same sums.
constexpr AlignButton kButtons[] = {
    {IDC_ALIGN_LEFT, 8}, {IDC_ALIGN_RIGHT, 4}, {IDC_ALIGN_TOP, 1},   {IDC_ALIGN_BOTTOM, 2},
    {IDC_ALIGN_COLUMN, 12}, {IDC_ALIGN_ROW, 3}, {IDC_ALIGN_POINT, 15},
};

// The three preview shapes in dialog units: width and height.
struct Size2 {
  int w, h;
};
constexpr Size2 kEllipse{8, 7}, kRect{12, 4}, kTriangle{18, 7};
constexpr int kTriangleApex = 6;  // from the base's left end
constexpr int kMargin = 3, kTopMargin = 2;

void DrawShape(HDC dc, int which, int x, int y, int bx, int by) {
  // x, y: the shape's top left in pixels.
  const Size2 s = which == 0 ? kEllipse : which == 1 ? kRect : kTriangle;
  // A dialog unit is a quarter of the base width across and an eighth of the base height down.
  // With a base of 8 by 16 the ellipse is 16 by 14 pixels.
  const int w = s.w * bx / 4, h = s.h * by / 8;
  const COLORREF colour = which == 0 ? RGB(0, 0, 255) : which == 1 ? RGB(255, 0, 0) : RGB(255, 255, 0);
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old = SelectObject(dc, brush);
  if (which == 0) {
    Ellipse(dc, x, y, x + w, y + h);
  } else if (which == 1) {
    Rectangle(dc, x, y, x + w, y + h);
  } else {
    const POINT p[3] = {{static_cast<int16_t>(x), static_cast<int16_t>(y + h)},
                        {static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)},
                        {static_cast<int16_t>(x + kTriangleApex * bx / 4), static_cast<int16_t>(y)}};
    Polygon(dc, p, 3);
  }
  // The old brush goes back first, because a brush should not be deleted while it is selected into
  // a DC.
  SelectObject(dc, old);
  DeleteObject(brush);
}

// Draws straight into the preview control, outside its own painting, so the picture has to be
// drawn again whenever the dialog repaints.
void DrawPreview(HWND dialog, int control) {
  HWND box = GetDlgItem(dialog, IDC_ALIGN_PREVIEW);
  if (box == 0) return;
  RECT r{};
  GetClientRect(box, &r);
  InflateRect(&r, -1, -1);
  HDC dc = GetDC(box);
  if (dc == 0) return;
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const LONG units = GetDialogBaseUnits();
  const int bx = LOWORD(units) ? LOWORD(units) : 8, by = HIWORD(units) ? HIWORD(units) : 16;
  const Size2 sizes[3] = {kEllipse, kRect, kTriangle};
  const int W = r.right - r.left, H = r.bottom - r.top;
  // Shapes lined up on a vertical line are spread downwards and those on a horizontal line
  // sideways, so that they don't hide each other.
  const bool stacked = control == IDC_ALIGN_LEFT || control == IDC_ALIGN_RIGHT || control == IDC_ALIGN_COLUMN;
  const bool sideBySide = control == IDC_ALIGN_TOP || control == IDC_ALIGN_BOTTOM || control == IDC_ALIGN_ROW;
  int along = 0;
  for (int i = 0; i < 3; ++i) {
    const int w = sizes[i].w * bx / 4, h = sizes[i].h * by / 8;
    // Both coordinates start centred and the branches replace only what they need. A column keeps
    // x, a row keeps y, and the point choice keeps both, so its shapes lie over one another.
    int x = r.left + (W - w) / 2, y = r.top + (H - h) / 2;
    if (stacked) {
      // One above the other in the lower part of the box, ellipse highest.
      const int total = (kEllipse.h + kRect.h + kTriangle.h + 2) * by / 8;
      // With a base height of 16 the total is 40, and the shapes start 42, 26 and 16 pixels above
      // the bottom, with gaps of 2 between them and below the last.
      y = r.bottom - total - by / 8 + along;
      along += h + by / 8;
      if (control == IDC_ALIGN_LEFT) x = r.left + 1;
      if (control == IDC_ALIGN_RIGHT) x = r.right - kMargin * bx / 4 - w;
    } else if (sideBySide) {
      // With a base width of 8 the shapes start 6, 24 and 50 pixels from the left.
      x = r.left + kMargin * bx / 4 + along;
      along += w + bx / 4;
      if (control == IDC_ALIGN_TOP) y = r.top + kTopMargin * by / 8;
      if (control == IDC_ALIGN_BOTTOM) y = r.bottom - h - 1;
    }
    DrawShape(dc, i, x, y, bx, by);
  }
  ReleaseDC(box, dc);
}

BOOL AlignDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* s = static_cast<AlignDlgState*>(DlgData(dialog));
  if (s == nullptr) return FALSE;
  switch (message) {
    case WM_INITDIALOG:
      CheckRadioButton(dialog, IDC_ALIGN_LEFT, IDC_ALIGN_POINT, IDC_ALIGN_LEFT);
      // Posting the command lets the normal button code set the page-centre box and the preview,
      // once initialisation is over.
      PostMessage(dialog, WM_COMMAND, IDC_ALIGN_LEFT, 0);
      return TRUE;
    case WM_PAINT:
      // The preview is posted so that it comes after the painting now under way, which would
      // otherwise cover it. FALSE leaves that painting to the default handling.
      PostMessage(dialog, WM_ALIGN_PREVIEW, 0, 0);
      return FALSE;
    case WM_ALIGN_PREVIEW:
      DrawPreview(dialog, s->shown);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id >= IDC_ALIGN_LEFT && id <= IDC_ALIGN_POINT) {
        s->shown = id;
        CheckRadioButton(dialog, IDC_ALIGN_LEFT, IDC_ALIGN_POINT, id);
        HWND centre = GetDlgItem(dialog, IDC_ALIGN_CENTRE_PAGE);
        // Centring on the page applies only to the column, row and point buttons, so an edge
        // button clears the box as well as disabling it. Both tests rely on the edge buttons
        // having the lower numbers.
        if (id <= IDC_ALIGN_BOTTOM) CheckDlgButton(dialog, IDC_ALIGN_CENTRE_PAGE, 0);
        EnableWindow(centre, id >= IDC_ALIGN_COLUMN);
        DrawPreview(dialog, id);
        return TRUE;
      }
      if (id == IDOK) {
        s->choice->flags = 0;
        for (const AlignButton& b : kButtons)
          if (IsDlgButtonChecked(dialog, b.control)) s->choice->flags = b.flags;
        s->choice->centreOnPage = IsDlgButtonChecked(dialog, IDC_ALIGN_CENTRE_PAGE) ? 1 : 0;
        EndDialog(dialog, 1);
        return TRUE;
      }
      if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return TRUE;
      }
      return FALSE;
    }
    default: return FALSE;
  }
}

int AlignSelection(PresInst* pres, int mode, void** undoData, uint8_t flags) {
  GPage* page = pres ? pres->currentPage : nullptr;
  if (page == nullptr || page->context == nullptr) return 0;
  // The page background is taken out of the selection before the count, since it is not an object
  // to line up.
  if (page->background && OogsIsSelected(page->background)) DrawWndDeselect(page->background);
  if (OogsCountSelected(page->context) == 0) return 0;
  ToolboxSelectTool(pres, TOOL_POINTER, 1);
  // The undo data must be saved before OogsAlign moves anything, and only when bit 0 of the mode
  // asks for it.
  if (mode & 1) *undoData = ArrSaveSelection(pres, ARR_KIND_ALIGN);
  OogsHideSelectionMarks(page->context);
  OogsAlign(OogsSelectionRoot(page->context), flags);
  return 1;
}

int AlignCmdDo(PresInst* pres, int mode, void** undoData, const CmdArgs&) {
  if (pres == nullptr || pres->currentPage == nullptr) return 0;
  // Tested before the dialog opens, so the user isn't asked when there is nothing to align.
  if (OogsCountSelected(pres->currentPage->context) == 0) return 0;
  AlignChoice choice{};
  if (!AlignRunDialog(pres, &choice)) return 0;
  if (!AlignSelection(pres, mode, undoData, choice.flags)) return 0;
  GPage* page = pres->currentPage;
  if (choice.centreOnPage) {
    ArrRepaint(pres, 2);
    OogsObject* root = OogsSelectionRoot(page->context);
    RECT box{};
    // The box is read after the alignment, so it is the aligned group that gets centred.
    OogsGetBox(root, &box);
    const RECT& pr = pres->pageRect;
    const int bx = (box.left + box.right) / 2, by = (box.top + box.bottom) / 2;
    const int px = (pr.left + pr.right) / 2, py = (pr.top + pr.bottom) / 2;
    // Only the direction that was centred moves. For a column with a box from 100 to 300 on a page
    // from 0 to 1000, dx is 500 - 200 = 300 and dy is 0. Every object gets the same shift, which
    // keeps them aligned.
    const int dx = choice.flags == 12 || choice.flags == 15 ? px - bx : 0;
    const int dy = choice.flags == 3 || choice.flags == 15 ? py - by : 0;
    for (OogsObject* o = OogsLastSelected(page->context); o; o = OogsStepSelected(o, 1))
      OogsMoveObject(o, static_cast<int16_t>(dx), static_cast<int16_t>(dy));
  }
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 1);
  ArrRepaint(pres, 2);
  OogsShowSelectionMarks(page->context);
  return 1;
}

int AlignEdgeDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  uint8_t flags = 2;
  // The number in w2 counts only when w1 is 0; otherwise the bottom edge is used.
  if (args.w1 == 0) {
    switch (args.w2) {
      case 1325: flags = 4; break;
      case 1326: flags = 8; break;
      case 1327: flags = 1; break;
      default: flags = 2; break;
    }
  }
  if (!AlignSelection(pres, mode, undoData, flags)) return 0;
  GPage* page = pres->currentPage;
  GPageObjectsMoved(page, OogsSelectionRoot(page->context), 0, 1);
  ArrRepaint(pres, 2);
  OogsShowSelectionMarks(page->context);
  return 1;
}

// Each edge command carries its own number in the second argument when run from
// the table by number; commands run by number alone get it filled in here.
template <uint16_t Command>
int EdgeDo(PresInst* pres, int mode, void** undoData, const CmdArgs& args) {
  // The arguments are const, so the number goes into a copy; w1 passes through unchanged.
  CmdArgs a = args;
  a.w2 = Command;
  return AlignEdgeDo(pres, mode, undoData, a);
}

}  // namespace

int AlignRunDialog(PresInst* pres, AlignChoice* out) {
  // The preview starts on the left button, so a paint that arrives before the first posted command
  // already has something valid to show.
  AlignDlgState state{out, IDC_ALIGN_LEFT};
  const int r = DlgRunOwned(DLG_ALIGN, AlignDlgProc, &state, CmdSeams().frame());
  (void)pres;
  // Any result but 1 counts as cancelled, and the choice must then be ignored.
  return r == 1 ? 1 : 0;
}

void ArrRegisterAlign() {
  // Command 503 asks through the dialog; the four after it go straight to one edge.
  CmdSeamRegister(503, AlignCmdDo, nullptr, nullptr);
  CmdSeamRegister(1325, EdgeDo<1325>, nullptr, nullptr);
  CmdSeamRegister(1326, EdgeDo<1326>, nullptr, nullptr);
  CmdSeamRegister(1327, EdgeDo<1327>, nullptr, nullptr);
  CmdSeamRegister(1328, EdgeDo<1328>, nullptr, nullptr);
}
