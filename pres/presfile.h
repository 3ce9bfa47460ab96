// The presentation's own records in native files: pages and master pages with
// their objects, groups, properties and image pixels, the information record,
// the numbered text attributes, and the load and save commands (1293, 1294)
// that run them; Looksheet sets applied by name; saving into a named file and
// the default presentation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/iofile.h"
#include "pres/pres.h"

// Registers the record writers and readers of pages and objects and the two commands.
void PresFileInstall();

// The file kind (PRE, MAS, PAL, SYM, PRS) of a path, or of the window's title
// when the path is empty.
int DrwFileKind(PresInst* pres, const char* path);
// Reads an open native file into the presentation. load = 1 replaces the
// document (a MAS file then reads as a presentation); load = 0 applies the
// file's Looksheets to the presentation's pages. Nothing changes when it fails.
int DrwReadFile(PresInst* pres, IOFile* file, uint32_t version, const char* path, uint16_t command, uint16_t load);
// Opens the path read-only, checks it and reads it as DrwReadFile does.
int DrwReadFileByName(PresInst* pres, const char* path, uint16_t command, uint16_t unused, uint16_t load);
// Puts a read information record (present = 0: the defaults) into effect.
int DrwApplyPresInfo(PresInst* pres, const uint8_t* info, int present, uint32_t flags);
// Builds the 621-byte information record from the presentation.
void DrwFillPresInfo(PresInst* pres, uint8_t* info);
// Rewrites the font colour number after "fc=" of a numbered text attribute
// through `map`; entries longer than 252 characters stay as they are.
using DrwColourMap = uint32_t (*)(PresInst* pres, uint32_t index);
std::string DrwMapFontColor(PresInst* pres, const char* text, size_t length, DrwColourMap map);

// Writes the records of `flags` into the file at path, which ends complete or
// keeps what it held; 1 on success.
int DrwWriteNamedFile(PresInst* pres, const char* path, uint32_t flags);
// Tools Save Default Presentation; 1 on success.
int DrwSaveDefaultPres(PresInst* pres);
// The Template Directory joined with "DEFAULT.PRE" (256 characters).
void DrwDefaultPresPath(char* out);
// 1 when the Save preference asks for a backup copy.
int DrwBackupPref();

// Reads the records of `flags` from an open native file into the given lists
// (pages into `pages`, master pages into `masters`; a null list reads none of
// its kind). The presentation's own pages, palette and numbered text
// attributes stay as they are; 1 on success.
int DrwReadFileLists(PresInst* pres, IOFile* file, uint32_t version, uint32_t flags, GPageList* pages,
                     GPageList* masters);
// Writes one page as a page record (tag 3) with its objects; 0 or the error.
uint32_t DrwWritePageRecords(PresInst* pres, GPage* page, IOFile* file, uint32_t flags);
