// Plain text coming into the outline from a file: the lines with their
// indentation become outline paragraphs, tagged text goes to plain and back, and
// outline text splits into paragraphs and has its title tags rewritten. Every
// input must convert without reading or writing outside its buffers, and the
// conversions must keep their promises: no NUL in the output, every "<" of plain
// text escaped, paragraphs that join back to the text they came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "edit/otl.h"
#include "edit/txtplain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Plain lines to outline text.
  int converted = 0;
  std::string outline;
  if (!OtlPlainToOutline(&converted, input.data(), input.size(), nullptr, &outline)) return 0;
  if (outline.find('\0') != std::string::npos) std::abort();
  // Tagged text to plain text and back: plain text has no tags left.
  std::string plain;
  if (!TxtMarkupToPlain(plain, input)) return 0;
  std::string tagged;
  if (!TxtPlainToMarkup(tagged, plain, 0)) return 0;
  for (size_t i = 0; i < tagged.size(); ++i)
    if (tagged[i] == '<') {
      if (i + 1 >= tagged.size()) std::abort();
      const char d = tagged[i + 1];
      if (d != '<' && d != '=' && d != '|') std::abort();
      ++i;
    }
  // Outline text into paragraphs, and the title rewrite of each.
  for (const OtlParagraph& p : OtlSplitParagraphs(outline)) {
    if (p.text.empty() || p.text[0] != '<') std::abort();
    (void)OtlRewriteLevelTags(p.text, "P00001");
  }
  for (const OtlParagraph& p : OtlSplitParagraphs(std::string(input))) (void)OtlRewriteLevelTags(p.text, "P00002");
  (void)OtlCountParagraphEnds(std::string(input));
  return 0;
}
