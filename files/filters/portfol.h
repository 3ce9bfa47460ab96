// Portfolios: an index file (signature "BATCHART") listing DOS drawings as the
// pages of one presentation, with an optional background drawing for all of
// them. Importing reads each listed drawing onto a new page; exporting writes
// every page as its own drawing beside the index.
#pragma once

#include <cstdint>

struct PresInst;

inline constexpr uint16_t ERR_PFL_READ = 9323;       // "Error Reading Portfolio Series File."
inline constexpr uint16_t ERR_PFL_TOO_MANY = 9314;   // "Warning: Only the first 100 pages ..."
inline constexpr int PFL_MAX_PAGES = 100;

// 1 when the 18 header bytes carry signature word 256 and version 2.2 or later
// (the caller compares the name at byte 6 with "BATCHART").
int BatchartCheckHeader(const uint8_t* header);
// The open error when the file cannot be opened, 0 when it is no portfolio, else 1.
int BatchartImport(PresInst* pres, const char* path);
// The pages as drawings NAME.DRW, NAME1.DRW ... (the base cut to six
// characters) beside the index at `path`: 0, -1 when a drawing's name is
// invalid or a replacement was refused, or the error of the index.
int PortfolioExport(PresInst* pres, const char* path);
