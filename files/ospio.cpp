// The native container: logical records in chunks, the header record, the
// opening check and the presentation information record.
#include "files/ospio.h"

#include <algorithm>
#include <cstring>

#include "app/err.h"
#include "files/filecmd.h"
#include "files/tool.h"

namespace {

constexpr uint8_t kSignature[4] = {'K', 'U', 'V', 'O'};
constexpr uint8_t kMagic[4] = {'O', 'S', 'P', 'R'};

uint32_t Corrupt() {
  ErrPush(ERR_ERROR, ERR_OSP_CORRUPT);
  return static_cast<uint32_t>(-1);
}

}  // namespace

uint32_t OspIOWriteRec(IOFile* file, uint16_t tag, uint16_t length, const void* data) {
  if (length <= IO_MAX_RECORD) return IOPutRec(file, tag, length, data);  // one physical record
  if (length > OSP_MAX_LOGICAL) {
    ErrPush(ERR_ERROR, ERR_OSP_TOO_LARGE);
    return static_cast<uint32_t>(-1);
  }
  const auto* p = static_cast<const uint8_t*>(data);
  uint16_t left = length;
  do {
    const bool more = left > IO_MAX_RECORD;
    const uint16_t n = more ? IO_MAX_RECORD : left;
    if (uint32_t e = IOPutRec(file, more ? static_cast<uint16_t>(tag | OSP_CONTINUED) : tag, n, p)) return e;
    p += n;
    left = static_cast<uint16_t>(left - n);
  } while (left > 0);
  return 0;
}

uint32_t OspIOReadRec(IOFile* file, uint16_t* tag, uint16_t* length, void* buffer) {
  *tag = IO_END_RECORD;
  *length = 0;
  auto* at = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  uint16_t previous = 0;
  for (;;) {
    uint16_t t = 0, n = 0;
    // A physical record goes straight to its place while a whole one still fits
    // there; near the end of the buffer it is read into a scratch block first,
    // so a chain longer than the caller's buffer is refused before anything is
    // written past it.
    uint8_t chunk[IO_MAX_RECORD];
    const bool direct = total + IO_MAX_RECORD <= OSP_MAX_LOGICAL;
    if (uint32_t e = IOGetRec(file, &t, &n, direct ? at + total : chunk)) {
      // A record cut short or with an impossible length means the file itself
      // is damaged: say so in the container's terms, not the record layer's.
      if (e == ERR_IO_REC_LENGTH) return Corrupt();
      ErrPush(ERR_ERROR, static_cast<uint16_t>(e));
      return e;
    }
    if (previous != 0 && static_cast<uint16_t>(t | OSP_CONTINUED) != previous) return Corrupt();
    if (total + n > OSP_MAX_LOGICAL) return Corrupt();
    if (!direct) std::memcpy(at + total, chunk, n);
    total += n;
    previous = t;
    if (t == IO_END_RECORD || !(t & OSP_CONTINUED)) break;
  }
  *tag = previous;
  *length = static_cast<uint16_t>(total);
  return 0;
}

void ToolInitHeader(uint8_t* h, const PresDocFile* binding) {
  std::memcpy(h, kSignature, 4);
  OspPut16(h + 4, OSP_HEADER_SIZE);
  OspPut16(h + 6, 4);
  OspPut16(h + 8, 1);
  OspPut16(h + 10, 0);
  OspPut16(h + 12, 8);
  std::memset(h + 48, 0, 10);
  OspPut16(h + 58, binding != nullptr ? binding->resMode : 1);
}

int ToolIsHeader(const uint8_t* h, uint16_t tag, uint16_t length) {
  if (tag != OSP_TAG_HEADER || length != OSP_HEADER_SIZE || OspGet16(h + 4) != OSP_HEADER_SIZE) return 0;
  if (std::memcmp(h, kSignature, 4) != 0) return 0;
  const uint16_t minor = OspGet16(h + 6), major = OspGet16(h + 8);
  return major == 0 || (major == 1 && minor <= 4) ? 1 : 0;
}

