// The character sets of the text the layer draws: one byte to the Unicode code
// point whose glyph is looked up. The ANSI and OEM tables are the kernel's code pages.
#pragma once

#include <cstdint>

namespace plat::font {

// ANSI (code page 1252), OEM (code page 850) or the symbol set of the "Symbol" face.
uint32_t CharToUnicode(int charSet, uint8_t c);

}  // namespace plat::font
