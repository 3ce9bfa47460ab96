// Editing text objects in place: the start and end of an edit, painting while edited,
// the editing frame and the frame hook through which the text engine reports frame
// changes, the caret and scroll requests, and the text tool's handlers with the key
// handling and navigation.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

#include "graphics/oogs_internal.h"
#include "graphics/oogs_text.h"
#include "graphics/sysutils.h"
#include "text/te.h"
#include "win/cursor.h"

namespace {

// Rotations are kept in tenths of a degree, so they become radians as angle * kPi / 1800: 900
// gives kPi / 2, a quarter turn.
constexpr double kPi = 3.14159265358979323846;

// Insert (1) or overtype (0), shared by every edit.
uint16_t g_insert = 1;
// Set while the press-in-block handler runs, so a nested dispatch places the cursor.
bool g_inPress = false;

// Does no type check, so the caller must already know that the object is a text object;
// TextObjDataOf is the checked way in.
TextObjData* Data(OogsObject* o) { return static_cast<TextObjData*>(o->classData); }

// The view's edited text object while its edit runs.
OogsObject* Edited(OogsContext* c) {
  // The view's edit object may be of another class, or a text object whose edit has not begun or
  // was refused, so both the class and the editing flag are tested.
  OogsObject* o = c->view->editObject;
  TextObjData* d = TextObjDataOf(o);
  return d && d->editing ? o : nullptr;
}

// The engine counts no unit in an empty text; its one place is still a paragraph start.
bool AtParagraphStart(TeBlock* b) {
  // The second test selects unit 7 only to see whether there is one. The save and restore around
  // it must stay paired, so that the user's selection survives the question.
  if (TeBlockIsAtUnitStart(b, 5)) return true;
  TeBlockSaveSelection(b);
  const bool any = TeBlockSelectUnit(b, 7, 1, 1) != 0;
  TeBlockRestoreSelection(b);
  return !any;
}

// For a turned shape this is the upright box around the four corners, larger than the shape
// itself; StartEdit therefore undoes the rotation before it asks.
RECT CornersBox(const TextObjData* d) {
  RECT r;
  SysPointsBBox(d->shape.p, 4, &r);
  return r;
}

RECT FromTe(const TeRect& t) { return RECT{t.left, t.top, t.right, t.bottom}; }

// With y pointing up a real box has top greater than bottom, so {0, 10, 5, 10} is empty and {0,
// 10, 5, 8} is not.
bool Empty(const RECT& r) { return r.left >= r.right || r.bottom >= r.top; }

// y-up boxes: top above bottom.
bool Beyond(const RECT& r, const RECT& area) {
  // One side sticking out is enough, and equal edges do not count as beyond.
  return r.left < area.left || r.right > area.right || r.top > area.top || r.bottom < area.bottom;
}

// The comparisons include equality, so boxes that merely share an edge or a corner meet.
bool Meet(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// Corners 0 and 2 are opposite each other, so their midpoint is the centre of the rectangle at
// whatever angle it stands.
POINT Mid02(const TextObjData* d) {
  return POINT{Int16Half(Int16Add(d->shape.p[0].x, d->shape.p[2].x)),
               Int16Half(Int16Add(d->shape.p[0].y, d->shape.p[2].y))};
}

uint16_t Background(const TextObjData* d) { return d->shape.attr.fill.foreground; }

// Fills or outlines a rectangle widened by the marks margin: the fill in a solid brush
// of the colour, the outline inverting in the view's line record with style 7.
void DrawEditFrame(OogsObject* o, RECT r, uint16_t colour, bool fill, bool outline) {
  // The rectangle comes by value, so widening it leaves the caller's copy alone. Because the
  // outline inverts, drawing the same rectangle a second time removes it; callers must therefore
  // remember exactly what they outlined, which is what editFrame is for.
  OogsView* v = o->context->view;
  if (!v->hwnd) return;
  TextObjInflateByMarks(v, &r);
  HDC dc = OogsDC(v);
  if (fill) {
    const FillAttr solid{colour, colour, PBC_BRUSH_SOLID};
    OogsSelectAttrs(v, 4, 0, &solid, 4);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 0, 0);
  }
  if (outline) {
    // Only the low four bits of the pen style are replaced, so 0x12 becomes 0x17 for this one
    // outline. The old style and the cleared VF1_INVERT flag keep inversion from leaking into
    // later drawing.
    const uint8_t style = v->invertPen.style;
    v->invertPen.style = static_cast<uint8_t>((style & 0xF0) | 7);
    OogsBeginInvert(v);
    RoundRect(dc, r.left, r.top, r.right, r.bottom, 0, 0);
    v->invertPen.style = style;
    v->flags1 &= static_cast<uint8_t>(~VF1_INVERT);
  }
  if (OogsPBC(v)) PBCReset(OogsPBC(v));
}

// The strips between the old and the new rectangle on the four sides: what one
// covers and the other does not, whether the frame grew or shrank.
void FillStrips(OogsObject* o, const RECT& old, const RECT& now, uint16_t colour) {
  // The first pass finds what the old frame covered alone, the second what the new one adds. With
  // old {0, 100, 50, 60} and new {0, 100, 50, 40} the first pass yields only empty strips, and the
  // second yields {0, 60, 50, 40}, the added band. The min and max calls keep the strips inside a
  // even when the frames do not overlap.
  for (const auto& [a, b] : {std::pair{old, now}, std::pair{now, old}}) {
    const RECT strips[4] = {
        {a.left, a.top, std::min(b.left, a.right), a.bottom},
        {std::max(b.right, a.left), a.top, a.right, a.bottom},
        {a.left, a.top, a.right, std::max(b.top, a.bottom)},
        {a.left, std::min(b.bottom, a.top), a.right, a.bottom},
    };
    // Empty strips must be dropped here, since DrawEditFrame widens whatever it gets and could
    // paint a sliver where nothing changed.
    for (const RECT& s : strips)
      if (!Empty(s)) DrawEditFrame(o, s, colour, true, false);
  }
}

// Asks the owner to scroll by the number of device pixels the caret lies outside the client area,
// at most once for each axis. With a client width of 400 and the caret at x 430 it sends direction
// 1 and distance 30; distances are positive and the direction code carries the sign.
void KeepCaretVisible(OogsObject* o) {
  OogsView* v = o->context->view;
  if (!v->hwnd) return;
  // The engine places the caret in the page units of the window's DC.
  POINT caret{0, 0};
  GetCaretPos(&caret);
  OogsToDevice(v, &caret, 1);
  RECT client;
  GetClientRect(v->hwnd, &client);
  OogsContext* c = o->context;
  if (caret.x < client.left)
    SendClientMessage(v, c, GR_TEXT_HSCROLL, 0, 2, client.left - caret.x);
  else if (caret.x > client.right)
    SendClientMessage(v, c, GR_TEXT_HSCROLL, 0, 1, caret.x - client.right);
  if (caret.y < client.top)
    SendClientMessage(v, c, GR_TEXT_VSCROLL, 0, 4, client.top - caret.y);
  else if (caret.y > client.bottom)
    SendClientMessage(v, c, GR_TEXT_VSCROLL, 0, 3, caret.y - client.bottom);
}

// These two overload the Win32 functions of the same names; the argument type, an object here and
// a window handle there, decides which is called.
void ShowCaret(OogsObject* o) { TeBlockShowCaret(Data(o)->block, 1); }
void HideCaret(OogsObject* o) { TeBlockShowCaret(Data(o)->block, 0); }

// Widens a copy, so that editBox keeps its bare size and the margin does not add up over repeated
// calls.
void Restale(OogsObject* o) {
  TextObjData* d = Data(o);
  RECT box = d->editBox;
  TextObjInflateByMarks(o->context->view, &box);
  o->box = box;
  o->flags |= OF_BOX_STALE;
}

// Callers must set the view's editObject to this object first, since that pointer is what the
// owner is sent. Returns 0 if the owner refuses, and 1 if the edit runs.
int StartEdit(OogsObject* o) {
  OogsContext* c = o->context;
  OogsView* v = c->view;
  TextObjData* d = Data(o);
  // The owner may already have begun this edit while it answered the press (a click
  // on a prompt opens it for typing): the running edit goes on. Starting it again
  // would tell the owner twice and save the frame-less shape word over the real one.
  if (d->editing) {
    ShowCaret(o);
    return 1;
  }
  // The owner is asked before anything is changed, so a refusal leaves the object as it was.
  if (!SendClientMessage(v, c, GR_STEXTEDIT, 0, 0, OogsPtr(v->editObject))) return 0;
  d->modified = 0;
  // Editing happens upright: a block at 900 is turned by -kPi / 2 about its centre. savedRotation
  // is written only for a turned block, and FinishEdit clears it after use, so zero means there is
  // nothing to turn back.
  if (d->rotation != 0) {
    d->savedRotation = d->rotation;
    OogsRotateByAngle(o, Mid02(d), -d->rotation * kPi / 1800.0);
    d->rotation = 0;
    TeBlockSetRotation(d->block, 0);
    OogsInvalidateObject(c, nullptr);
    // Forces the pending paint now, while editing is still 0 and TextObjPaintText draws no editing
    // frame.
    if (v->hwnd) UpdateWindow(v->hwnd);
  }
  // All three start from the upright corners, so this has to follow the rotation. From here
  // textArea stays fixed, editBox only grows and editFrame follows the outline on the screen.
  d->textArea = d->editFrame = d->editBox = CornersBox(d);
  // The whole word is saved because the next line clears its top three bits, for example 0xA005 to
  // 0x0005; FinishEdit puts it back.
  d->savedShapeWord = d->shape.attr.base;
  d->shape.attr.base &= 0x1FFF;
  Restale(o);
  // Must be set before the object is painted below, since TextObjPaintText draws the fill and the
  // outline only for an object being edited.
  d->editing = 1;
  TeBlockSetFrameFlag(d->block, 0);
  TeBlockSetOvertype(d->block, g_insert);
  TeBlockDisplayOn(d->block);
  OogsPaintObject(c, o);
  ShowCaret(o);
  d->lastStyle = TEXTOBJ_STYLE_UNKNOWN;
  SendClientMessage(v, c, GR_STEXTSTYLECHANGE, 0, 2, OogsPtr(o));
  return 1;
}

// Does nothing unless an edit runs, so a second call has no effect. Callers clear or replace the
// view's editObject only afterwards, because the closing message still sends it.
void FinishEdit(OogsObject* o) {
  OogsContext* c = o->context;
  TextObjData* d = Data(o);
  if (!d->editing) return;
  HideCaret(o);
  TeBlockDisplayOff(d->block);
  TeBlockSetFrameFlag(d->block, 1);
  // A block without a fixed width gives up its present frame before the fit; a fixed-width block
  // is fitted from the frame it has.
  if (!d->fixedWidth) TextObjCollapseFrame(o);
  OogsMarkChanged(o, 1);
  TextObjFitFrame(o);
  // The rotation comes back as the object leaves editing, so it is counted again.
  d->editing = 0;
  if (d->savedRotation) {
    // The centre is taken again here, after the fit, so the block turns about the middle of its
    // new frame and not of the one it had when editing began.
    const int16_t angle = d->savedRotation;
    d->savedRotation = 0;
    OogsRotateByAngle(o, Mid02(d), angle * kPi / 1800.0);
  }
  // Restored before the owner is told, so that it finds the object with its own shape word and
  // angle.
  d->shape.attr.base = d->savedShapeWord;
  SendClientMessage(c->view, c, GR_TEXTEND, 0, 0, OogsPtr(c->view->editObject));
  // For an upright block editBox covers the area the edit grew over, so it serves as the box to
  // repaint. It does not describe a block that has been turned back, which only gets the stale
  // flag.
  if (d->rotation == 0) Restale(o);
  o->flags |= OF_BOX_STALE;
  OogsInvalidateObject(c, nullptr);
}

// A false value of set extends the present selection to the point, as for a click with Shift; true
// starts a new one. Coordinates are narrowed to 16 bits for the text engine.
void PlaceCursor(OogsObject* o, POINT p, uint16_t unit, bool set) {
  const TePoint tp{static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
  TeBlockClickAt(Data(o)->block, unit, &tp, set ? 1 : 0);
  ShowCaret(o);
  TextObjNotifyStyle(o);
}

OogsHitReport Report(OogsView* v, int16_t handle, OogsObject* hit) {
  OogsHitReport r{};
  r.handle = handle;
  r.attr = hit ? hit->attr : 0;
  r.member = nullptr;
  r.message = static_cast<uint16_t>(v->savedMessage);
  return r;
}

// The single answer of the pick decides: if it is an object of another class the result is null,
// with no further search for text beneath it.
OogsObject* TextUnder(OogsContext* c) {
  OogsObject* hit = OogsPick(c, c->view->mouse, c->head);
  return TextObjDataOf(hit) ? hit : nullptr;
}

bool Shift() { return GetKeyState(VK_SHIFT) < 0; }

// ---- the tool's handlers ----

int16_t Make(OogsContext* c, bool drawn) {
  // Shared by a dragged frame and by text made at the cursor; only the first has a rubber frame to
  // redraw.
  OogsView* v = c->view;
  if (v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
  if (drawn) OogsRubberRedraw(c);
  RECT box;
  OogsBoxFromPoints(v->start, v->previous, &box);
  // A frame under 3 units in either direction counts as a click and shrinks to its starting point.
  // A drag from (100, 200) to (102, 150) is 2 wide, so the box becomes {100, 200, 100, 200}
  // despite its height of 50.
  if (box.right - box.left < 3 || box.top - box.bottom < 3) box = RECT{v->start.x, v->start.y, v->start.x, v->start.y};
  RectStyle style;
  OogsDefaultStyle(v, &style);
  OogsObject* o = TextObjCreateStyled(c, &box, &style);
  if (!o) return 2;  // no memory: the tool ends
  v->editObject = o;
  SendClientMessage(v, c, GR_MODECREATE, 0, v->mode, OogsPtr(o));
  // Looked up after the owner has answered the creation message, so level styles it adds to the
  // block meanwhile can be found.
  TextObjLookUpLevels(o);
  Data(o)->scope = 1;
  StartEdit(o);
  return OOGS_MODE_TEXT;
}

int16_t TextPress(OogsContext* c) {
  OogsView* v = c->view;
  OogsObject* hit = TextUnder(c);
  // A press on empty ground only starts the rubber frame; the object is made later by TextMake.
  if (!hit) {
    OogsRubberStart(c);
    return 1;
  }
  v->start = v->current;
  OogsHitReport report = Report(v, v->grabbedHandle, hit);
  SendClientMessage(v, c, GR_HITDETECT, OogsPtr(&report), 0, OogsPtr(hit));
  v->editObject = hit;
  if (StartEdit(hit))
    PlaceCursor(hit, v->mouse, 0, true);
  else
    v->editObject = nullptr;  // refused: nothing takes the keys
  if (v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
  return OOGS_MODE_TEXT;
}

int16_t TextAtCursor(OogsContext* c) {
  OogsView* v = c->view;
  // Equal points give an empty box, so Make takes its path for a click and places the text at the
  // cursor.
  v->start = v->previous = v->current;
  return Make(c, false);
}

int16_t TextMake(OogsContext* c) { return Make(c, true); }

// A press near the edited block moves the cursor, one on another text object moves the edit there,
// and one elsewhere is handed to the pick tool.
int16_t PressInBlock(OogsContext* c) {
  OogsView* v = c->view;
  OogsObject* o = Edited(c);
  if (!o) return 1;
  TextObjData* d = Data(o);
  d->lastClick = v->mouse;
  // Half the pick size in logical units plus one, so a length of 6 reaches 4 units to each side
  // and a press just outside the block still counts as inside.
  const int16_t hx = static_cast<int16_t>(OogsLogicalLength(v, v->pickX) / 2 + 1);
  const int16_t hy = static_cast<int16_t>(OogsLogicalLength(v, v->pickY) / 2 + 1);
  const RECT around{OogsClamp16(v->mouse.x - hx), OogsClamp16(v->mouse.y + hy), OogsClamp16(v->mouse.x + hx),
                    OogsClamp16(v->mouse.y - hy)};
  // A press that arrives again through the nested dispatch below ends here wherever it lies, which
  // stops the handler from switching tools over and over.
  if (g_inPress || Meet(around, d->editBox)) {
    HideCaret(o);
    PlaceCursor(o, v->mouse, 0, !Shift());
    return 1;
  }
  g_inPress = true;
  OogsObject* other = TextUnder(c);
  if (other && other != o) {
    // The old edit must finish before editObject changes, since FinishEdit reports whatever object
    // the view holds.
    FinishEdit(o);
    v->editObject = other;
    if (StartEdit(other)) PlaceCursor(other, v->mouse, 0, true);
    OogsHitReport report = Report(v, 0, other);
    SendClientMessage(v, c, GR_HITDETECT, OogsPtr(&report), 0, OogsPtr(other));
  } else {
    // Outside every text block: the pick tool takes the press; its close event ends
    // the edit.
    OogsSwitchMode(c, OOGS_MODE_PICK);
    // The same press is played again under the new tool, so one click both leaves the text and
    // picks.
    OogsDispatchInput(c, v->savedMessage, v->savedWParam, v->savedLParam);
  }
  g_inPress = false;
  return 1;
}

int16_t DoubleClick(OogsContext* c) {
  OogsObject* o = Edited(c);
  if (!o) return 1;
  HideCaret(o);
  // Unit 3 is also the step of Control with the left and right arrows; holding Shift extends the
  // selection instead of replacing it.
  PlaceCursor(o, c->view->mouse, 3, !Shift());
  Data(o)->lastClick = c->view->mouse;
  return 1;
}

int16_t DragSelect(OogsContext* c, bool words) {
  OogsView* v = c->view;
  OogsObject* o = Edited(c);
  if (!o) return 1;
  TextObjData* d = Data(o);
  // Windows can send mouse moves without any movement; dropping those at the last click keeps a
  // plain click from turning into a drag selection.
  if (v->mouse.x == d->lastClick.x && v->mouse.y == d->lastClick.y) return 1;
  const TePoint tp{static_cast<int16_t>(v->mouse.x), static_cast<int16_t>(v->mouse.y)};
  HideCaret(o);
  if (words)
    TeBlockClickAt(d->block, 3, &tp, 0);
  else
    TeBlockDragTo(d->block, 0, &tp);
  ShowCaret(o);
  return 1;
}

int16_t DragSelect1(OogsContext* c) { return DragSelect(c, false); }
int16_t DragSelect2(OogsContext* c) { return DragSelect(c, true); }

int16_t Release(OogsContext* c) {
  OogsView* v = c->view;
  if (v->hwnd && GetCapture() == v->hwnd) ReleaseCapture();
  return 1;
}

int16_t TextEnd(OogsContext* c) {
  // The edit finishes first because it still needs editObject. The next line also drops a text
  // object that was never opened, but leaves objects of other classes in place.
  if (OogsObject* o = Edited(c)) FinishEdit(o);
  if (TextObjDataOf(c->view->editObject)) c->view->editObject = nullptr;
  return 1;
}

// Navigation by the cursor keys: unit, unit with Control, direction.
void Navigate(OogsObject* o, uint16_t key, bool control, bool shift) {
  TextObjData* d = Data(o);
  uint16_t unit = 0, direction = 0;
  switch (key) {
    case VK_HOME: unit = control ? 7 : 2; direction = 0; break;
    case VK_END: unit = control ? 7 : 2; direction = 1; break;
    case VK_LEFT: unit = control ? 3 : 0; direction = 0; break;
    case VK_RIGHT: unit = control ? 3 : 0; direction = 1; break;
    case VK_UP: unit = control ? 4 : 1; direction = 0; break;
    case VK_DOWN: unit = control ? 4 : 1; direction = 1; break;
    default: return;
  }
  if (key == VK_UP || key == VK_DOWN) {
    // Tries out the move with the display off to learn whether the block has a further unit that
    // way. If not, and Control is up, the owner may carry the editing to a neighbouring block.
    TeBlockDisplayOff(d->block);
    TeBlockSaveSelection(d->block);
    if (!TeBlockSelectUnit(d->block, unit, direction ? 4 : 3, 1) && !control) {
      OogsContext* c = o->context;
      if (SendClientMessage(c->view, c, GR_TEXTBLOCKNAV, 0, direction, OogsPtr(o))) {
        // The owner took the editing to another block: this one drops its pushed copy.
        TeBlockRestoreSelection(d->block);
        return;
      }
    }
    // Undoes the trial selection, so that the real move below starts from where the user was.
    TeBlockRestoreSelection(d->block);
    TeBlockDisplayOn(d->block);
  }
  TeBlockMoveSelection(d->block, unit, direction, shift ? 0 : 1);
  ShowCaret(o);
  KeepCaretVisible(o);
  TextObjNotifyStyle(o);
}

// Handles three kinds of message: key up, key down, and otherwise a typed character. Before
// changing text it unifies the style of the selection, and it sets modified when the text or its
// style is changed.
int16_t EditKey(OogsContext* c) {
  OogsView* v = c->view;
  OogsObject* o = Edited(c);
  if (!o) return 1;
  TextObjData* d = Data(o);
  TeBlock* b = d->block;
  const bool shift = (v->keyModifiers & 4) != 0, control = (v->keyModifiers & 8) != 0;
  HideCaret(o);
  if (v->savedMessage == WM_KEYUP) {
    // Toggled on release because key-down messages repeat while a key is held, which would flip
    // the mode again and again.
    if (v->keyCode == VK_INSERT && !shift) {
      g_insert = g_insert ? 0 : 1;
      TeBlockSetOvertype(b, g_insert);
      HideCaret(o);
    }
    ShowCaret(o);
    return 1;
  }
  if (v->savedMessage == WM_KEYDOWN) {
    const uint16_t key = v->keyCode;
    // The virtual key codes from VK_END to VK_DOWN are contiguous and hold just the six keys that
    // Navigate knows.
    if (key >= VK_END && key <= VK_DOWN) {
      Navigate(o, key, control, shift);
      return 1;
    }
    if (key == VK_DELETE && !shift) {
      TextObjUnifySelectionStyle(o);
      TeBlockDeleteUnit(b, control ? 3 : 0, 1);
      d->modified = 1;
    }
    TextObjNotifyStyle(o);
    ShowCaret(o);
    KeepCaretVisible(o);
    return 1;
  }
  const uint16_t ch = v->typedChar;
  // This branch returns on its own, so a character typed with Control is never inserted as text.
  if (control) {
    if (ch == 'J') {
      TextObjUnifySelectionStyle(o);
      TeBlockInsertBreak(b, 2);
      d->modified = 1;
    } else if (ch == 8) {
      TextObjUnifySelectionStyle(o);
      TeBlockDeleteUnit(b, 3, 0);
      d->modified = 1;
    } else if (ch == '[' || ch == ']') {
      TextObjShiftLevel(o, ch == '[' ? -1 : 1);
      TextObjNotifyStyle(o);
    } else if (shift && v->emphasis) {
      // Runs parallel to the letters in the view's emphasis string: a match on the third letter
      // applies 32. The string may be shorter than five, so the loop also stops at its terminator.
      // Case is ignored.
      static const int32_t kEmphasis[5] = {0, 1, 32, 2, 16};
      for (int i = 0; i < 5 && v->emphasis[i]; ++i)
        if (std::toupper(static_cast<unsigned char>(v->emphasis[i])) == std::toupper(ch & 0xFF)) {
          TextObjSetAttr(o, TXA_EMPHASIS, kEmphasis[i], 1);
          d->modified = 1;
          break;
        }
    }
    ShowCaret(o);
    KeepCaretVisible(o);
    return 1;
  }
  switch (ch) {
    case 8:
      TextObjUnifySelectionStyle(o);
      TeBlockDeleteUnit(b, 0, 0);
      break;
    case 13:
    case 10:
      TextObjUnifySelectionStyle(o);
      TeBlockInsertBreak(b, 1);
      break;
    case 9:
      // Tab changes the outline level only with nothing selected and the cursor at a paragraph
      // start, with Shift reversing the direction; elsewhere it inserts a break of kind 3.
      if (TeBlockCountSelectedUnits(b, 0) == 0 && AtParagraphStart(b)) {
        TextObjShiftLevel(o, shift ? -1 : 1);
        SendClientMessage(v, c, GR_STEXTSTYLECHANGE, 0, 2, OogsPtr(o));
      } else {
        TextObjUnifySelectionStyle(o);
        TeBlockInsertBreak(b, 3);
      }
      break;
    case 27:
      // Returns at once, since the lines after the switch would show the caret again in a block
      // whose edit is over.
      TextEnd(c);
      return 2;
    default:
      TextObjUnifySelectionStyle(o);
      TeBlockTypeChar(b, ch);
      break;
  }
  ShowCaret(o);
  KeepCaretVisible(o);
  d->modified = 1;
  return 1;
}

}  // namespace

// ---- painting and the frame hook ----

void TextObjPaintText(OogsObject* o) {
  TextObjData* d = Data(o);
  if (d->editing) {
    o->box = d->editBox;
    // The fill wipes the previous outline along with the old text, so the outline and then the
    // text must be drawn after it.
    DrawEditFrame(o, d->editBox, Background(d), true, false);
    TeRect t{};
    TeBlockGetBounds(d->block, &t);
    RECT frame = FromTe(t);
    if (d->fixedWidth && Beyond(frame, d->textArea)) frame = d->textArea;
    // Must match the outline drawn next, because the frame hook removes that outline by inverting
    // the same rectangle again.
    d->editFrame = frame;
    DrawEditFrame(o, frame, 0, false, true);
  }
  TeBlockRedraw(d->block, 0);
}

int16_t OogsTextFrameHook(uint32_t clientValue, uint16_t mode, const TePoint* oldAnchor, int16_t oldRotation,
                          const TeRect* oldFrame, uint16_t, const TePoint* newAnchor, int16_t newRotation,
                          const TeRect* newFrame, uint16_t, TeRect*) {
  // The engine knows only the client value, so the object is looked up from it. Calls for an
  // unknown object, one not being edited, or a changed rotation are answered with 1 and no
  // drawing.
  OogsObject* o = TextObjFromHookId(clientValue);
  if (!o || !oldFrame || !newFrame || !oldAnchor || !newAnchor) return 1;
  TextObjData* d = Data(o);
  if (!d->editing || oldRotation != newRotation) return 1;
  const RECT old = FromTe(*oldFrame), now = FromTe(*newFrame);
  const bool sameRect = std::memcmp(oldFrame, newFrame, sizeof(TeRect)) == 0;
  const bool sameAnchor = oldAnchor->x == newAnchor->x && oldAnchor->y == newAnchor->y;
  if (sameRect && sameAnchor && mode == 0) return 1;
  const RECT erase = !Empty(old) && Beyond(old, d->textArea) ? old : d->textArea;
  // Takes away the old outline before the fills; painted over first, it would be inverted into
  // view instead of removed.
  DrawEditFrame(o, d->editFrame, 0, false, true);
  // Mode 1 repaints the whole old and new areas, while other modes fill only the strips that
  // differ.
  if (mode == 1) {
    DrawEditFrame(o, erase, Background(d), true, false);
    DrawEditFrame(o, now, Background(d), true, false);
  } else if (!Empty(old)) {
    FillStrips(o, old, now, Background(d));
  }
  // The outline never shrinks inside the starting area. With textArea {0, 100, 200, 60}, a frame
  // of {0, 100, 200, 40} is outlined itself, but {0, 100, 80, 80} leaves the outline at textArea.
  d->editFrame = Beyond(now, d->textArea) ? now : d->textArea;
  DrawEditFrame(o, d->editFrame, 0, false, true);
  if (Beyond(now, d->editBox)) {
    // Has to be worked out before editBox takes in the new frame, after which the two bottoms
    // could no longer differ this way.
    const bool down = now.bottom < d->editBox.bottom;
    d->editBox.left = std::min(d->editBox.left, now.left);
    d->editBox.right = std::max(d->editBox.right, now.right);
    d->editBox.top = std::max(d->editBox.top, now.top);
    d->editBox.bottom = std::min(d->editBox.bottom, now.bottom);
    if (down) KeepCaretVisible(o);
    Restale(o);
    ++d->changeCount;
  }
  if (oldFrame->top != newFrame->top)
    SendClientMessage(o->context->view, o->context, GR_STEXTSTYLECHANGE, 0, 1, OogsPtr(o));
  return 1;
}

// ---- public operations ----

uint16_t TextObjInsertMode() { return g_insert; }

// A where of 0 keeps the selection, 1 moves to the start of the text and any other value to its
// end. The selection is set before StartEdit, so the caret first appears in the right place.
int TextObjBeginEdit(OogsObject* object, int where) {
  TextObjData* d = TextObjDataOf(object);
  if (!d) return 0;
  OogsContext* c = object->context;
  OogsView* v = c->view;
  v->editObject = object;
  v->state = OOGS_MODE_TEXT;
  if (where == 1)
    TeBlockMoveSelection(d->block, 7, 0, 1);
  else if (where != 0)
    TeBlockMoveSelection(d->block, 7, 1, 1);
  StartEdit(object);
  KeepCaretVisible(object);
  return 0;
}

// Returns 1 only if an edit was running and has been ended; a null context or an idle view gives
// 0.
int TextObjEndViewEdit(OogsContext* context) {
  if (!context) return 0;
  OogsObject* o = Edited(context);
  if (!o) return 0;
  FinishEdit(o);
  context->view->editObject = nullptr;
  return 1;
}

void TextObjRegisterToolHandlers() {
  OogsSetToolHandler(TOOL_TEXT_PRESS, TextPress);
  OogsSetToolHandler(TOOL_TEXT_ATCURSOR, TextAtCursor);
  OogsSetToolHandler(TOOL_TEXT_FRAMETRACK, OogsRubberTrack);
  OogsSetToolHandler(TOOL_TEXT_FRAMEKEYTRACK, OogsRubberKeyTrack);
  OogsSetToolHandler(TOOL_TEXT_FRAMEREDRAW, OogsRubberRedraw);
  OogsSetToolHandler(TOOL_TEXT_MAKE, TextMake);
  OogsSetToolHandler(TOOL_TEXT_PRESSINBLOCK, PressInBlock);
  OogsSetToolHandler(TOOL_TEXT_DOUBLECLICK, DoubleClick);
  OogsSetToolHandler(TOOL_TEXT_KEY, EditKey);
  OogsSetToolHandler(TOOL_TEXT_END, TextEnd);
  // The first drag handler selects freely after a single press; the second extends by unit 3, in
  // keeping with a double click.
  OogsSetToolHandler(TOOL_TEXT_DRAGSELECT, DragSelect1);
  OogsSetToolHandler(TOOL_TEXT_DRAGSELECT2, DragSelect2);
  OogsSetToolHandler(TOOL_TEXT_RELEASE, Release);
}
