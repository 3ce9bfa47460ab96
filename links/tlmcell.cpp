// The link text form of the link manager.
#include "links/tlmcell.h"

#include <cstring>

#include "app/err.h"

// Writes "<<application|topic>>item". A null part counts as empty, an empty application drops the
// bar, and three empty parts give an empty text.
int TlmFormatLinkString(const char* application, const char* topic, const char* item, char* buffer, int size) {
  if (application == nullptr) application = "";
  if (topic == nullptr) topic = "";
  if (item == nullptr) item = "";
  const size_t a = std::strlen(application), t = std::strlen(topic), i = std::strlen(item);
  // The longest form adds four angle brackets, a bar and the NUL: lengths 3, 5 and 4 need a size
  // of 18.
  if (buffer == nullptr || size <= 0 || a + t + i + 5 >= static_cast<size_t>(size)) {
    ErrPush1(ERR_ERROR, TLM_ERR_LINK_STRING, application);
    return TLM_ERR_LINK_STRING;
  }
  if (a == 0 && t == 0 && i == 0) {
    buffer[0] = '\0';
    return 0;
  }
  char* p = buffer;
  *p++ = '<';
  *p++ = '<';
  if (a > 0) {
    std::memcpy(p, application, a);
    p += a;
    *p++ = '|';
  }
  std::memcpy(p, topic, t);
  p += t;
  *p++ = '>';
  *p++ = '>';
  std::memcpy(p, item, i);
  p += i;
  *p = '\0';
  return 0;
}
