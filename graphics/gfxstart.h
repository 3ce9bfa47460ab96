// The graphics engine's start-up: the one call that joins it to the libraries below
// it and registers every object class. The program's join step makes it once, and so
// does every test, benchmark and fuzz target that uses the engine or draws text.
#pragma once

// Fills the text engine's drawing hooks (pens, brushes, bullets, turning points) and
// registers the class procedure of every object type the engine knows: the roots,
// rectangles, ellipses, client boxes, groups, polylines, arcs, texts, pictures and the
// chart rows. Calling it again changes nothing.
void GfxStartup();
