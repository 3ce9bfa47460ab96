// The link manager: client links that tie an object of a document (a metafile
// picture, a chart's data range) to an item of another program's document, read
// over DDE. A link is written "<<" application "|" topic ">>" item. Each link
// holds its own conversation (a hidden window of class "Vexamo.DDE_Wind", a
// child of the link's owner window); its transactions are marked pending and
// sent one at a time by the pump, which runs again whenever an answer arrives.
// Links are handles that every operation checks; operations answer 0 or the
// number of the error they pushed.
#pragma once

#include <cstdint>

#include "links/tlmcell.h"
#include "win/windows.h"

// The client's callback: (message, context, format, data). For the data
// messages below the data is valid during the call only.
using TlmLinkProc = uint32_t (*)(UINT message, void* context, uint16_t format, const void* data);

inline constexpr UINT TLM_MSG_DATA_BEGIN = 1429;
inline constexpr UINT TLM_MSG_DATA_CELL = 1430;
inline constexpr UINT TLM_MSG_DATA_END = 1431;
inline constexpr UINT TLM_MSG_OPEN_SOURCE = 1434;  // the client shows a file source itself

inline constexpr uint16_t TLM_LINK_MAGIC = 0x6277;
inline constexpr int TLM_LINK_RECORD_SIZE = 264;
inline constexpr uint16_t TLM_FORMAT_CELLS = 512;

// State bits.
inline constexpr uint8_t TLM_ACTIVE = 0x01;
inline constexpr uint8_t TLM_AUTOMATIC = 0x02;
inline constexpr uint8_t TLM_CONNECTED = 0x04;
inline constexpr uint8_t TLM_UPDATE_AVAILABLE = 0x08;
inline constexpr uint8_t TLM_DDE_SOURCE = 0x10;
inline constexpr uint8_t TLM_FILE_SOURCE = 0x20;
inline constexpr uint8_t TLM_CONNECT_TRIED = 0x80;
// Reported bits.
inline constexpr uint8_t TLM_QUEUED = 0x01;
inline constexpr uint8_t TLM_REPORTED_SERVER = 0x02;
inline constexpr uint8_t TLM_REPORTED_ITEM = 0x04;

// Errors.
inline constexpr uint16_t TLM_ERR_INVALID_HANDLE = 9503;  // "(Internal error) %s: Link handle is invalid"
inline constexpr uint16_t TLM_ERR_WINDOW = 9504;          // "(Internal error) Window handle is invalid"
inline constexpr uint16_t TLM_ERR_CLIPBOARD = 9510;       // "Cannot get data from the Clipboard"
inline constexpr uint16_t TLM_ERR_ITEM = 9511;            // "Cannot link with item %s"
inline constexpr uint16_t TLM_ERR_SERVER = 9512;          // "Server for link unavailable: %s"
inline constexpr uint16_t TLM_ERR_RECORD = 9513;          // "(Internal Error) Invalid Record Length"
inline constexpr uint16_t TLM_ERR_STRING = 9514;          // "Invalid Link String %s"

struct TlmServerTopic;

struct TlmLink {
  TlmLink* next;
  TlmServerTopic* node;
  uint16_t magic;
  uint8_t state;
  uint8_t reported;
  uint8_t outstanding;  // DDE transactions sent, not answered
  uint8_t pending;      // DDE transactions to be sent by the pump
  HGLOBAL transaction;  // the last ADVISE options or EXECUTE command block
  char* item;
  uint16_t format;      // what the client wants: 512 cells, 1 text, 3 picture
  uint16_t clipFormat;  // what the server is asked for (512 asks for text)
  HWND owner;
  HWND conversation;  // the hidden window, 0 when none
  HWND server;        // the server's window, 0 when not connected
  TlmLinkProc callback;
  void* context;
  uint32_t stamp;  // the source file's time stamp at the last file update
};

// One owner, application and topic; the links that share them.
struct TlmServerTopic {
  TlmServerTopic* next;
  HWND owner;
  char* application;
  char* topic;
  TlmLink* links;
};

// Outstanding transaction bits.
inline constexpr uint8_t TLM_OUT_INITIATE = 0x01;
inline constexpr uint8_t TLM_OUT_TERMINATE = 0x02;
inline constexpr uint8_t TLM_OUT_ADVISE = 0x04;
inline constexpr uint8_t TLM_OUT_REQUEST = 0x08;
inline constexpr uint8_t TLM_OUT_UNADVISE = 0x10;
inline constexpr uint8_t TLM_OUT_EXECUTE = 0x20;
inline constexpr uint8_t TLM_OUT_ADVISE_REFUSED = 0x40;
inline constexpr uint8_t TLM_OUT_REQUEST_REFUSED = 0x80;
// Pending transaction bits.
inline constexpr uint8_t TLM_PEND_EXECUTE_REFUSED = 0x01;
inline constexpr uint8_t TLM_PEND_TERMINATE = 0x04;
inline constexpr uint8_t TLM_PEND_ADVISE = 0x08;
inline constexpr uint8_t TLM_PEND_REQUEST = 0x10;
inline constexpr uint8_t TLM_PEND_UNADVISE = 0x20;

