// A whole recognized line as one character of a result, and the debug dumps of a line's
// activations: the table of every label's activations (";"-separated, one row a label), and a
// picture of the best label sequence under the line with a summary of each character's mean
// activation.
#pragma once

#include "decoding.h"
#include "line_normalizer.h"

#include "image/image.h"
#include "result/basic_ocr_result.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace ocr
{

void push_line_result_in_ocr_result_only_one_blob(
    BasicOCRResult& result, const std::wstring& text, const common::BasicImage& line_image, bool drop_capital);
void print_all_activations_csv_format(
    const std::vector<std::vector<float>>& table, const std::wstring& alphabet, const boost::filesystem::path& file);
// Writes FILE (the picture), FILE with ".txt" (the summary) and with ".csv" (the table).
void print_best_label_seq_activations(int offset, int stride, const ActivationMatrix& activations,
    const std::vector<LabelAndDico>& path, const std::wstring& alphabet, const common::Image& image,
    bool normalized_coordinates, const LineNormalizer* normalizer, const boost::filesystem::path& file);
void print_box_on_image(
    common::BasicImage image, const common::BasicBox<double>& box, const boost::filesystem::path& file);

} // namespace ocr
