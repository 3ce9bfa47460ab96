// The presentation's own records in native files: pages and master pages with
// their objects, groups, properties and image pixels, the information record,
// and the load and save commands (1293, 1294) that run them.
#pragma once

#include "pres/pres.h"

// Registers the record writers and readers of pages and objects and the two commands.
void PresFileInstall();
