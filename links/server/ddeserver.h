// The DDE server: other programs ask for pictures of the pages of the open
// presentations, advise on them and run a few commands. Its application name is
// "VXW"; its topics are "System" and each open presentation (its file name, or
// the window title of one not saved yet); its items are page names, the
// presentation's pages first and then its master pages; the only format is a
// metafile picture of the page. Each conversation has a hidden window of class
// "Vexamo.DDE_SWind" that takes the client's messages.
#pragma once

#include <cstdint>

#include "win/windows.h"

struct PresInst;
struct GPage;
struct TlmServConv;

// One advised item of a conversation. The page is bound lazily by name and
// unbound when the page goes or is renamed.
struct TlmServAdvise {
  TlmServAdvise* next;
  TlmServConv* conv;
  GPage* page;
  char* itemName;
  int16_t changed;
  int16_t ackReq;    // the client asks to acknowledge each DATA
  int16_t deferUpd;  // the client wants the notice without the data
};

inline constexpr uint16_t kTlmServSignature = 0x6262;
// Conversation states.
inline constexpr uint8_t kServTerminateOut = 0x01;  // our TERMINATE is out, the client's awaited
inline constexpr uint8_t kServAckOut = 0x02;        // a DATA asking for an ACK is out
inline constexpr uint8_t kServToClose = 0x10;

struct TlmServConv {
  TlmServConv* next;
  TlmServAdvise* advises;
  uint16_t signature;
  PresInst* pres;  // null for the System topic
  HWND owner;      // the MDI client for System, else the presentation window
  HWND own;        // the conversation's hidden window
  HWND client;
  uint8_t state;
  HGLOBAL dataBlock;  // the last DATA block posted
};

// Hands the server's entries to the frame and the presentations, and the link
// manager to the metafile objects (start-up).
void TlmServJoin();

// Parts of the server that tests look at directly.
// Runs the execute text of a conversation: 1 when every command succeeded.
int TlmServExecute(TlmServConv* conv, const char* commands);
// The topic name of a presentation: its file's path, else its window title.
void TlmServTopicName(PresInst* pres, char* out, int size);
GPage* TlmServFindPageByName(PresInst* pres, const char* name);
// The conversations of a presentation (null: the System topic's).
TlmServConv* TlmServConversations(PresInst* pres);