int TlmInit(HINSTANCE instance);
TlmLink* TlmCreateLink(HWND owner, uint16_t format, const char* text, TlmLinkProc callback, void* context);
void TlmUpdateOwner(HWND owner);
void TlmRefreshOwner(HWND owner, int all);
int TlmQueueLinkUpdate(TlmLink* link);
int TlmTerminateLink(TlmLink* link);
TlmLink* TlmCopyLink(HWND owner, TlmLink* link);
void TlmSetOwnerActive(HWND owner, int on);
int TlmLinkRecordSize();
int TlmGetLinkRecord(TlmLink* link, void* record, int size);
TlmLink* TlmCreateLinkFromRecord(HWND owner, const void* record, int size, TlmLinkProc callback, void* context);
int TlmSetClientContext(TlmLink* link, void* context);
void* TlmQueryClientContext(TlmLink* link);
int TlmSetLinkActive(TlmLink* link, int on);
int TlmSetLinkAutomatic(TlmLink* link, int on);
int TlmSetInitialTimeDate(TlmLink* link, uint32_t stamp);
uint32_t TlmQueryTimeDate(TlmLink* link);
TlmLink* EnumLinks(HWND owner, TlmLink* previous);
TlmLink* TlmNextLink(HWND owner, TlmLink* previous);
TlmLink* TlmEnumServers(HWND owner, TlmLink* previous);
int TlmCountLinksOfFormat(HWND owner, uint16_t format);
// Kinds: 1 the link text, 2 the application, 3 the topic, 4 the item.
int TlmQueryString(TlmLink* link, int kind, char* buffer, int size);
int TlmGetClipboardLink(HWND owner, int kind, char* buffer, int size);
int TlmFormatLinkString(const char* application, const char* topic, const char* item, char* buffer, int size);
int TlmLinkStringPart(const char* application, const char* topic, const char* item, int kind, char* buffer,
                      int size);
// On success three strings the caller frees with delete[]; on failure all null and 9514.
int TlmParseLinkString(const char* text, char** application, char** topic, char** item);
// The item of a link text as a cell range (a range text, not a name: no file is opened);
// 0, or the error, with the error stack cleared (a quiet test).
int TlmLinkRange(const char* text, TlmCellRange* range);
// The link text with its item replaced by the range's text form (A1..B5, A:A1..B:C9).
int TlmCanonicalLink(const char* text, const TlmCellRange* range, char* buffer, int size);
uint16_t TlmQueryFormat(TlmLink* link);
TlmLinkProc TlmQueryCallback(TlmLink* link);
uint16_t TlmQueryStatus(TlmLink* link);  // state in the low byte, reported bits in the high byte
TlmLink* TlmReplaceLink(TlmLink* old, const char* text, HWND owner, uint16_t format, TlmLinkProc callback,
                        void* context);

// The update cycle.
void TlmUpdateLinks(HWND owner, int all);
void TlmConnectServer(TlmLink* link, int all);
int TlmInitiate(TlmLink* link);
void TlmPump(HWND owner, TlmLink* link);
// Sends one execute and waits for its answer: 0 when the server took it, else 1.
int TlmExecute(TlmLink* link, const char* command, uint32_t timeoutMs);
// The update of a server-topic whose source is a data file: 0, 1 (not a file
// source) or the data-file layer's error.
int TlmUpdateFileLinks(TlmLink* link, int all);
// Text data for a cell-table link: rows end in CR LF, cells are separated by tabs.
void TlmMeasureText(const char* text, TlmCellRange* range);
void TlmDeliverText(const char* text, TlmLink* link, TlmCell* cell);
void TlmDeliverTable(TlmLink* link, const char* text);
LRESULT DDEPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// 1 when the handle names a link that was made and not freed (nothing is reported).
int TlmIsLink(const TlmLink* link);
// As TlmIsLink, but a bad handle shows the debug box and pushes 9503 with the operation's name.
int TlmValidate(const TlmLink* link, const char* operation);

// Starting a link's server (the program itself, or one WIN.INI's [Embedding] names).
// 1 when the server can be started; its command line goes into the buffer.
int TlmSupportsOLE(TlmLink* link, char* buffer, int size);
TlmLink* TlmOpenSystemTopic(TlmLink* link);
// 0 when the link is connected at the end, 1 when no System link could be made,
// else the error reported.
int TlmOpenServer(TlmLink* link);
// Shows the link's item in its server (a data file: the client is asked to show it).
int TlmActivateServer(TlmLink* link);

// Test support: every link and node is dropped (their windows with them).
void TlmResetForTest();
