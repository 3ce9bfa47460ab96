// Code page 850 and ANSI (Windows-1252) as Unicode tables, and the conversions
// between code page 850 and the UTF-8 of Linux file names.
#pragma once

#include <cstdint>
#include <string>

namespace plat::cp {

// Unicode of a code-page-850 byte / an ANSI byte (0 for an ANSI byte with no character).
char32_t Oem850ToUnicode(uint8_t b);
char32_t AnsiToUnicode(uint8_t b);
// The code-page-850 byte of a character, or -1 when 850 has none.
int UnicodeToOem850(char32_t c);

// Code page 850 upper and lower case (ASCII letters and the accented letter pairs).
uint8_t OemUpper(uint8_t b);
uint8_t OemLower(uint8_t b);
std::string OemUpper(const std::string& s);
std::string OemLower(const std::string& s);

std::string OemToUtf8(const std::string& oem);
// False when the text is not valid UTF-8 or holds a character 850 lacks.
bool Utf8ToOem(const std::string& utf8, std::string& oem);

}  // namespace plat::cp
