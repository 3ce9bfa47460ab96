// Directory listings shared by LB_DIR, CB_DIR and the DlgDir functions.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace plat::controls {

// The items a listing of spec (a DOS pattern, OEM or ANSI as the caller gives
// it; "*.*" when empty) shows for the DDL_ bits: files in lower case, then
// "[dir]" entries with "[..]" for the parent, then "[-x-]" drives. Each group in
// the order the list box's own sorting gives. false when the path is not valid.
bool DirItems(const char* spec, UINT attrs, std::vector<std::string>* out);

}  // namespace plat::controls
