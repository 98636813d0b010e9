// The lines a page segmentor found, written as a TSV file: left, top, right and bottom of each
// line (right and bottom one past the last ink pixel), in the segmentor's order.
#pragma once

#include "segmented_text.h"

#include <fstream>

namespace ocrpages {

// False when the file cannot be written.
inline bool write_line_boxes(const ocr_rnn::SegmentedText& text, const char* path)
{
    std::ofstream out(path);
    for (auto l = text.get_first_line(); !l.is_null(); l = text.get_next_line(l)) {
        const auto& b = text.get_bounding_box(l);
        out << int(b.left()) << '\t' << int(b.top()) << '\t' << int(b.right()) << '\t' << int(b.bottom()) << '\n';
    }
    return bool(out.flush());
}

} // namespace ocrpages
