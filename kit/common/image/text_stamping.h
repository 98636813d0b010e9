// Stamping one line of text, rendered from a font file, into a binary, grey or RGB image. One
// font renderer serves the whole process; callers are serialized on its lock.
#pragma once

#include "image/basic_box.h"
#include "image/image.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace common {

// Draws `text` (UTF-8) with the line's top-left pixel at `position`, `size` in points. On a
// grey or RGB target the glyph pixels take `color` and the rest of the line box is white; a
// binary target takes the line as it is. The font is chosen at the first call and kept: the
// given file when not empty, else the first existing file of the font candidates.
void print_text(Image& image, const std::string& text, const BasicCoordinate<double>& position, int size, int color,
                boost::filesystem::path font_file);

// The font files the first print_text call without a font file tries, in order. By default:
// the common resources' "latin_fonts/times.ttf", Liberation Serif (the Times stand-in) from
// the system font folder, then the Unicode face of the Thai resources.
void set_text_stamping_font_candidates(std::vector<boost::filesystem::path> files);
std::vector<boost::filesystem::path> get_text_stamping_font_candidates();

} // namespace common
