// The importer table of File Import and Import Graph. The command opens the
// chosen file and asks the kinds below, in this order, whether the file is
// theirs; the first that answers yes reads it. A file's kind is decided by its
// content (pictures and worksheets by their extension), never by the type
// chosen in the dialog.
//
// Each kind has a probe and a reader. The code that reads a kind fills its
// entry once at start-up (ImportSetProbe, ImportSetReader); a kind whose probe
// is missing answers no, and a kind whose probe says yes but that has no
// reader yet is refused with ERR_IMPORT_NO_READER ("Files of kind %s cannot be
// imported."). The probes of the DRW, portfolio, PIC, metafile, picture, text,
// chart-file and worksheet kinds are the command's own and already in place.
//
// Probes read from the start of the open file (they seek there themselves; a
// failed read is "no"). Readers of kinds marked "open" receive the open file at
// its start and must not close it; every other reader receives the path (full,
// upper case) after the file was closed.
#pragma once

#include <cstdint>

struct PresInst;
struct IOFile;

enum ImportKind : int {
  IMPORT_DRW = 0,            // DOS drawing
  IMPORT_PORTFOLIO,          // index of DOS drawings
  IMPORT_PIC,                // PIC graph
  IMPORT_WMF,                // placeable Windows metafile
  IMPORT_CGM,                // binary CGM
  IMPORT_IMAGE,              // BMP, TIF or PCX picture, by extension
  IMPORT_TEXT,               // plain text (open)
  IMPORT_DOSCHART_DRAWN,     // DOS chart drawn as a picture (open)
  IMPORT_DOSCHART,           // DOS chart that becomes a chart object
  IMPORT_CHARTFILE,          // chart in the native record format
  IMPORT_WORKSHEET,          // worksheet, by extension (.WK?, .WR?)
  IMPORT_KIND_COUNT
};

inline constexpr uint16_t ERR_IMPORT_UNKNOWN = 9311;    // "File version not supported."
inline constexpr uint16_t ERR_IMPORT_NO_READER = 9312;  // "Files of kind %s cannot be imported."

// 1 when the file is of the kind.
using ImportProbe = int (*)(PresInst* pres, IOFile* file, const char* path);
// Reads a file by its path. `graphName` is the named graph chosen in Import
// Graph ("" for none). The answer is the reader's own; the command shows the
// errors the reader pushed.
using ImportPathReader = int (*)(PresInst* pres, const char* path, const char* graphName);
// Reads the open file (text and drawn DOS charts).
using ImportOpenReader = int (*)(PresInst* pres, IOFile* file, const char* path);

struct ImportFilter {
  ImportProbe probe = nullptr;
  ImportPathReader readPath = nullptr;
  ImportOpenReader readOpen = nullptr;
};

void ImportSetProbe(int kind, ImportProbe probe);
void ImportSetReader(int kind, ImportPathReader reader);
void ImportSetOpenReader(int kind, ImportOpenReader reader);
const ImportFilter& ImportFilterOf(int kind);
// The kind's short name in messages ("DRW", "CGM" ...).
const char* ImportKindName(int kind);
