// Playing a kept printer sheet into a Cairo context whose user space is the page
// raster's pixels: paths as fills and strokes, glyphs as text of their face files,
// the copied pixels as images, each under its clip.
#pragma once

#include <cairo.h>

#include "gdi/sheet.h"

namespace plat::print {

void PlaySheet(cairo_t* cr, const gdi::Sheet& sheet);

}  // namespace plat::print
