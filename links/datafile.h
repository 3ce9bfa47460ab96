// The data-file layer: cell data read straight out of worksheets, dBASE tables,
// SYLK files and plain ASCII text, without the programs that wrote them. A table
// of eight drivers (probe, read, enumerate names) in probing order; a source for
// one open file with its queue of range requests, all fed from one pass over the
// file; the cell-range text form (A1..B5, A:A1..C:D9 with sheet letters); and the
// small buffered byte reader that the readers share.
//
// Every operation answers 0 on success and 1 or an error number otherwise; where
// a message is named it has been pushed on the error stack.
#pragma once

#include <cstddef>
#include <cstdint>

#include "links/tlmcell.h"
#include "links/tlmlink.h"

struct IOFile;

using DataFileRange = TlmCellRange;

inline constexpr uint16_t DATAFILE_SOURCE_MAGIC = 0x4257;
inline constexpr int DATAFILE_DRIVER_COUNT = 8;
inline constexpr int DATAFILE_NAME_SIZE = 17;       // 16 characters and a NUL
inline constexpr uint16_t DATAFILE_BUFFER_SIZE = 2048;  // the readers' byte buffer
inline constexpr uint16_t DATAFILE_READ_FAILED = 0xFFFF;

// Messages.
inline constexpr uint16_t DATAFILE_ERR_UNKNOWN_TYPE = 9337;  // "File Import: Unknown file type."
inline constexpr uint16_t DATAFILE_ERR_LINK_STRING = TLM_ERR_STRING;  // "Invalid Link String %s"
inline constexpr uint16_t DATAFILE_ERR_NO_FILE = 9581;       // "Cannot find file %s"
// Names of the drivers in the resource library.
inline constexpr uint16_t DATAFILE_STR_WORKSHEET = 8921;  // "Tabulow"
inline constexpr uint16_t DATAFILE_STR_ASCII_TEXT = 8922;  // "AsciiText"
inline constexpr uint16_t DATAFILE_STR_ASCII_NUM = 8923;   // "AsciiNum"

// A reader's cell and name callbacks: (context, cell); 0 to go on.
using DataFileCellFn = int (*)(void* context, TlmCell* cell);

// One entry of the driver table.
struct DataFileDriver {
  char name[DATAFILE_NAME_SIZE];  // the application name a link selects it by; may be empty
  int16_t dde;                    // 1: a link naming it is tried over DDE first
  int16_t namedRanges;            // 1: the format can hold named ranges
  int16_t (*probe)(IOFile* file);  // 0 when the open file is of this format
  // Reads the cells of the range (every cell when null); 0 on success.
  int16_t (*read)(IOFile* file, const DataFileRange* range, DataFileCellFn cell, void* context);
  // Hands each named range of the file over; 0 on success.
  int16_t (*enumNames)(IOFile* file, DataFileCellFn name, void* context);
};

struct DataFileRequest {
  DataFileRequest* next;
  DataFileRange range;
  void* context;  // the client's value, passed back with each callback
  int16_t wholeFile;
  uint32_t stop;  // the last non-zero answer of the client for this request
};

struct DataFileName {
  DataFileName* next;
  DataFileRange range;
  char* name;
};

// One open data file.
struct DataFileSource {
  uint16_t magic;  // DATAFILE_SOURCE_MAGIC while valid
  char* path;
  IOFile* file;
  int16_t driver;
  int16_t wholeFile;    // some queued request wants the whole file
  DataFileRange union_;  // the smallest range covering every queued request
  DataFileRequest* requests;  // newest first
  int16_t namesLoaded;
  DataFileName* names;  // in file order
  TlmLinkProc callback;  // of the current delivery
  uint32_t stamp;        // the file's last-write date and time when it was opened
};

// The buffered byte reader over a file.
struct DataFileReader {
  IOFile* file;
  uint8_t* buffer;  // null: reads go straight to the file
  uint16_t bufferSize;
  uint16_t left;      // bytes left in the buffer
  uint16_t position;  // read position in the buffer
  uint16_t shortRead;  // set once a word or byte read came back short
};

// ---- Drivers
int DataFileInitDrivers();
const DataFileDriver* DataFileDrivers();  // DATAFILE_DRIVER_COUNT entries
int DataFileNeedsDde(const char* application);
int DataFileIsDriverName(const char* application);
// The file's last-write date (high word) and time (low word), or 0 when it cannot be found.
uint32_t DataFileStamp(const char* path);
int DataFileChanged(const char* application, const char* path, uint32_t stamp, int16_t* exists);

// ---- Sources
int DataFileIsValid(const DataFileSource* source);
int DataFileOpen(const char* application, const char* path, DataFileSource** source);
int DataFileClose(DataFileSource* source);
int DataFileReadRange(DataFileSource* source, const DataFileRange* range, void* context);
int DataFileReadRangeText(DataFileSource* source, const char* text, void* context);
// Callback messages: TLM_MSG_DATA_BEGIN, _CELL and _END of format 512, with each
// request's context; a non-zero answer to a cell stops that request's cells.
int DataFileDeliver(DataFileSource* source, TlmLinkProc callback, uint32_t* stamp);
// Kind 1: the link text; 2: the driver's name; 3: the path; 4: the range text alone.
int DataFileRangeText(DataFileSource* source, int kind, const DataFileRange* range, char* buffer, int size);
int DataFileLinkText(DataFileSource* source, const char* item, char* buffer, int size);
int DataFileLookupRange(DataFileSource* source, const char* text, DataFileRange* range);
int DataFileEnumNames(DataFileSource* source, TlmLinkProc callback, void* context);

// ---- Range text and cells
int DataFileParseRange(const char* text, DataFileRange* range);
// Writes the letters of a 0-based column or sheet number (at most three and a NUL).
char* DataFileColumnLetters(int number, char* buffer);
// Replaces control characters by blanks in place.
char* DataFileBlankControls(char* text);
// 1-based column-major position of the cell in the range.
uint32_t DataFileCellSequence(const DataFileRange* range, const TlmCell* cell);
int DataFileInRange(const DataFileRange* range, int column, int row, int sheet);
// The range that stands for the whole file.
DataFileRange DataFileWholeRange();
// Fills a cell read for the range (null: read without one) and hands it to the
// callback; the callback's answer.
int DataFileHandOver(const DataFileRange* range, int column, int row, int sheet, int16_t kind, const void* value,
                     DataFileCellFn callback, void* context);

// Translates a NUL-terminated text from the code page to code page 100 into out
// (at most size bytes, NUL included); 1 on success.
int DataFileTranslate(uint16_t codePage, const char* text, char* out, size_t size);
// The file translation code page has a translation to code page 100.
int DataFileCanTranslate(uint16_t codePage);
uint16_t DataFileTranslationCodePage();

// ---- The byte reader
void DataFileReaderInit(IOFile* file, uint8_t* buffer, uint16_t bufferSize, DataFileReader* reader);
uint16_t DataFileRead(DataFileReader* reader, void* destination, uint16_t count);
uint16_t DataFileRead16(DataFileReader* reader);
int16_t DataFileRead8(DataFileReader* reader);
int DataFileSkip(DataFileReader* reader, int32_t count);
// Record type (1, the end of the file, when the type cannot be read or is above 198).
uint16_t DataFileReadRecordHeader(DataFileReader* reader, uint16_t* length);

// Back to the state before DataFileInitDrivers (tests).
void DataFileResetForTest();
