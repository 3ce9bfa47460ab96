// Text objects (type 14): a rectangle shape carrying one block of rich text inside its
// frame. The rectangle class does everything geometric; the text class keeps the
// block's anchor on the frame, grows the frame to the text, keeps three outline-level
// styles, saves and loads the text with its style sheet, and edits the text in place
// with the text tool (tool mode 11).
#pragma once

#include <cstdint>

#include "graphics/oogs.h"

struct TeBlock;
struct TeStyle;

struct TextObjData {
  RectData shape;         // first, so that the rectangle class works on the object unchanged
  uint16_t vertAlign;     // 0 top edge, 1 bottom edge, 2 half way
  uint16_t horzAlign;     // 0 right edge, 1 left edge, 2 half way
  POINT anchor;
  int32_t formatWidth;    // 0: as wide as the longest line
  int16_t rotation;       // tenths of a degree counter-clockwise, 0-3600
  uint8_t flagByte;       // bit 0: give the format width to the block again at the next box query
  TeBlock* block;
  TeStyle* levels[3];     // level 1 is the default style; 2 and 3 "Level2", "Level3" or null
  TeStyle* lastStyle;     // TEXTOBJ_STYLE_UNKNOWN forces the next report
  uint16_t changeCount;
  uint16_t editing;
  int32_t frameWidth, frameHeight;
  uint16_t clientWord;
  uint16_t scope;         // 0 selection, 1-3 that level, 4 every style
  uint16_t fixedWidth;
  POINT lastClick;
  RECT textArea;          // bounding box of the corners when editing started
  RECT editBox;           // grows while edited
  RECT editFrame;         // last outlined editing frame
  int16_t savedRotation;
  uint16_t savedShapeWord;
  uint16_t modified;
  uint32_t hookId;        // the block's client value: finds the object from the frame hook
};

inline TeStyle* const TEXTOBJ_STYLE_UNKNOWN = reinterpret_cast<TeStyle*>(1);

struct TextObjInit {
  uint32_t textLength;
  const char* text;  // tagged text
  uint32_t sheetLength;  // 0 = none
  const char* sheet;
};

struct TextObjOptions {
  uint16_t clientWord;
  uint16_t vertAlign;
  uint16_t horzAlign;
  uint16_t unused[3];
  uint16_t fixedWidth;
};

// Class messages of text objects beyond the engine's own.
enum : uint16_t {
  OBJ_GETTEXT = 32,
  OBJ_TEXTSIZE = 33,
  OBJ_PUTTEXT = 35,
  OBJ_TEXTCONTROL = 49,
  OBJ_TEXTISEMPTY = 51,
};

// Text attribute codes of OBJ_SETATTR / OBJ_GETATTR.
enum : uint16_t {
  TXA_BACKGROUND = 9, TXA_EMPHASIS = 22, TXA_CLIENTWORD = 25, TXA_COLOR = 26, TXA_SIZE = 32,
  TXA_VERTALIGN = 49, TXA_HORZALIGN = 50, TXA_QUAD = 51, TXA_HYPHENATION = 54, TXA_FLAGBYTE = 56,
  TXA_FIXEDWIDTH = 57, TXA_FIRSTINDENT = 58, TXA_PARAINDENT = 61, TXA_SCOPE = 64, TXA_BULLET = 65,
  TXA_FONTNAME = 74, TXA_EMPHASIS2 = 75, TXA_FONTNAME2 = 77, TXA_SIZE2 = 80, TXA_PARARINDENT = 83,
  TXA_PARALEAD = 86, TXA_LINELEAD = 89, TXA_APPLYLEVEL = 93, TXA_BULLETCOLOR = 97,
};

// OBJ_TEXTCONTROL flags (the high word of p2).
enum : uint16_t {
  TXC_DISPLAYON = 0x01, TXC_DISPLAYOFF = 0x02, TXC_GETBLOCK = 0x04, TXC_HIDECARET = 0x08,
  TXC_SHOWCARET = 0x10, TXC_PUSHSELECTION = 0x20, TXC_POPSELECTION = 0x40,
};

// The class procedure (registered by GfxStartup).
OogsLong TextObjClassProc(uint16_t message, OogsContext* context, OogsObject* object, OogsLong p1, OogsLong p2);

OogsObject* TextObjCreate(OogsContext* context, const RectData* shape, const TextObjInit* init,
                          const TextObjOptions* options);
OogsObject* TextObjCreateStyled(OogsContext* context, const RECT* rect, const RectStyle* style);
TextObjData* TextObjDataOf(OogsObject* object);  // null unless a text object
TeBlock* TextObjBlock(OogsObject* object);

int TextObjSetAttr(OogsObject* object, uint16_t code, OogsLong value, int set);
OogsLong TextObjScanRuns(OogsObject* object, uint16_t code, int* uniform, int* local);
void TextObjUnifySelectionStyle(OogsObject* object);
// Code 77 answers a pointer to the face name, valid until the next read.
int TextObjGetLevelAttr(OogsObject* object, int level, uint16_t code, OogsLong* out);
int TextObjIsModified(OogsObject* object);
OogsLong TextObjSendTextControl(OogsObject* object, TeBlock** place, uint16_t word, uint16_t flags);
void TextObjAppendLevelText(OogsObject* object, const char* text, uint32_t length, int level);
void TextObjAppendBreak(OogsObject* object, uint16_t kind);
void TextObjInsertText(OogsObject* object, const char* text, uint32_t optionsAndLength);
int TextObjCopyText(OogsObject* source, OogsObject* destination);
OogsLong TextObjGetText(OogsObject* object, char* buffer, int tagged);
OogsLong TextObjTextSize(OogsObject* object, int tagged);
OogsLong TextObjSendIsEmpty(OogsObject* object);
int TextObjCopyStyles(OogsObject* source, OogsObject* destination);

// Editing in place.
int TextObjBeginEdit(OogsObject* object, int where);
int TextObjEndViewEdit(OogsContext* context);
// The program-wide insert switch (1 = insert) shared by every edit.
uint16_t TextObjInsertMode();

// Shared between the class and the editing code.
void TextObjPlaceAnchor(OogsObject* object);
void TextObjFitFrame(OogsObject* object);
void TextObjCollapseFrame(OogsObject* object);
void TextObjSetFormatWidth(OogsObject* object, int32_t width);
void TextObjNotifyStyle(OogsObject* object);
void TextObjLookUpLevels(OogsObject* object);
void TextObjShiftLevel(OogsObject* object, int direction);
TeStyle* TextObjEnsureLevelStyle(OogsObject* object, int level);
void TextObjPaintText(OogsObject* object);
void TextObjInflateByMarks(OogsView* view, RECT* box);
OogsObject* TextObjFromHookId(uint32_t id);
void TextObjRegisterToolHandlers();
