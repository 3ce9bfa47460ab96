// What the four picture readers share: opening, buffered bounded reading,
// scratch blocks from the image's heap, refusals, and the choice of reader.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/err.h"
#include "app/mm.h"
#include "files/iofile.h"
#include "graphics/image_input.h"

namespace {

// A device or pipe named in a presentation must not hang or feed the reader.
bool IsDiskFile(uint16_t handle) {
  WORD kind = 0, remote = 0;
  return DosHandleInfo(handle, &kind, &remote) == 0 && kind == DOS_HANDLE_DISK;
}

}  // namespace

// Returns 0 on success and -2 on failure. Closing first lets one object serve several files, and
// after a failure it holds no file and a size of 0.
int ImageInput::OpenStream(const char* path) {
  Close();
  IOFile* f = nullptr;
  if (IOOpen(path, IO_STREAM_READ, &f) != 0) {
    // The file may have moved with the presentation: try its name in the current folder.
    ErrClear();
    char name[IO_PATH_SIZE];
    if (IOSplitPath(path, nullptr, name) == 1 || IOOpen(name, IO_STREAM_READ, &f) != 0) return -2;
  }
  // The check comes before m_file is set, so Close would not see this file and the refusal has to
  // close it here.
  if (!IsDiskFile(f->handle)) {
    IOClose(f, 1);
    ErrPush1(ERR_ERROR, ERR_IMAGE_NOT_FILE, path);
    return -2;
  }
  m_file = f;
  IOGetSize(f, &m_size);
  return 0;
}

int ImageInput::OpenDos(const char* path) {
  Close();
  uint16_t h = 0;
  if (IOSysOpenRead(path, &h) != 0) return -2;
  if (!IsDiskFile(h)) {
    IOSysClose(h);
    ErrPush1(ERR_ERROR, ERR_IMAGE_NOT_FILE, path);
    return -2;
  }
  // RawRead prefers m_file, so this handle is used only because Close has just reset m_file to
  // null.
  m_handle = h;
  IOSysFileSize(h, &m_size);
  IOSysSeek(h, 0);
  return 0;
}

void ImageInput::Close() {
  if (m_file != nullptr) IOClose(m_file, 1);
  if (m_handle >= 0) IOSysClose(static_cast<uint16_t>(m_handle));
  m_file = nullptr;
  m_handle = -1;
  m_size = m_bufPos = m_cursor = m_length = 0;
}

// Requests are cut to the known size: with m_size 1000, a read of 512 at 900 asks for 100 bytes,
// and one at 1000 returns 0.
uint32_t ImageInput::RawRead(uint32_t at, uint8_t* dest, uint32_t n) {
  if (at >= m_size) return 0;
  n = std::min(n, m_size - at);
  if (m_file != nullptr) {
    // IORead takes a 16-bit count, so n must stay below 65536 on this path.
    uint16_t got = 0;
    if (IOSeek(m_file, at, 0, nullptr) != 0 || IORead(m_file, dest, static_cast<uint16_t>(n), &got) != 0) return 0;
    return got;
  }
  if (m_handle < 0) return 0;
  // The DOS read does not report its count: the known size bounds it, and what
  // it did not fill stays zero.
  std::memset(dest, 0, n);
  if (IOSysSeek(static_cast<uint16_t>(m_handle), at) != 0 || IOSysRead(static_cast<uint16_t>(m_handle), dest, n) != 0)
    return 0;
  return n;
}

bool ImageInput::Fill() {
  // The position is taken first, because the next lines overwrite the fields that describe it.
  const uint32_t at = Tell();
  m_bufPos = at;
  m_cursor = 0;
  m_length = RawRead(at, m_buffer, kBufferSize);
  return m_length > 0;
}

// A target inside the buffer, or just at its end, only moves the cursor. Any other target empties
// the buffer, and the next Read refills it from there. A position past the end is still taken, but
// the result is false and later reads deliver nothing.
bool ImageInput::Seek(uint32_t position) {
  if (position >= m_bufPos && position - m_bufPos <= m_length) {
    m_cursor = position - m_bufPos;
  } else {
    m_bufPos = position;
    m_cursor = m_length = 0;
  }
  return position <= m_size;
}

// Returns the bytes delivered, which is less than n when the data ends; the rest of dest is left
// untouched.
uint32_t ImageInput::Read(void* dest, uint32_t n) {
  auto* out = static_cast<uint8_t*>(dest);
  uint32_t done = 0;
  while (done < n) {
    if (m_cursor >= m_length && !Fill()) break;
    const uint32_t k = std::min(n - done, m_length - m_cursor);
    std::memcpy(out + done, m_buffer + m_cursor, k);
    m_cursor += k;
    done += k;
  }
  return done;
}

ImageScratch::ImageScratch(int16_t slot, uint32_t size) {
  ImageRecord* r = ImageGet(slot);
  // The limit is tested before the size is narrowed to 16 bits. When no block is allocated,
  // callers find out by testing the object.
  if (r != nullptr && size > 0 && size <= MM_MAX_ALLOC)
    m_block = static_cast<uint8_t*>(MMHeapSBlkAlloc(r->heap, static_cast<uint16_t>(size), 1));
}

ImageScratch::~ImageScratch() {
  if (m_block != nullptr) MMHeapSBlkFree(m_block);
}

// Callers pass slot -1 while no image exists yet, and message 0 to free the slot without pushing
// an error. The result is -1 in each case, so a reader can return it directly.
int16_t ImageRefuse(int16_t slot, uint16_t message, const char* path) {
  if (slot >= 0) ImageSlotFree(slot);
  if (message == ERR_IMAGE_24BIT) ErrPush(ERR_ERROR, message);
  else if (message != 0) ErrPush1(ERR_ERROR, message, path);
  return -1;
}

void ImageWarnDamaged(const char* path) { ErrPush1(ERR_WARNING, ERR_IMAGE_DAMAGED, path); }

// Only the last four characters count, in either case: "PIC.TIF" gives ".tif". A null or shorter
// path, or another ending, gives nullptr.
ImageReader ImageReaderFor(const char* path) {
  const size_t n = path != nullptr ? strnlen(path, IMAGE_PATH_SIZE) : 0;
  if (n < 4) return nullptr;
  char ext[5];
  for (int i = 0; i < 4; ++i) ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[n - 4 + i])));
  ext[4] = 0;
  if (std::strcmp(ext, ".tif") == 0) return ImageReadTiff;
  if (std::strcmp(ext, ".tga") == 0) return ImageReadTarga;
  if (std::strcmp(ext, ".bmp") == 0) return ImageReadBmp;
  if (std::strcmp(ext, ".pcx") == 0) return ImageReadPcx;
  return nullptr;
}
