// The picture readers' view of a file: a 10000-byte buffer over a stream file
// of the file layer or a DOS handle, with reads that never pass the end of the
// file and little- or big-endian helpers. Private to the readers.
#pragma once

#include <cstdint>

#include "graphics/image.h"

struct IOFile;

class ImageInput {
public:
  static constexpr uint32_t kBufferSize = 10000;

  ImageInput() = default;
  ImageInput(const ImageInput&) = delete;
  ImageInput& operator=(const ImageInput&) = delete;
  ~ImageInput() { Close(); }

  // Opens through the stream layer, then by the bare file name in the current
  // folder; 0, or -2 with the file layer's error pending. Only regular files open.
  int OpenStream(const char* path);
  // Opens with the DOS-level calls; 0 or -2.
  int OpenDos(const char* path);
  void Close();

  uint32_t Size() const { return m_size; }
  uint32_t Tell() const { return m_bufPos + m_cursor; }
  uint32_t Remaining() const { return m_size - Tell(); }
  bool Seek(uint32_t position);
  // Copies up to n bytes; the count copied (short only at the end of the file).
  uint32_t Read(void* dest, uint32_t n);
  bool ReadAll(void* dest, uint32_t n) { return Read(dest, n) == n; }
  // The next byte, or -1 at the end.
  int Byte() {
    if (m_cursor < m_length) return m_buffer[m_cursor++];
    if (!Fill()) return -1;
    return m_buffer[m_cursor++];
  }
  bool AtEnd() const { return Tell() >= m_size; }

private:
  bool Fill();
  uint32_t RawRead(uint32_t at, uint8_t* dest, uint32_t n);

  IOFile* m_file = nullptr;
  int32_t m_handle = -1;
  uint32_t m_size = 0;
  uint32_t m_bufPos = 0;  // file position of m_buffer[0]
  uint32_t m_cursor = 0;
  uint32_t m_length = 0;
  uint8_t m_buffer[kBufferSize];
};

// Little- and big-endian values from bytes.
inline uint16_t ImgU16(const uint8_t* p, bool big = false) {
  return big ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ImgU32(const uint8_t* p, bool big = false) {
  return big ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
             : uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A block of the image's heap, freed when the holder goes.
class ImageScratch {
public:
  ImageScratch(int16_t slot, uint32_t size);
  ~ImageScratch();
  ImageScratch(const ImageScratch&) = delete;
  ImageScratch& operator=(const ImageScratch&) = delete;
  uint8_t* get() const { return m_block; }
  explicit operator bool() const { return m_block != nullptr; }

private:
  uint8_t* m_block = nullptr;
};

// Reports a refused picture and frees its slot when one was made; always -1.
int16_t ImageRefuse(int16_t slot, uint16_t message, const char* path);
// Reports a picture that was cut short (a warning: what was read is kept).
void ImageWarnDamaged(const char* path);
