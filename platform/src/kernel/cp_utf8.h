// UTF-8 reading and writing shared by every place that turns the layer's byte
// character sets (ANSI, code page 850) into the desktop's text and back: the
// clipboard bridge, the DOS file names, the SDL text input and debug output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::cp {

// Appends the UTF-8 form of one code point (up to U+10FFFF).
void AppendUtf8(std::string& out, char32_t u);

// Reads the sequence that starts at s[i] (n bytes in all): its length (1 to 4)
// with the code point in *u, or 0 when the bytes there are not a whole sequence
// (a byte that cannot lead one, too few bytes left, a bad continuation byte).
// Overlong forms are returned as read; IsOverlong tells them.
int ReadUtf8(const char* s, size_t n, size_t i, char32_t* u);
bool IsOverlong(char32_t u, int len);

// The ANSI byte of a character, or -1 when ANSI has none.
int UnicodeToAnsi(char32_t c);

}  // namespace plat::cp
