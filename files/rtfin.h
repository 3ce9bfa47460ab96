// Rich text from the clipboard: the outline paragraphs of RTF (paragraphs that
// carry an outline level) as the tagged text of the outliner's level styles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win/windows.h"

struct PresInst;

inline constexpr size_t RTF_OUTPUT_LIMIT = 65000;

// 1 when the RTF in the block holds an outline: a paragraph other than the first
// begins with an outline level of 1 or more.
uint16_t RtfReadGlobal(PresInst* pres, HGLOBAL block);
// 1 with *out set to the NUL-terminated tagged text (a block of the general heap
// the caller frees with MMBlkFree); 0 when the RTF cannot be converted.
uint16_t RtfPasteClipboard(PresInst* pres, HGLOBAL block, char** out, uint16_t wanted);

// The reading itself over bytes: with `output` the tagged text goes to *out and
// the answer is 1 on success; without, the answer is the probe's (1 for an outline).
int RtfRead(const char* bytes, size_t size, bool output, std::string* out);

// Edit Paste in the outliner: the clipboard's outline RTF, else its plain text,
// inserted at the caret. 1 when something was pasted.
int RtfOutlinePaste(PresInst* pres);
// Whether Edit Paste in the outliner has something to take.
int RtfOutlineCanPaste(PresInst* pres);
