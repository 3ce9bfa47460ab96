// The resource compiler: resource scripts and image files in, one resource
// blob (platform/src/resource/format.h) out.
//
// Script syntax (keywords in any case; "#" or "//" starts a comment; texts are
// UTF-8 in quotes with \t \n \r \\ \" \xHH, stored in the ANSI set; an id is
// a number 1-65535 or a name, names compared without regard to case):
//   MENU id  { POPUP "text" [flags] ... END | ITEM cmd "text" [flags] | SEPARATOR }  END
//            flags: GRAYED INACTIVE CHECKED HELP MENUBREAK MENUBARBREAK
//   ACCELERATORS id  { VIRTKEY VK_name|number cmd [SHIFT] [CONTROL] [ALT] [NOINVERT]
//                    | CHAR "c"|"^C" cmd [ALT] [NOINVERT] }  END
//   CLASS "name"                      a custom control class dialogs may use
//   DIALOG id x y cx cy  [STYLE s] [CAPTION "t"] [FONT points "face"] [MENU id] [CLASS "c"]
//          { CONTROL class id "text" x y cx cy [style] }  END
//          style: names (WS_, DS_, BS_, ES_, SS_, LBS_, CBS_, SBS_) and numbers joined by "|";
//          controls are always WS_CHILD | WS_VISIBLE
//   STRINGTABLE  { number "text" }  END
//   RCDATA id STRINGS [count]  { "text" }  END     NUL after each, 0xFF after the last
//   RCDATA id BYTES  { byte | WORD n | "text" }  END
//   BITMAP id "file.pix"   CURSOR id "file.pix"   ICON id "file.pix"
// Image files: see ParsePicture. Texts hold at most 255 characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rc {

struct Diagnostic {
  std::string file;
  int line = 0;
  int column = 0;
  std::string message;
  // "file:line:column: error: message"
  std::string Text() const;
};

// One script to compile: its name for messages, its text, and the folder its
// image file names are relative to.
struct Script {
  std::string file;
  std::string text;
  std::string folder;
};

struct Result {
  std::vector<uint8_t> blob;
  std::vector<Diagnostic> errors;
  std::vector<std::string> inputs;  // every script and image read (for the build's depfile)
  bool ok() const { return errors.empty(); }
};

// Compiles the scripts together (ids must be unique across all of them).
Result Compile(const std::vector<Script>& scripts);

// Reads the files and compiles them; a file that cannot be read is an error.
Result CompileFiles(const std::vector<std::string>& paths);

// The C++ source that links the blob into a program or library: a byte array
// and the exported function the layer looks up.
std::string EmitSource(const std::vector<uint8_t>& blob, const std::vector<std::string>& inputs);

// A picture of the image file format (letters per pixel), read from text.
struct Picture {
  int width = 0;
  int height = 0;
  int hotX = 0;
  int hotY = 0;
  // Row-major, top row first: 0-15 colour index, kClear or kInvert.
  std::vector<int> pixels;
  static constexpr int kClear = -1;
  static constexpr int kInvert = -2;
};
// Parses an image file; on error appends diagnostics naming the file and returns false.
bool ParsePicture(const std::string& file, const std::string& text, Picture& out, std::vector<Diagnostic>& errors);

}  // namespace rc
