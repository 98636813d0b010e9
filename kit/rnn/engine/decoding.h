// From the network's per-frame label probabilities to the characters, blobs, words and line
// of a result: the best label path, the collapse of label runs, the assignment of every
// character to the nearest connected component of the line, and the result records.
#pragma once

#include "line_normalizer.h"

#include "image/basic_box.h"
#include "image/image.h"
#include "result/basic_ocr_result.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace ocr_rnn {
class SegmentedText;
struct SegmentedLine;
} // namespace ocr_rnn

namespace ocr {

using Box = common::BasicBox<double>;

// The activations of one line: `frames` rows of `labels` probabilities, row after row. The
// last label is the blank; the others are the alphabet's characters in order.
struct ActivationMatrix {
    const float* data = nullptr;
    int frames = 0;
    int labels = 0;

    // T is the element count divided by the label count, as the network's output blob gives it.
    static ActivationMatrix from_count(const float* data, int64_t count, int labels);
    float at(int t, int k) const { return data[int64_t(t) * labels + k]; }
};

// One frame of a decoded path: the label, -1 for none (blank or rejected).
struct LabelAndDico {
    int32_t label = -1;
    bool in_dictionary = false;
    bool operator==(const LabelAndDico&) const = default;
};

// Refuses a network whose output is not one label per alphabet character plus the blank.
void check_output_matches_alphabet(const ActivationMatrix& matrix, const std::wstring& alphabet);

void create_best_path_from_activations_no_decision(const ActivationMatrix& activations,
                                                   std::vector<LabelAndDico>& path, int reject_label);
// The best path (no reject label) of `frames` frames of `labels` activations each.
std::vector<LabelAndDico> best_path_of(const float* data, int frames, int labels);
// The best path read again at the frames given, whose activations changed (the frames may repeat).
void refresh_best_path(const ActivationMatrix& activations, const std::vector<int>& frames,
                       std::vector<LabelAndDico>& path, int reject_label);
int get_index_max_element_without_reject(const std::vector<float>& probabilities);
// A run of equal labels gives one character; `blank` entries give none and split runs.
std::wstring collapse_label_path(const std::vector<LabelAndDico>& path, const std::wstring& alphabet, int blank = -1);

struct BoxPlusIsConnected {
    Box box;
    int32_t nb_activations = 0;
    bool operator<(const BoxPlusIsConnected& other) const;
};

struct Activation {
    Box span;
    Box box;
    wchar_t character = 0;
    double probability = 0;
    common::TextDirection direction = common::LEFT_TO_RIGTH;
    bool in_dictionary = false;
};

struct BoxHash {
    size_t operator()(const Box& box) const noexcept;
};
using AttachmentMap = std::unordered_map<Box, std::vector<Box>, BoxHash>;

void get_all_connected_components(std::vector<BoxPlusIsConnected>& components, const common::BasicImage& line);
void get_all_atom_bounding_boxes_for_line(std::vector<BoxPlusIsConnected>& components,
                                          const ocr_rnn::SegmentedText& text,
                                          common::ID<ocr_rnn::SegmentedLine> line);
Box get_nearest_box_alongs_x_axis_and_set_assigned(const Box& query, std::vector<BoxPlusIsConnected>& components,
                                                   int increment);
BoxPlusIsConnected* get_nearest_connected_box_alongs_x_axis(const Box& query,
                                                            std::vector<BoxPlusIsConnected>& components);
bool is_noise(const BoxPlusIsConnected& component, const Box& box, int line_height);

void connect_activations_to_closest_box_and_push_activations_scores(
    int offset, int stride, std::vector<BoxPlusIsConnected>& components, const common::BasicCoordinate<double>& origin,
    std::vector<Activation>& activations, const std::vector<LabelAndDico>& path, const ActivationMatrix& matrix,
    const std::wstring& alphabet, int reject_label, const LineNormalizer& normalizer);
void connect_all_remaining_connected_components_to_nearest(std::vector<BoxPlusIsConnected>& components,
                                                           const std::vector<Activation>& activations,
                                                           AttachmentMap& attachments, int line_height);
// The line in colour with each character's component and its attachments outlined, one colour
// a character; the format follows the file's extension.
void print_debug_blobs_and_boxes_image(const common::BasicImage& line_image, const std::vector<Activation>& activations,
                                       const AttachmentMap& attachments,
                                       const std::vector<BoxPlusIsConnected>& components,
                                       const boost::filesystem::path& file);
// Chains a line at the end of the page's first text zone, making that zone (ahead of any first
// zone of another kind) when the page has none.
void append_to_first_text_zone(BasicOCRResult& result, common::ID<BasicLine> line);

common::ID<BasicLine> build_ocr_result_from_activations_and_computed_blobs(
    BasicOCRResult& result, bool drop_capital, const std::vector<Activation>& activations,
    const AttachmentMap& attachments, const common::BasicImage& line_image, bool reorder);
common::ID<BasicLine> calculate_blobs_and_create_result_from_path(
    int offset, int stride, const common::BasicImage& line_image, const common::BasicCoordinate<double>& origin,
    const LineNormalizer& normalizer, BasicOCRResult& result, bool drop_capital,
    const std::vector<LabelAndDico>& path, const ActivationMatrix& matrix, const std::wstring& alphabet,
    int reject_label, std::vector<BoxPlusIsConnected>& components,
    const boost::filesystem::path* debug_picture = nullptr);
// Best path without lexicon, then the line; -1 when the line yields no word.
common::ID<BasicLine> best_label_seq_no_lexicon(BasicOCRResult& result, bool drop_capital,
                                                const ActivationMatrix& activations, const std::wstring& alphabet,
                                                const common::BasicImage& line_image,
                                                const common::BasicCoordinate<double>& origin,
                                                const LineNormalizer& normalizer,
                                                std::vector<BoxPlusIsConnected>& components, int network_offset,
                                                int network_stride);

} // namespace ocr
