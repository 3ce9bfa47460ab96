// The name table of a resource-only library: it exports no procedures, but
// LoadLibrary accepts only libraries that carry a name table.
#include "win/module.h"

TAV_EXPORT_TABLE {
  static const EXPORTENTRY table[] = {{nullptr, nullptr}};
  return table;
}
