// The ANSI character set's case table and collation, shared by the string
// functions, the atom tables and anything else that compares names.
#pragma once

#include <cstdint>

namespace plat::ansi {

unsigned char ToUpper(unsigned char c);
unsigned char ToLower(unsigned char c);
bool IsAlpha(unsigned char c);
bool IsUpper(unsigned char c);
bool IsLower(unsigned char c);
// Dictionary order: letters compared without case (accented letters just after
// their plain letter), ties broken by accents, then lower case first.
// caseSensitive false: equal when only case differs. Result -1, 0 or 1.
int Compare(const char* a, const char* b, bool caseSensitive);

}  // namespace plat::ansi
