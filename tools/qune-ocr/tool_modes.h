// qune-ocr's two questions about a picture that are not its reading: the text lines the
// recurrent-network path's line finder sees (--lines), and the page's script and turn as the
// script-and-orientation engine finds them (--detect-orientation).
#pragma once

#include "options.h"

namespace qune_ocr {

int print_lines(const Options& o);
int print_orientation(const Options& o);
// A picture file of several pages is asked about its first: told once on standard error.
void tell_first_page_only(const Options& o, const char* what);

} // namespace qune_ocr
