// Point sizes and horizontal stretching of the lines of a result, found by rendering the
// recognized text with a reference font's metrics at the page's resolution and comparing the
// rendered boxes with the boxes on the page; then evened out over paragraphs.
#pragma once

#include "result/basic_ocr_result.h"
#include "text/FontMetrics.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace ocr {

// The resolution of the first line's image: the page's own. 300 only when there is no line.
int get_image_resolution_from_ocrResult(const BasicOCRResult& result);
int calculate_pointsize_to_fit_output_box(int point_size, const common::BasicBox<double>& generated,
                                          const common::BasicBox<double>& target);
int weighted_average(const std::vector<int>& values, int favoured);
int calculate_streching_factor(float generated_width, float target_width);
void set_pointsize_for_line(BasicOCRResult& result, common::ID<Line> line, int point_size);
void set_streching_for_line(BasicOCRResult& result, common::ID<Line> line, int factor);
// The font name is not consulted: the metrics belong to that font. With a debug directory the
// size decisions are logged to "outputSizeMatching_log.txt" there.
void adjust_pointsizes_line_by_line_using_text_generation(BasicOCRResult& result, const common::FontMetrics* metrics,
                                                          const std::wstring& font_name, int base_size,
                                                          const boost::filesystem::path* debug_directory);
void adjust_pointsize_for_paragraphs(BasicOCRResult& result);

} // namespace ocr
