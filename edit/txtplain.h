// Plain text and tagged text: the conversions between the engine's tagged text
// ("<=" paragraph end, "<-" line break, "<|" tab, "<<" a literal "<", "<...>" a
// run's style and settings) and plain lines ended by CR LF, and the insertion of
// plain text where the user works (the outline, the text being edited, or a new
// text object on the current page). Lengths are 32-bit throughout, so a large
// text cannot wrap a buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pres/pres.h"

struct TeBlock;

// Tagged to plain, appended to `out`. 1, or 0 when memory ran out (out unchanged).
int TxtMarkupToPlain(std::string& out, std::string_view tagged);
// Plain to tagged, appended to `out`: at most `plain.size()` characters, stopping
// earlier at a NUL. With `translate`, text in the file translation code page is
// translated to the program's own (code page 100). 1, or 0 when memory ran out.
int TxtPlainToMarkup(std::string& out, std::string_view plain, int translate);
int TxtPlainToMarkupStr(std::string& out, const char* plain, int translate);
// The translation alone (code page `from` to 100); the text unchanged when no
// table exists for the pair.
std::string TxtTranslateToInternal(std::string_view text, uint16_t from);

// Converts plain text and inserts it at the block's selection.
void TxtInsertPlain(TeBlock* block, const char* plain, int translate);
// Plain text where the user works. 1; 0 with 9367 pushed when memory ran out.
int TxtImportPlain(PresInst* pres, const char* plain, int translate);