uint32_t ToolReadHeader(PresDocFile* binding, uint8_t* header) {
  IOFile* f = binding != nullptr ? (binding->resFile != nullptr ? binding->resFile : binding->file) : nullptr;
  uint16_t tag = 0, length = 0;
  uint8_t record[IO_MAX_RECORD];  // the first record may claim any length
  if (f == nullptr || IOSeek(f, 0, 0, nullptr) != 0 || IOGetRec(f, &tag, &length, record) != 0 ||
      !ToolIsHeader(record, tag, length)) {
    ErrClear();
    ErrPush(ERR_ERROR, ERR_OSP_BAD_HEADER);
    return ERR_OSP_BAD_HEADER;
  }
  std::memcpy(header, record, OSP_HEADER_SIZE);
  return 0;
}

uint32_t DrwWriteHeader(const PresDocFile* binding, IOFile* file, uint32_t saveFlags) {
  uint8_t h[OSP_HEADER_SIZE] = {};
  ToolInitHeader(h, binding);
  const bool old = (saveFlags & OSP_SAVE_OLD_FORMAT) != 0;
  const uint32_t version = old ? OSP_VERSION_8 : OSP_VERSION_9;
  // The version is stored minor word first.
  OspPut16(h + 14, static_cast<uint16_t>(version & 0xFFFF));
  OspPut16(h + 16, static_cast<uint16_t>(version >> 16));
  std::memcpy(h + 18, h + 14, 4);
  std::memcpy(h + 22, kMagic, 4);
  OspPut16(h + 44, 10);
  OspPut16(h + 46, 10);
  OspPut16(h + 60, 0xFFFF);
  OspPut16(h + 62, 0xFFFF);
  if (uint32_t e = OspIOWriteRec(file, OSP_TAG_HEADER, OSP_HEADER_SIZE, h)) return e;
  if (old) return 0;
  const uint8_t marker[8] = {};
  return OspIOWriteRec(file, OSP_TAG_FORMAT9, sizeof marker, marker);
}

uint32_t OspCheckHeader(PresDocFile* binding, const char* path, uint32_t* version) {
  *version = 0;
  uint8_t h[OSP_HEADER_SIZE];
  uint32_t e = ToolReadHeader(binding, h);
  if (e == 0) *version = OspGet32(h + 18);
  if (e != 0 || std::memcmp(h + 22, kMagic, 4) != 0) {
    ErrPush1(ERR_ERROR, ERR_OSP_NOT_NATIVE, path);
    e = ERR_OSP_NOT_NATIVE;
  }
  const uint16_t major = static_cast<uint16_t>(*version >> 16);
  if (major != 8 && major != 9) {
    ErrPush(ERR_ERROR, ERR_OSP_VERSION);
    e = ERR_OSP_VERSION;
  }
  return e;
}

uint32_t OspIOOpenFile(const char* path, PresDocFile** binding, uint32_t* version, uint16_t readOnly) {
  *binding = nullptr;
  *version = 0;
  if (FileCmdCheckOpen(path) != 0) return ERR_FILE_ALREADY_OPEN;
  PresDocFile* b = nullptr;
  if (int e = ToolOpenFile(path, &b, readOnly ? 0 : 1, nullptr)) return static_cast<uint32_t>(e);
  const uint32_t e = OspCheckHeader(b, path, version);
  if (e != 0) {
    ToolCloseFile(b);
    return e;
  }
  *binding = b;
  return 0;
}

int DrwReadPresInfo(uint8_t* info, uint16_t length, const uint8_t* data, uint32_t version) {
  int expected = OSP_PRESINFO_SIZE;
  if (length < 621) {
    info[620] = 3;
    expected = 620;
  }
  if (length < 620) {
    info[364] = 0;
    expected = 364;
  }
  if (length < 364) {
    // The show settings of files older than them: continuous, automatic, 5 s, first to last page.
    const uint16_t show[5] = {0, 0, 5, 1, 0};
    for (int i = 0; i < 5; ++i) OspPut16(info + 354 + 2 * i, show[i]);
    expected = 354;
  }
  std::memcpy(info, data, std::min<int>(length, expected));
  // Names are used as C strings: a file that did not end them gets them ended.
  info[2 + 255] = 0;
  info[364 + 255] = 0;
  const uint16_t major = static_cast<uint16_t>(version >> 16), minor = static_cast<uint16_t>(version & 0xFFFF);
  if (major <= 8 && minor == 0 && OspGet16(info) != 0) OspPut16(info, 2);
  return length >= expected ? 1 : 0;
}
