// Starting a link's server and showing its item: the program itself, or a program
// that WIN.INI's [Embedding] section names, driven through its System topic with
// StdOpenDocument, StdShowItem and StdExit.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/err.h"
#include "app/modeind.h"
#include "app/tavapp.h"
#include "links/datafile.h"
#include "links/tlmlink.h"
#include "links/tlmutil.h"

namespace {

constexpr uint16_t kOwnNameString = 8920;  // the program's own DDE name
constexpr uint32_t kOpenWaitMs = 60000;
constexpr uint32_t kShowWaitMs = 10000;
constexpr uint16_t kErrNoAutoLoad = 9516;  // "Server for link does not support automatic loading: %s"
constexpr uint16_t kErrCannotLoad = 9517;  // "Unable to load server for link %s"
constexpr uint16_t kErrActivate = 9519;    // "Unable to activate server for link"
constexpr uint16_t kErrNoAnswer = 9520;    // "Server for link does not respond: %s"
constexpr uint16_t kErrNoFile = 9581;      // "Cannot find file %s"

std::string Part(TlmLink* link, int kind) {
  char text[256] = "";
  TlmQueryString(link, kind, text, sizeof text);
  return text;
}

int Report(TlmLink* link, uint16_t id, uint32_t flags = ERR_ERROR) {
  ErrPush1(flags, id, Part(link, 1).c_str());
  return id;
}

std::string OwnName() {
  char name[32] = "";
  if (LoadString(App().resources, kOwnNameString, name, sizeof name) <= 0) std::snprintf(name, sizeof name, "Vxw");
  return name;
}

// The command line of the application's [Embedding] entry: its third field.
std::string EmbeddingCommand(const char* application) {
  char entry[512] = "";
  GetProfileString("Embedding", application, "", entry, sizeof entry);
  const char* p = entry;
  for (int field = 0; field < 2 && p; ++field) {
    p = std::strchr(p, ',');
    if (p) ++p;
  }
  if (p == nullptr) return "";
  std::string command = p;
  const size_t comma = command.find(',');
  if (comma != std::string::npos) command.resize(comma);
  return command;
}

// A topic or item is put between double quotes in the commands the server runs:
// one that holds a quote or a bracket could add commands of its own, so it is refused.
bool SafeInCommand(const std::string& s) { return s.find_first_of("\"[]") == std::string::npos; }

// The System link goes: its TERMINATE is sent now (errors stay for the caller to show).
void EndSystemLink(TlmLink* system) {
  HWND owner = system->owner;
  TlmTerminateLink(system);
  if (TlmIsLink(system)) TlmPump(owner, system);
}

}  // namespace

int TlmSupportsOLE(TlmLink* link, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  if (link == nullptr || !TlmValidate(link, "TlmSupportsOLE")) return 0;
  const std::string app = Part(link, 2);
  if (TlmSameName(app.c_str(), OwnName().c_str())) return 1;
  const std::string command = EmbeddingCommand(app.c_str());
  if (command.empty()) return 0;
  if (buffer && size > 2) {
    if (static_cast<int>(command.size()) >= size) return 0;
    std::memcpy(buffer, command.c_str(), command.size() + 1);
  }
  return 1;
}

TlmLink* TlmOpenSystemTopic(TlmLink* link) {
  char text[256];
  if (TlmFormatLinkString(Part(link, 2).c_str(), "System", "Status", text, sizeof text) != 0) {
    ErrClear();
    return nullptr;
  }
  TlmLink* system = TlmCreateLink(link->owner, 1, text, nullptr, nullptr);
  if (system == nullptr) {
    ErrClear();
    return nullptr;
  }
  TlmSetLinkAutomatic(system, 0);
  TlmInitiate(system);
  system->pending = static_cast<uint8_t>(system->pending & ~TLM_PEND_ADVISE);  // only executes go on it
  ErrClear();
  return system;
}

