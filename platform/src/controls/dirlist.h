// Directory listings shared by LB_DIR, CB_DIR and the DlgDir functions.
#pragma once

#include <string>
#include <vector>

#include "win/types.h"

namespace plat::controls {

// The items a listing of the file pattern (an ANSI DOS pattern with an
// optional drive and directory; "*.*" when empty) shows for the DDL_ bits:
// files in lower case, then "[dir]" entries with "[..]" for the parent, then
// "[-x-]" drives, each group sorted as a sorted list box sorts. false when the
// path is not valid.
bool DirItems(const char* pattern, UINT attrs, std::vector<std::string>* out);

}  // namespace plat::controls
