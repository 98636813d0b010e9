// The picture file as qune-ocr reads it: decoded by the kit's image library (each page of a TIFF
// alone), within the sizes the engine reads, and handed to the page road.
#pragma once

#include "options.h"
#include "page_road.h"

#include "image/image.h"

namespace qune_ocr {

// How many pictures the file holds (a TIFF's pages; one for the other formats).
int picture_pages(const Options& o);
// A page of the picture file (from 0), or the tool's picture failure.
common::BasicImage read_picture_file(const Options& o, int page = 0);
// The decoded picture's rows as the page road takes them.
road::PictureRows rows_of(const common::BasicImage& image);
// What the page road tells, as the tool tells it on standard error (the steps with --verbose).
road::Notes notes_of(const Options& o);
// A page of the picture file as the page road takes it (its resolution the given --dpi, else the
// file's): the tool's picture failure when it is empty or too large.
road::Picture load_picture(const Options& o, int page = 0);

} // namespace qune_ocr
