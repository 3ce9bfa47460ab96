// Bindings, reservations, backups and the save through a temporary file.
#include "files/tool.h"

#include <cstdio>
#include <cstring>

#include "app/err.h"
#include "app/tavapp.h"
#include "app/mm.h"
#include "app/tavdlg.h"
#include "files/ospio.h"
#include "win/windows.h"

namespace {

constexpr uint16_t kStrReadOnly = 9104;  // " (RO)"
constexpr uint16_t kStrChangedAsk = 9614;  // the question before a file changed since it was read is written over
constexpr WORD kDosPathNotFound = 3, kDosAccessDenied = 5, kDosWriteProtected = 19, kDosSharing = 32, kDosLock = 33;
constexpr uint16_t kErrNoFolder = 9593;  // "Cannot find directory %s"
constexpr WORD kRequestProbe = 0x20A2;   // read and write, deny write: as the reservation opens
constexpr WORD kRequestSole = 0x2012;    // read and write, deny all: nobody else has it open
constexpr uint16_t kDlgNetwork = 17;
constexpr int kGet = 214, kRelease = 224, kAutomatic = 244, kManual = 254;

struct Oem {
  char text[IO_PATH_SIZE];
  explicit Oem(const char* ansi) { AnsiToOem(ansi, text); }
};

uint32_t BadPointer(const char* variable, const char* operation) {
  ErrPush2(ERR_ERROR, ERR_BAD_POINTER, variable, operation);
  return ERR_BAD_POINTER;
}

uint32_t PushPath(uint16_t id, const char* path) {
  ErrPush1(ERR_ERROR, id, path);
  return id;
}

// True when the newest message on the error stack is id (already said, with its name).
bool NewestIs(uint32_t id) {
  const int n = ErrCount(0, nullptr, nullptr);
  DWORD newest = 0;
  if (n > 0) ErrCount(n - 1, nullptr, &newest);
  return n > 0 && newest == id;
}

bool ToolFileExists(const char* ansiPath) {
  IOFindRecord r{};
  return IOFindFile(Oem(ansiPath).text, &r) != 0;
}

void RefreshStamp(PresDocFile* b) {
  IOFindRecord r{};
  if (IOFindFile(Oem(b->path).text, &r)) b->stamp = r;
}

bool IsDevice(IOFile* f) {
  uint16_t kind = 1;
  return IOHandleType(f, &kind, nullptr) == 0 && kind != 1;
}

// Why the file at path cannot be written (0: it can): someone else holds it,
// the file is read-only, or its disk is.
uint32_t WriteRefusal(const char* ansiPath) {
  HFILE h = HFILE_ERROR;
  const WORD e = DosOpen(Oem(ansiPath).text, kRequestProbe, &h);
  if (e == 0) {
    DosClose(h);
    return 0;
  }
  switch (e) {
    case kDosSharing:
    case kDosLock: return PushPath(ERR_TOOL_NOT_RESERVED, ansiPath);
    case kDosAccessDenied: return PushPath(ERR_TOOL_FILE_READ_ONLY, ansiPath);
    case kDosWriteProtected: return PushPath(ERR_TOOL_DISK_READ_ONLY, ansiPath);
    default: IOSysError(e); return PushPath(ERR_TOOL_CANT_OPEN, ansiPath);
  }
}

// Opens the reservation of the binding's path (the file held for writing). A new
// file is created with the spelling typed (ANSI; null: the binding's path).
uint32_t ToolReserve(PresDocFile* b, const char* typed = nullptr) {
  if (b->file != nullptr && b->file->access == IO_ACCESS_WRITE) {
    b->fileIsReserved = 1;
    b->resFile = b->file;
  } else if (b->resFile == nullptr) {
    const uint16_t mode = ToolFileExists(b->path) ? IO_RECORD_RW : IO_RECORD_NEW;
    IOFile* f = nullptr;
    if (uint32_t e = IOOpen(Oem(mode == IO_RECORD_NEW && typed != nullptr ? typed : b->path).text, mode, &f)) {
      // The message names the cause: a folder that may not be written, or none.
      if (mode == IO_RECORD_NEW && e == ERR_DOS_BASE + kDosAccessDenied) {
        ErrClear();
        return PushPath(ERR_TOOL_FOLDER_READ_ONLY, b->path);
      }
      if (mode == IO_RECORD_NEW && e == ERR_DOS_BASE + kDosPathNotFound) {
        ErrClear();
        char folder[IO_PATH_SIZE];
        IOSplitName(b->path, folder, nullptr);
        ErrPush1(ERR_ERROR, kErrNoFolder, folder);
        return kErrNoFolder;
      }
      if (mode == IO_RECORD_RW) {
        ErrClear();
        if (uint32_t why = WriteRefusal(b->path)) return why;
      }
      PushPath(ERR_TOOL_CANT_OPEN, b->path);
      return e;
    }
    if (IsDevice(f)) {
      IOClose(f, 1);
      return PushPath(ERR_TOOL_BAD_NAME, b->path);
    }
    b->resFile = f;
    b->resOpenMode = mode;
    if (mode == IO_RECORD_NEW) b->flags |= TOOL_CREATED | TOOL_NEW | TOOL_RES_MADE;
  }
  b->resState = 1;
  b->resMode = 1;
  b->reserveTag = 0x10;
  RefreshStamp(b);
  return 0;
}

uint32_t ToolRelease(PresDocFile* b) {
  uint32_t result = 0;
  bool notReady = false;
  if (b->resFile != nullptr && b->resFile != b->file) {
    IOCommit(b->resFile);
    if (IOSetStamp(b->resFile, &b->stamp) != 0) ErrClear();
    const uint32_t e = IOClose(b->resFile, 0);
    if (e == ERR_DRIVE_NOT_READY || e == ERR_DOS_BASE + 1) {
      ErrClear();
      notReady = e == ERR_DRIVE_NOT_READY;
    } else if (e != 0) {
      result = e;
    } else {
      RefreshStamp(b);
    }
  }
  b->resFile = nullptr;
  b->resState = 0;
  b->fileIsReserved = 0;
  if ((b->flags & TOOL_CREATED) && b->file == nullptr && ToolFileExists(b->path) && !notReady) {
    if (IOSysDelete(Oem(b->path).text) != 0) {
      ErrClear();
      ErrPush1(ERR_WARNING, ERR_TOOL_DELETE, b->path);
    }
    b->flags &= static_cast<uint16_t>(~(TOOL_CREATED | TOOL_RES_MADE));
  }
  return result;
}

PresDocFile* NewBinding() {
  auto* b = static_cast<PresDocFile*>(MMBlkAlloc(sizeof(PresDocFile), 0));
  if (b == nullptr) {
    ErrPush(ERR_ERROR, ERR_NOMEMORY);
    return nullptr;
  }
  std::memset(b, 0, sizeof *b);
  return b;
}

int Normalise(const char* path, char* out) {
  char oem[IO_PATH_SIZE], full[IO_PATH_SIZE];
  AnsiToOem(path, oem);
  if (int e = IOParsePath(oem, full)) return e;
  OemToAnsi(full, out);
  return 0;
}

// The closing half of a binding's files; errors are returned, not pushed again.
uint32_t CloseFiles(PresDocFile* b) {
  uint32_t e = ToolRelease(b);
  if (b->file != nullptr) {
    const uint32_t c = IOClose(b->file, 0);
    b->file = nullptr;
    if (e == 0) e = c;
  }
  return e;
}

void DiscardSave(PresDocFile* b) {
  if (b->saveFile != nullptr) {
    IOClose(b->saveFile, 1);
    b->saveFile = nullptr;
  }
  if (b->saveTemp[0] != 0) {
    DosDelete(b->saveTemp);
    b->saveTemp[0] = 0;
  }
}

// Temporary files of saves of this program that ended without finishing (the
// program was killed, the machine stopped): each goes at the next save in its
// folder. One that another save still has open, that this user may not write,
// or that does not begin as a presentation file does, is left alone.
void ClearStaleTemporaries(const char* folder) {
  char pattern[IO_PATH_SIZE];
  std::snprintf(pattern, sizeof pattern, "%s", folder);
  if (IOAppendPath(pattern, "~TAV????.TMP") != 0) {
    ErrClear();
    return;
  }
  DOSFINDDATA d{};
  for (WORD e = DosFindFirst(pattern, 0, &d); e == 0; e = DosFindNext(&d)) {
    char path[IO_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s", folder);
    if (IOAppendPath(path, d.name) != 0) {
      ErrClear();
      continue;
    }
    HFILE h = HFILE_ERROR;
    if (DosOpen(path, kRequestSole, &h) != 0) continue;
    char head[8] = {};
    WORD got = 0;
    const bool ours = DosRead(h, head, sizeof head, &got) == 0 && (got == 0 || (got == 8 && std::memcmp(head + 4, "KUVO", 4) == 0));
    DosClose(h);
    if (ours) DosDelete(path);
  }
}

// A fresh temporary record file beside the file the document's name leads to
// (through its symbolic links), so that putting it in the document's place is a
// rename within one folder. Where that folder may not be written but the
// document may, the temporary file goes to the private folder of temporary
// files and the finished file is then written over the document in place.
uint32_t OpenTemporary(PresDocFile* b) {
  char target[IO_PATH_SIZE], folder[IO_PATH_SIZE];
  if (DosResolveLinks(Oem(b->path).text, target, sizeof target) != 0) std::snprintf(target, sizeof target, "%s", Oem(b->path).text);
  IOSplitName(target, folder, nullptr);
  ClearStaleTemporaries(folder);
  uint32_t e = 0;
  for (unsigned n = 0; n < 1000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "~TAV%04X.TMP", (GetTickCount() + n * 7919u) & 0xFFFF);
    char temp[IO_PATH_SIZE];
    std::snprintf(temp, sizeof temp, "%s", folder);
    if (int pe = IOAppendPath(temp, name)) return static_cast<uint32_t>(pe);
    IOFindRecord r{};
    if (IOFindFile(temp, &r)) continue;
    e = IOOpen(temp, IO_RECORD_NEW, &b->saveFile);
    break;
  }
  if (e == ERR_DOS_BASE + kDosAccessDenied && b->saveFile == nullptr && ToolFileExists(b->path)) {
    ErrClear();
    char temp[IO_PATH_SIZE];
    if (GetTempFileName(0, "TAV", 0, temp) != 0) {
      char privateFolder[IO_PATH_SIZE];
      IOSplitName(temp, privateFolder, nullptr);
      DosDelete(temp);
      ClearStaleTemporaries(privateFolder);
      e = IOOpen(temp, IO_RECORD_NEW, &b->saveFile);
    } else {
      e = PushPath(ERR_TOOL_CANT_OPEN, b->path);
    }
  }
  if (e != 0 || b->saveFile == nullptr) {
    if (e == ERR_DOS_BASE + kDosAccessDenied) {
      ErrClear();
      return PushPath(ERR_TOOL_FOLDER_READ_ONLY, b->path);
    }
    return e != 0 ? e : PushPath(ERR_TOOL_CANT_OPEN, b->path);
  }
  // The new file is the document's from its first byte: mode, group and owner.
  DosCopyFileMode(static_cast<HFILE>(b->saveFile->handle), target);
  std::snprintf(b->saveTemp, sizeof b->saveTemp, "%s", b->saveFile->path);
  return 0;
}

// True when the file on disk is still the one this binding read (its stamp and
// size), or the user chose to write over the newer one.
bool UnchangedOrOverwrite(PresDocFile* b) {
  IOFindRecord now{};
  if (!IOFindFile(Oem(b->path).text, &now)) return true;
  if (now.writeDate == b->stamp.writeDate && now.writeTime == b->stamp.writeTime && now.size == b->stamp.size) return true;
  char format[300] = "", text[600];
  if (App().resources == 0 || LoadString(App().resources, kStrChangedAsk, format, sizeof format) <= 0)
    std::snprintf(format, sizeof format, "File %%s was changed on disk after it was opened here. Save over it?");
  std::snprintf(text, sizeof text, format, b->path);
  return MessageBox(App().frame, text, "File Save", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace

void ToolDisplayName(const PresDocFile* b, char* out) {
  char oem[IO_PATH_SIZE], rel[IO_PATH_SIZE];
  AnsiToOem(b->path, oem);
  if (IORelativePath(nullptr, oem, rel) != 0) {
    ErrClear();
    std::snprintf(rel, sizeof rel, "%s", oem);
  }
  OemToAnsi(rel, out);
  if (!b->fileIsReserved) {
    char ro[32];
    if (App().resources == 0 || LoadString(App().resources, kStrReadOnly, ro, sizeof ro) <= 0)
      std::snprintf(ro, sizeof ro, " (RO)");
    std::snprintf(out + std::strlen(out), IO_PATH_SIZE - std::strlen(out), "%s", ro);
  }
}

int ToolOpenFile(const char* path, PresDocFile** binding, int mode, char* displayName) {
  PresDocFile* b = NewBinding();
  if (b == nullptr) return ERR_NOMEMORY;
  uint32_t e = static_cast<uint32_t>(Normalise(path, b->path));
  IOFile* f = nullptr;
  bool readWrite = false;
  if (e == 0 && mode == 1) {
    readWrite = IOOpen(Oem(b->path).text, IO_RECORD_RW, &f) == 0;
    ErrClear();
  }
  if (e == 0 && !readWrite) {
    e = IOOpen(Oem(b->path).text, IO_RECORD_READ, &f);
    if (e != 0 && e != ERR_NOMEMORY && e != ERR_TOOL_BAD_NAME) {
      ErrClear();
      e = PushPath(ERR_TOOL_NO_FILE, b->path);
    }
  }
  if (e == 0 && IsDevice(f)) {
    IOClose(f, 1);
    f = nullptr;
    e = PushPath(ERR_TOOL_BAD_NAME, b->path);
  }
  if (e == 0) {
    b->resState = readWrite ? 1 : 0;
    uint8_t header[IO_MAX_RECORD];  // the first record may claim any length
    uint16_t tag = 0, length = 0;
    if (IOGetRec(f, &tag, &length, header) != 0 || !ToolIsHeader(header, tag, length)) {
      ErrClear();
      b->resState = 0;
      IOClose(f, 1);
      f = nullptr;
      e = PushPath(ERR_OSP_BAD_HEADER, b->path);
    } else {
      b->resMode = OspGet16(header + 58) != 0 ? 1 : 0;
      if (!readWrite || b->resMode == 0) {
        if (readWrite) IOClose(f, 1);
        else b->file = f;
        b->resState = 0;
      } else {
        b->resFile = f;
        b->resOpenMode = IO_RECORD_RW;
        b->fileIsReserved = 1;
        b->file = f;
      }
      if (b->file != nullptr) IOSeek(b->file, 0, 0, nullptr);
    }
  }
  if (e == 0 && b->file == nullptr) {
    e = IOOpen(Oem(b->path).text, IO_RECORD_READ, &b->file);
    if (e != 0) ErrPush(ERR_ERROR, static_cast<uint16_t>(e));
  }
  if (e != 0) {
    CloseFiles(b);
    MMBlkFree(b);
    return static_cast<int>(e);
  }
  RefreshStamp(b);
  if (displayName) ToolDisplayName(b, displayName);
  *binding = b;
  return 0;
}

int ToolNewFile(const char* path, PresDocFile** binding, char* displayName) {
  PresDocFile* b = NewBinding();
  if (b == nullptr) return ERR_NOMEMORY;
  uint32_t e = static_cast<uint32_t>(Normalise(path, b->path));
  if (e == 0) e = ToolReserve(b, path);
  if (e == 0) {
    b->file = b->resFile;
    b->fileIsReserved = 1;
  } else {
    CloseFiles(b);
    MMBlkFree(b);
    if (!NewestIs(e)) ErrPush(ERR_ERROR, static_cast<uint16_t>(e));
    return static_cast<int>(e);
  }
  if (displayName) ToolDisplayName(b, displayName);
  *binding = b;
  return 0;
}

int ToolSaveFile(const char* path, uint16_t backup, PresDocFile* b, char* displayName) {
  if (b == nullptr) return static_cast<int>(BadPointer("fileptr", "ToolSaveFile"));
  char target[IO_PATH_SIZE];
  if (path != nullptr) {
    if (Normalise(path, target) != 0) {
      ErrClear();
      return static_cast<int>(PushPath(ERR_DRIVE_NOT_READY, path));
    }
  } else {
    std::snprintf(target, sizeof target, "%s", b->path);
  }
  if (target[0] == 0) return static_cast<int>(PushPath(ERR_TOOL_BAD_WINDOW, target));
  const bool same = IOCompareNames(target, b->path) == 0;
  // A file that another window or program holds reserved is not written: the
  // temporary file would otherwise replace it behind the holder's back. Nor is
  // a read-only file or one on a read-only disk, and the message says which.
  if (same && b->resFile == nullptr && ToolFileExists(b->path)) {
    if (uint32_t e = WriteRefusal(b->path)) return static_cast<int>(e);
    // A copy read without the reservation: the file may have been saved by its
    // holder since. Writing over that asks first.
    if (!UnchangedOrOverwrite(b)) {
      ErrPush(ERR_ERROR, ERR_TOOL_CHANGED);
      return ERR_TOOL_CHANGED;
    }
  }
  if (backup && same && !(b->flags & TOOL_NEW) && ToolFileExists(b->path)) {
    IOFile* source = b->resFile;
    bool opened = false;
    if (source == nullptr) {
      opened = IOOpen(Oem(b->path).text, IO_RECORD_READ, &source) == 0;
      if (!opened) {
        ErrClear();
        PushPath(ERR_TOOL_NO_FILE, b->path);
      }
    }
    if (source != nullptr && IOBackupFile(source, nullptr) != 0) {
      ErrClear();
      ErrPush(ERR_WARNING, ERR_TOOL_NO_BACKUP);
      ErrShow();
    } else if (source == nullptr) {
      ErrShow();
    }
    if (opened) IOClose(source, 1);
  }
  if (!same) {
    // Save As: the binding takes the target's reservation now and keeps a copy
    // of itself, which ToolSaveEnd either releases or puts back.
    auto* old = static_cast<PresDocFile*>(MMBlkAlloc(sizeof(PresDocFile), 0));
    if (old == nullptr) {
      ErrPush(ERR_ERROR, ERR_NOMEMORY);
      return ERR_NOMEMORY;
    }
    *old = *b;
    b->file = nullptr;
    b->resFile = nullptr;
    b->resState = 0;
    b->fileIsReserved = 0;
    b->flags = 0;
    std::snprintf(b->path, sizeof b->path, "%s", target);
    if (uint32_t e = ToolReserve(b, path)) {
      *b = *old;
      MMBlkFree(old);
      return static_cast<int>(NewestIs(e) ? e : PushPath(static_cast<uint16_t>(e), target));
    }
    b->fileIsReserved = 1;
    b->file = b->resFile;
    b->saveOld = old;
  }
  if (uint32_t e = OpenTemporary(b)) {
    ToolSaveEnd(b, 0, nullptr);
    return static_cast<int>(e);
  }
  if (displayName) ToolDisplayName(b, displayName);
  return 0;
}

namespace {

// A save that did not reach the document: the temporary file goes and the
// binding is as it was before the save began.
int AbandonSave(PresDocFile* b, int written) {
  DiscardSave(b);
  b->saveDone = 0;
  if (b->saveOld != nullptr) {
    // The target's reservation goes; a target that it created goes with it.
    b->flags &= static_cast<uint16_t>(~TOOL_NEW);
    if (b->file == b->resFile) b->file = nullptr;
    CloseFiles(b);
    *b = *b->saveOld;
    MMBlkFree(b->saveOld);
    b->saveOld = nullptr;
  }
  if (written) {
    ErrPush1(ERR_ERROR, ERR_TOOL_SAVE_FAILED, b->path);
    return ERR_TOOL_SAVE_FAILED;
  }
  return 0;
}

}  // namespace

int ToolSaveCommit(PresDocFile* b) {
  if (b == nullptr || b->saveDone || b->saveFile == nullptr) return 0;
  uint32_t e = IOCommit(b->saveFile);
  if (e == 0) {
    e = IOClose(b->saveFile, 0);
    b->saveFile = nullptr;
  }
  if (e == 0) e = IOSysReplace(b->saveTemp, Oem(b->path).text);
  if (e != 0) return AbandonSave(b, 1);
  b->saveDone = 1;
  return 0;
}

int ToolSaveEnd(PresDocFile* b, int written, char* displayName) {
  if (b == nullptr) return static_cast<int>(BadPointer("fileptr", "ToolSaveEnd"));
  if (!b->saveDone) {
    if (!written) return AbandonSave(b, 0);
    if (b->saveFile == nullptr) {
      BadPointer("saveFile", "ToolSaveEnd");
      return AbandonSave(b, 1);
    }
    if (int e = ToolSaveCommit(b)) return e;
  }
  b->saveDone = 0;
  b->saveTemp[0] = 0;
  // The document on disk is now the new file: hold it again in place of the old one.
  IOFile* oldRes = b->resFile;
  IOFile* oldFile = b->file != oldRes ? b->file : nullptr;
  IOFile* f = nullptr;
  if (IOOpen(Oem(b->path).text, IO_RECORD_RW, &f) == 0) {
    b->resFile = f;
    b->file = f;
    b->fileIsReserved = 1;
    b->resState = 1;
  } else {
    ErrClear();
    b->resFile = nullptr;
    b->fileIsReserved = 0;
    b->resState = 0;
    if (IOOpen(Oem(b->path).text, IO_RECORD_READ, &b->file) != 0) {
      ErrClear();
      b->file = nullptr;
    }
  }
  // Those handles held the file just replaced, and a Save As lets go of the
  // file the document came from: what closing them says does not concern the
  // document, which is whole on disk under its name, so the user is not told
  // of it and the save stands.
  const int pending = ErrCount(0, nullptr, nullptr);
  if (oldRes != nullptr) IOClose(oldRes, 1);
  if (oldFile != nullptr) IOClose(oldFile, 1);
  b->flags &= static_cast<uint16_t>(~(TOOL_CREATED | TOOL_NEW | TOOL_RES_MADE));
  RefreshStamp(b);
  if (PresDocFile* old = b->saveOld) {
    b->saveOld = nullptr;
    const bool neverSaved = (old->flags & TOOL_CREATED) != 0;
    if (old->file == old->resFile) old->file = nullptr;
    CloseFiles(old);
    if (neverSaved && ToolFileExists(old->path)) IOSysDelete(Oem(old->path).text);
    MMBlkFree(old);
  }
  ErrDropNewerThan(pending);
  if (displayName) ToolDisplayName(b, displayName);
  return 0;
}

int ToolCloseFile(PresDocFile* b) {
  if (b == nullptr) return 0;
  DiscardSave(b);
  if (b->saveOld != nullptr) ToolSaveEnd(b, 0, nullptr);
  const bool reservedIsFile = b->resFile != nullptr && b->resFile == b->file;
  ToolRelease(b);
  if (reservedIsFile) b->resFile = nullptr;
  if (b->file == nullptr) {
    ErrPush(ERR_ERROR, ERR_TOOL_CANT_CLOSE);
    return ERR_TOOL_CANT_CLOSE;
  }
  uint32_t e = IOClose(b->file, 0);
  b->file = nullptr;
  if (e == ERR_DRIVE_NOT_READY || e == ERR_DISK_FULL) ErrClear();
  // Only a file this binding made and never saved is deleted: a document that
  // was there before stays, whatever its close answered.
  if (e != ERR_DRIVE_NOT_READY && (b->flags & TOOL_CREATED)) {
    if (IOSysDelete(Oem(b->path).text) != 0) {
      ErrClear();
      ErrPush1(ERR_WARNING, ERR_TOOL_CLOSE_DELETE, b->path);
    }
  }
  MMBlkFree(b);
  if (e == ERR_DRIVE_NOT_READY || e == ERR_DISK_FULL) return 0;
  if (e != 0) ErrPush(ERR_ERROR, static_cast<uint16_t>(e));
  return static_cast<int>(e);
}

IOFile* ToolFileRecHandle(PresDocFile* b) {
  if (b == nullptr) return nullptr;
  if (b->saveFile != nullptr) return b->saveFile;
  return b->resFile != nullptr ? b->resFile : b->file;
}

int ToolFileName(const PresDocFile* b, char* out) {
  std::snprintf(out, IO_PATH_SIZE, "%s", b != nullptr ? b->path : "");
  return 0;
}

uint16_t ToolCheckNewFile(const PresDocFile* b) {
  if (b == nullptr) {
    BadPointer("fileptr", "ToolCheckNewFile");
    return 0;
  }
  return (b->flags & TOOL_NEW) ? 1 : 0;
}

int ToolResStateQuery(const PresDocFile* b, uint16_t* state) {
  if (b == nullptr) return static_cast<int>(BadPointer("fileptr", "ToolResStateQuery"));
  if (state == nullptr) return static_cast<int>(BadPointer("pResState", "ToolResStateQuery"));
  if (b->resState > 1) return static_cast<int>(PushPath(ERR_TOOL_BAD_STATE, "ToolResStateQuery"));
  *state = b->resState;
  return 0;
}

int ToolResModeQuery(const PresDocFile* b, uint16_t* mode) {
  if (b == nullptr) return static_cast<int>(BadPointer("fileptr", "ToolResModeQuery"));
  if (mode == nullptr) return static_cast<int>(BadPointer("pResMode", "ToolResModeQuery"));
  if (b->resMode > 1) return static_cast<int>(PushPath(ERR_TOOL_BAD_MODE, "ToolResModeQuery"));
  *mode = b->resMode;
  return 0;
}

int ToolResModeSet(PresDocFile* b, uint16_t mode) {
  if (b == nullptr) return static_cast<int>(BadPointer("fileptr", "ToolResModeSet"));
  if (mode == b->resMode) return 0;
  if (mode > 1) return static_cast<int>(PushPath(ERR_TOOL_BAD_MODE, "ToolResModeSet"));
  b->resMode = mode;
  return 0;
}

int ToolResStateSet(PresDocFile* b, uint16_t state) {
  if (b == nullptr) return static_cast<int>(BadPointer("fileptr", "ToolResStateSet"));
  if (state == b->resState) return 0;
  state &= 3;
  if (state == 0) {
    if (uint32_t e = ToolRelease(b)) return static_cast<int>(e);
  } else if (state == 1) {
    IOFindRecord now{};
    if (IOFindFile(Oem(b->path).text, &now)) {
      if (now.writeDate != b->stamp.writeDate || now.writeTime != b->stamp.writeTime) {
        ErrPush(ERR_ERROR, ERR_TOOL_CHANGED);
        return ERR_TOOL_CHANGED;
      }
    } else if (!(b->flags & TOOL_NEW)) {
      return static_cast<int>(PushPath(ERR_TOOL_NO_FILE, b->path));
    }
    if (uint32_t e = ToolReserve(b)) return static_cast<int>(e);
  } else {
    return static_cast<int>(PushPath(ERR_TOOL_BAD_STATE, "ToolResStateSet"));
  }
  b->resState = state;
  return 0;
}

namespace {

struct NetworkData {
  uint16_t state, mode;
};

BOOL NetworkDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  auto* d = static_cast<NetworkData*>(DlgData(dialog));
  switch (message) {
    case WM_INITDIALOG:
      CheckRadioButton(dialog, kGet, kRelease, d->state == 1 ? kGet : kRelease);
      CheckRadioButton(dialog, kAutomatic, kManual, d->mode == 1 ? kAutomatic : kManual);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kGet:
        case kRelease: CheckRadioButton(dialog, kGet, kRelease, LOWORD(wParam)); return TRUE;
        case kAutomatic:
        case kManual: CheckRadioButton(dialog, kAutomatic, kManual, LOWORD(wParam)); return TRUE;
        case IDOK:
          d->state = IsDlgButtonChecked(dialog, kGet) ? 1 : 0;
          d->mode = IsDlgButtonChecked(dialog, kAutomatic) ? 1 : 0;
          EndDialog(dialog, 0);
          return TRUE;
        case IDCANCEL: EndDialog(dialog, 1); return TRUE;
      }
      return FALSE;
    case WM_CLOSE: EndDialog(dialog, 0); return TRUE;
  }
  return FALSE;
}

}  // namespace

int ToolNetworkOptions(PresDocFile* b, HWND owner) {
  NetworkData d{};
  if (ToolResStateQuery(b, &d.state) != 0 || ToolResModeQuery(b, &d.mode) != 0) {
    ErrShow();
    return 0;
  }
  const uint16_t before = d.state;
  if (DlgRunOwned(kDlgNetwork, NetworkDlgProc, &d, owner) != 0) return 0;
  if (ToolResModeSet(b, d.mode) != 0) ErrShow();
  if (d.state == before) return 0;
  if (ToolResStateSet(b, d.state) != 0) {
    ErrShow();
    return 0;
  }
  return 1;
}
