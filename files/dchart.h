// DOS chart files ("ZR5CHART"): the header check and kind mapping of the import
// probes, and the drawing of the text kind (a title and lines of text) as two
// text objects with the fonts, spacing, bullets, indents and frames of the file.
#pragma once

#include <cstddef>
#include <cstdint>

struct PresInst;
struct IOFile;
struct OogsContext;

inline constexpr uint16_t ERR_DCH_READ = 9341;      // "Error reading file %s."
inline constexpr uint16_t ERR_DCH_MEMORY = 9367;    // "Insufficient memory."
inline constexpr uint16_t ERR_DCH_INVALID = 9788;   // not a DOS chart file
inline constexpr uint16_t ERR_DCH_VERSION = 9789;   // invalid version
inline constexpr uint16_t ERR_DCH_FORMAT = 9790;    // invalid chart format

// The header check and mapping: 0 with the chart type (1-12, or -1 for the
// drawn kind) and the reported kind, else the error.
uint16_t DosChartKind(const uint8_t* bytes, size_t size, int* chartType, int* reportedKind);

// 1 when the file is the drawn kind (and reported as a version-2 file).
uint16_t ImportIsDosChartDrawn(IOFile* file);
// 1 when the file is a chart kind for the chart code, or of an invalid format.
uint16_t ImportIsDosChart(IOFile* file);
// Draws the text kind from the file's start into the object context: 0, or an
// error number (1 for a short sub-record header).
uint16_t ImportDrawDosChart(PresInst* pres, IOFile* file, OogsContext* context);
// The same over bytes in memory.
uint16_t DosChartDrawBytes(PresInst* pres, const uint8_t* bytes, size_t size, OogsContext* context);

// File Import of a DOS chart file: the text kind drawn, the chart kinds read as
// a chart object on the current page. 1 when something came in.
uint16_t DosChartImport(PresInst* pres, const char* path);