int TlmOpenServer(TlmLink* link) {
  if (!TlmValidate(link, "TlmOpenServer")) return TLM_ERR_INVALID_HANDLE;
  if (link->server) return 0;
  const std::string app = Part(link, 2), topic = Part(link, 3), item = Part(link, 4);
  if (!DataFileNeedsDde(app.c_str())) return Report(link, kErrNoAutoLoad);
  TlmConnectServer(link, 0);
  ErrClear();
  if (link->server) return 0;
  if (!SafeInCommand(topic) || !SafeInCommand(item)) {
    ErrPush1(ERR_ERROR, TLM_ERR_STRING, Part(link, 1).c_str());
    return TLM_ERR_STRING;
  }
  char command[256];
  if (!TlmSupportsOLE(link, command, sizeof command)) return Report(link, kErrNoAutoLoad);
  TlmLink* system = TlmOpenSystemTopic(link);
  if (system == nullptr) return 1;
  BusyBegin();
  int result = 0;
  bool started = false;
  if (system->server == 0 && command[0] != 0) {
    const std::string line = std::string(command) + " -Embedding";
    const UINT rc = WinExec(line.c_str(), SW_SHOWNA);
    if (rc < 32) {
      if (rc == 2)
        ErrPush1(ERR_WARNING, kErrNoFile, command);
      else
        Report(link, kErrCannotLoad);
      result = rc == 2 ? kErrNoFile : kErrCannotLoad;
      EndSystemLink(system);
      BusyEnd();
      return result;
    }
    started = true;
    system->state = static_cast<uint8_t>(system->state & ~TLM_CONNECT_TRIED);
    TlmInitiate(system);
    system->pending = static_cast<uint8_t>(system->pending & ~TLM_PEND_ADVISE);
    ErrClear();
  }
  if (system->server) {
    const std::string open = "[StdOpenDocument(\"" + topic + "\")]";
    const int refused = TlmExecute(system, open.c_str(), kOpenWaitMs);
    const bool answered = !(system->outstanding & TLM_OUT_EXECUTE);
    if (!answered) {
      result = Report(link, kErrNoAnswer);
    } else if (refused) {
      if (started) TlmExecute(system, "[StdExit]", kShowWaitMs);
      result = Report(link, kErrCannotLoad);
    } else {
      link->state = static_cast<uint8_t>(link->state & ~TLM_CONNECT_TRIED);
      TlmConnectServer(link, 0);
      const std::string show = "[StdShowItem(\"" + item + "\",FALSE)]";
      TlmExecute(link, show.c_str(), kShowWaitMs);
      if (link->outstanding & TLM_OUT_EXECUTE) result = Report(link, kErrNoAnswer);
    }
  } else {
    result = Report(link, kErrCannotLoad);
  }
  EndSystemLink(system);
  BusyEnd();
  return result;
}

int TlmActivateServer(TlmLink* link) {
  if (!TlmValidate(link, "TlmActivateServer")) return TLM_ERR_INVALID_HANDLE;
  const int opened = TlmOpenServer(link);
  BusyBegin();
  if (opened != 0) {
    // A data file with no program to start for it: the client shows the file itself.
    const std::string app = Part(link, 2);
    if (DataFileIsDriverName(app.c_str()) && (!DataFileNeedsDde(app.c_str()) || !TlmSupportsOLE(link, nullptr, 0))) {
      ErrClear();
      if (link->callback) link->callback(TLM_MSG_OPEN_SOURCE, link->context, 0, nullptr);
    } else {
      TlmPump(link->owner, link);
    }
    BusyEnd();
    return opened;
  }
  const std::string item = Part(link, 4);
  int result = 1;
  if (SafeInCommand(item)) {
    const std::string show = "[StdShowItem(\"" + item + "\")]";
    result = TlmExecute(link, show.c_str(), kShowWaitMs);
  }
  if (result != 0) ErrPush(ERR_ERROR, kErrActivate);
  TlmPump(link->owner, link);
  BusyEnd();
  return result;
}
