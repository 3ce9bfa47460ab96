// The filters of foreign formats join the running program: Edit Paste in the
// outliner takes rich text, and the import and export tables learn their kinds.
#pragma once

// Installs the filters' hooks; after the presentation's own (PresInstallHooks).
void FiltersJoinApp();
