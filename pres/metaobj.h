// Metafile objects: client-drawn boxes of a page that show a Windows metafile
// (pasted, pasted with a link, or imported from a placeable metafile file). The
// box's property 7 points at its MetafileAttr; the page view asks this module to
// play the picture into the box's frame, and Ungroup breaks it into drawing
// objects through the splitter.
#pragma once

#include <cstdint>

#include "graphics/oogs.h"
#include "pres/pres.h"
#include "win/windows.h"

struct GPage;
struct IOFile;
struct DrwReadState;

inline constexpr uint16_t MF_REC_HEADER = 36;  // metafile object header, 275 bytes
inline constexpr uint16_t MF_REC_BITS = 37;    // one piece of the bits
inline constexpr uint16_t MF_REC_END = 38;     // the object is complete
inline constexpr uint16_t MF_HEADER_SIZE = 275;
inline constexpr uint16_t MF_LINK_TEXT_SIZE = 255;
inline constexpr uint16_t MF_LINK_FORMAT = 3;       // links deliver metafile pictures
inline constexpr UINT TLM_DATA_CELL = 1430;          // a link's new data
inline constexpr uint16_t ERR_NOT_A_METAFILE = 9368;  // "%s is not a metafile this program can read."
inline constexpr uint16_t ERR_METAFILE_TOO_LARGE = 9370;  // "Metafile %s is too large to import."

// The link's callback as the link manager calls it.
using MfLinkProc = uint32_t (*)(UINT message, void* context, uint16_t format, const void* data);

// The link manager as metafile objects use it. The links subsystem fills it at
// start-up; until then a link text read from a file is kept with its object (and
// saved again) but no link is made, so nothing updates the picture.
struct MfLinkHooks {
  void* (*create)(HWND owner, uint16_t format, const char* text, MfLinkProc callback, void* context) = nullptr;
  void* (*replace)(void* old, const char* text, HWND owner, uint16_t format, MfLinkProc callback,
                   void* context) = nullptr;
  void* (*copy)(void* link, HWND owner) = nullptr;
  void (*terminate)(void* link) = nullptr;
  uint32_t (*queryString)(void* link, int kind, char* buffer, uint16_t size) = nullptr;
  uint8_t (*queryStatus)(void* link) = nullptr;  // bit 1: automatic
  void (*setAutomatic)(void* link, uint16_t automatic) = nullptr;
  void (*setClientContext)(void* link, void* context) = nullptr;
  void (*updateOwner)(HWND owner) = nullptr;
};
MfLinkHooks& MfLinks();

struct MetafileAttr {
  uint8_t* bits;       // standard metafile bits, a block of the page's heap; null after a failed update
  uint16_t size;       // bytes in bits, at most 65472
  int16_t picture[4];  // mapping mode, x extent, y extent, handle slot (never used again)
  GPage* page;
  OogsObject* object;
  void* link;          // the link that feeds the picture, null when none
  // The link text and update mode while no link manager makes the link.
  char linkText[MF_LINK_TEXT_SIZE + 1];
  uint16_t manual;
};

// Creation. MfCreateObject takes the bits (page heap) and frees them on failure.
OogsObject* MfCreateObject(PresInst* pres, GPage* page, uint8_t* bits, uint32_t size, const int16_t* picture,
                           MetafileAttr** out, const RECT* frame);
uint16_t MfCopyBits(GPage* page, const METAFILEPICT* picture, uint8_t** out);
OogsObject* MfPasteLink(PresInst* pres, GPage* page, const METAFILEPICT* picture, const char* linkText);
int MfImportFile(PresInst* pres, const char* path, GPage* page);
OogsObject* MfDuplicate(void* callerRecord, GPage* page, OogsObject* object);

// Queries and links.
int16_t MfIsMetafile(const OogsObject* object);
int16_t MfIsLinked(const OogsObject* object);
void* MfGetLink(const OogsObject* object);
void MfSetLink(OogsObject* object, void* link);
int16_t MfEditLink(PresInst* pres, OogsObject* object, const char* linkText);
MetafileAttr* MfAttrOf(const OogsObject* object);
uint32_t MfLinkCallback(UINT message, void* context, uint16_t format, const void* data);

// Drawing and the clipboard.
void MfPlay(void* callerRecord, const OogsClientFrame* frame, OogsObject* object);
HGLOBAL MfRenderClipboard(void* callerRecord, OogsObject* object, uint16_t shared);

// Object hooks of the page.
void MfFreeObject(void* callerRecord, GPage* page, OogsObject* object);
void MfNoOp(void* callerRecord, GPage* page, OogsObject* object);
// The attribute goes with the property list that holds it.
void MfAttrDestroyed(void* attr);

// Native file records.
struct MfReadState;
uint32_t MfWriteRecords(void* callerRecord, void* ignored, OogsObject* object, IOFile* file);
MfReadState* MfReadHeader(PresInst* pres, GPage* page, uint16_t length, const uint8_t* data);
void MfReadBits(PresInst* pres, GPage* page, MfReadState* state, uint16_t length, const uint8_t* data);
OogsObject* MfReadEnd(PresInst* pres, GPage* page, MfReadState* state, uint16_t length, const uint8_t* data);
// Registers the records with the presentation writer and reader.
void MfInstallRecords();

// Splitting.
int16_t MfUngroup(PresInst* pres, GPage* page, OogsObject* object, uint16_t ignored);
using MfTextProc = int16_t (*)(PresInst* pres, void* context, const char* text, uint16_t length);
int16_t MfEnumText(PresInst* pres, void* ignored, OogsObject* object, MfTextProc callback, void* context);
