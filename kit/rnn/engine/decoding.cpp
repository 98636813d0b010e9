#include "decoding.h"
#include "rnn_error.h"

#include "segmented_text.h"

#include "base/basic_exception.h"
#include "image/connected_components.h"
#include "image/drawing.h"
#include "image/image_file.h"
#include "text/Bidi.h"

#include <algorithm>
#include <cstdint>
#include <emmintrin.h>
#include <memory>
#include <tuple>

namespace ocr {

namespace {

Box united(const Box& a, const Box& b)
{
    return Box(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()), std::min(a.left(), b.left()),
               std::min(a.top(), b.top()));
}

double horizontal_gap(const Box& query, const Box& c)
{
    if (c.left() > query.right())
        return c.left() - query.right();
    if (c.right() < query.left())
        return query.left() - c.right();
    return 0.0;
}

template <class Accept>
BoxPlusIsConnected* nearest(const Box& query, std::vector<BoxPlusIsConnected>& components, Accept accept)
{
    double best = 1e8;
    BoxPlusIsConnected* found = nullptr;
    for (auto& c : components) {
        if (!accept(c))
            continue;
        const double gap = horizontal_gap(query, c.box);
        if (gap < best) {
            best = gap;
            found = &c;
        }
    }
    return found;
}

} // namespace

ActivationMatrix ActivationMatrix::from_count(const float* data, int64_t count, int labels)
{
    if (labels <= 0 || count < 0)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "the network output has no label axis");
    const int64_t frames = count / labels;
    if (frames > int64_t(1) << 30)
        throw common::KitError("the network output has too many frames");
    return ActivationMatrix{data, int(frames), labels};
}

void check_output_matches_alphabet(const ActivationMatrix& matrix, const std::wstring& alphabet)
{
    if (matrix.labels != int64_t(alphabet.size()) + 1)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable,
            "the network gives " + std::to_string(matrix.labels) + " labels for an alphabet of "
                + std::to_string(alphabet.size()) + " characters and the blank");
    if (matrix.frames > 0 && !matrix.data)
        throw common::KitError("the network output has no data");
}

namespace {

// The first label of a frame's largest activation above zero, 0 when none is above zero (a
// NaN is never larger): what a scan label by label keeping the strictly larger finds. Four
// lanes each keep the first of their own largest; of the lanes' largest, the greatest and,
// between equal ones, the lowest label wins; the labels past the lanes' last four follow
// label by label.
int frame_winner(const float* row, int L)
{
    __m128 lane_best = _mm_setzero_ps();
    __m128i lane_label = _mm_setzero_si128(), labels = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i four = _mm_set1_epi32(4);
    int k = 0;
    for (; k + 4 <= L; k += 4, labels = _mm_add_epi32(labels, four)) {
        const __m128 v = _mm_loadu_ps(row + k);
        const __m128 larger = _mm_cmpgt_ps(v, lane_best);
        lane_best = _mm_or_ps(_mm_and_ps(larger, v), _mm_andnot_ps(larger, lane_best));
        const __m128i take = _mm_castps_si128(larger);
        lane_label = _mm_or_si128(_mm_and_si128(take, labels), _mm_andnot_si128(take, lane_label));
    }
    alignas(16) float bests[4];
    alignas(16) int32_t winners[4];
    _mm_store_ps(bests, lane_best);
    _mm_store_si128(reinterpret_cast<__m128i*>(winners), lane_label);
    float best = 0.0f;
    int winner = 0;
    for (int l = 0; l < 4; ++l)
        if (bests[l] > best || (bests[l] > 0.0f && bests[l] == best && winners[l] < winner)) {
            best = bests[l];
            winner = winners[l];
        }
    for (; k < L; ++k)
        if (row[k] > best) {
            best = row[k];
            winner = k;
        }
    return winner;
}

} // namespace

void create_best_path_from_activations_no_decision(const ActivationMatrix& activations,
                                                   std::vector<LabelAndDico>& path, int reject_label)
{
    path.clear();
    const int L = activations.labels;
    path.reserve(size_t(std::max(0, activations.frames)));
    for (int t = 0; t < activations.frames; ++t) {
        const int winner = frame_winner(activations.data + int64_t(t) * L, L);
        if (winner == reject_label || winner == L - 1)
            path.push_back({-1, false});
        else
            path.push_back({winner, false});
    }
}

std::vector<LabelAndDico> best_path_of(const float* data, int frames, int labels)
{
    std::vector<LabelAndDico> path;
    create_best_path_from_activations_no_decision(
        ActivationMatrix::from_count(data, int64_t(std::max(0, frames)) * labels, labels), path, -1);
    return path;
}

void refresh_best_path(const ActivationMatrix& activations, const std::vector<int>& frames,
                       std::vector<LabelAndDico>& path, int reject_label)
{
    const int L = activations.labels;
    for (const int t : frames) {
        if (t < 0 || t >= activations.frames || size_t(t) >= path.size())
            throw common::KitError("a changed frame lies outside the activations' path");
        const int winner = frame_winner(activations.data + int64_t(t) * L, L);
        path[size_t(t)] = { winner == reject_label || winner == L - 1 ? -1 : winner, false };
    }
}

int get_index_max_element_without_reject(const std::vector<float>& probabilities)
{
    if (probabilities.empty())
        throw common::KitError("no probability to choose from");
    const size_t n = probabilities.size();
    const size_t candidates = n == 1 ? 1 : n - 1;
    size_t best = 0;
    for (size_t i = 1; i < candidates; ++i)
        if (probabilities[i] > probabilities[best])
            best = i;
    return probabilities[best] < 1e-6f ? int(n - 1) : int(best);
}

std::wstring collapse_label_path(const std::vector<LabelAndDico>& path, const std::wstring& alphabet, int blank)
{
    std::wstring text;
    for (size_t k = 0; k < path.size(); ++k) {
        const int label = path[k].label;
        if (label == blank || (k > 0 && path[k - 1].label == label))
            continue;
        if (label < 0 || size_t(label) >= alphabet.size())
            throw common::KitError("label " + std::to_string(label) + " lies outside the alphabet");
        text.push_back(alphabet[size_t(label)]);
    }
    return text;
}

bool BoxPlusIsConnected::operator<(const BoxPlusIsConnected& o) const
{
    return std::tie(box.left(), box.top(), box.right(), box.bottom()) <
           std::tie(o.box.left(), o.box.top(), o.box.right(), o.box.bottom());
}

size_t BoxHash::operator()(const Box& b) const noexcept
{
    const std::hash<double> h;
    size_t seed = h(b.right());
    for (double v : {b.bottom(), b.left(), b.top()})
        seed ^= h(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

void get_all_connected_components(std::vector<BoxPlusIsConnected>& components, const common::BasicImage& line)
{
    common::ConnectedComponentsOfImage cc(line, true);
    for (const auto* c : cc.components()) {
        const auto b = c->get_bounding_box();
        components.push_back({Box(b.right(), b.bottom(), b.left(), b.top()), 0});
    }
    std::sort(components.begin(), components.end());
}

void get_all_atom_bounding_boxes_for_line(std::vector<BoxPlusIsConnected>& components,
                                          const ocr_rnn::SegmentedText& text,
                                          common::ID<ocr_rnn::SegmentedLine> line)
{
    for (auto w = text.get_first_word(line); !w.is_null(); w = text.get_next_word(w))
        for (auto b = text.get_first_blob(w); !b.is_null(); b = text.get_next_blob(b))
            for (int j = 0; j < text.get_number_of_atoms(b); ++j)
                components.push_back({text.getBoundingBox(text.get_atom(b, j)), 0});
    std::sort(components.begin(), components.end());
}

Box get_nearest_box_alongs_x_axis_and_set_assigned(const Box& query, std::vector<BoxPlusIsConnected>& components,
                                                   int increment)
{
    auto* c = nearest(query, components, [](const BoxPlusIsConnected&) { return true; });
    if (!c)
        return Box(0, 0, 0, 0);
    c->nb_activations += increment;
    return c->box;
}

BoxPlusIsConnected* get_nearest_connected_box_alongs_x_axis(const Box& query,
                                                            std::vector<BoxPlusIsConnected>& components)
{
    return nearest(query, components, [](const BoxPlusIsConnected& c) { return c.nb_activations > 0; });
}

bool is_noise(const BoxPlusIsConnected& a, const Box& b, int line_height)
{
    const double dx = std::max({b.left() - a.box.right(), a.box.left() - b.right(), 0.0});
    const double dy = std::max({b.top() - a.box.bottom(), a.box.top() - b.bottom(), 0.0});
    const int threshold = a.nb_activations == 1 ? line_height / 4 : line_height / 2;
    return dx + dy > threshold;
}

void connect_activations_to_closest_box_and_push_activations_scores(
    int offset, int stride, std::vector<BoxPlusIsConnected>& components, const common::BasicCoordinate<double>& origin,
    std::vector<Activation>& activations, const std::vector<LabelAndDico>& path, const ActivationMatrix& matrix,
    const std::wstring& alphabet, int reject_label, const LineNormalizer& normalizer)
{
    if (path.size() > size_t(std::max(0, matrix.frames)))
        throw common::KitError("the label path is longer than the activations");
    auto mapped = [&](int64_t column) { return normalizer.get_x_original_image_from_x_normalized(double(column)); };
    for (size_t k = 0; k < path.size();) {
        const int label = path[k].label;
        if (label == reject_label) {
            ++k;
            continue;
        }
        if (label < 0 || size_t(label) >= alphabet.size() || label >= matrix.labels)
            throw common::KitError("label " + std::to_string(label) + " lies outside the alphabet");
        size_t E = 1;
        while (k + E < path.size() && path[k + E].label == label)
            ++E;
        Activation a;
        a.in_dictionary = path[k].in_dictionary;
        const double left = origin.x + mapped(int64_t(k) * stride + offset);
        const double right = origin.x + mapped(int64_t(k + E) * stride + offset - 1);
        a.span = Box(right, 0, left, 0);
        double sum = 0;
        for (size_t t = k; t < k + E; ++t)
            sum += matrix.at(int(t), label);
        a.probability = sum / double(E);
        a.direction = common::LEFT_TO_RIGTH;
        a.character = alphabet[size_t(label)];
        if (a.character == L' ')
            a.box = Box(0, 0, 0, 0);
        else
            a.box = get_nearest_box_alongs_x_axis_and_set_assigned(a.span, components, 1);
        activations.push_back(a);
        k += E;
    }
}

void connect_all_remaining_connected_components_to_nearest(std::vector<BoxPlusIsConnected>& components,
                                                           const std::vector<Activation>&,
                                                           AttachmentMap& attachments, int line_height)
{
    for (size_t i = 0; i < components.size(); ++i) {
        if (components[i].nb_activations != 0)
            continue;
        const Box p = components[i].box;
        const auto* q = get_nearest_connected_box_alongs_x_axis(p, components);
        if (!q || is_noise(*q, p, line_height))
            continue;
        attachments[q->box].push_back(p);
    }
}

void print_debug_blobs_and_boxes_image(const common::BasicImage& line_image, const std::vector<Activation>& activations,
                                       const AttachmentMap& attachments,
                                       const std::vector<BoxPlusIsConnected>& components,
                                       const boost::filesystem::path& file)
{
    common::BasicImage picture = line_image.copy();
    if (picture.type() == common::IMAGE_TYPE_BINARY)
        picture.from_binary_to_grey();
    if (picture.type() == common::IMAGE_TYPE_GREY)
        picture.from_grey_to_color();
    double dx = 0, dy = 0;
    if (!components.empty()) {
        dx = components.front().box.left();
        dy = components.front().box.top();
        for (const auto& c : components) {
            dx = std::min(dx, c.box.left());
            dy = std::min(dy, c.box.top());
        }
    }
    const double ox = double(int64_t(dx)), oy = double(int64_t(dy));
    auto moved = [&](const Box& b) { return Box(b.right() - ox, b.bottom() - oy, b.left() - ox, b.top() - oy); };
    for (size_t i = 0; i < activations.size(); ++i) {
        const unsigned colour = unsigned(1256u + uint32_t(i) * 1354317u);
        common::draw(picture, moved(activations[i].box), colour);
        if (const auto it = attachments.find(activations[i].box); it != attachments.end())
            for (const Box& b : it->second)
                common::draw(picture, moved(b), colour);
    }
    common::write_image(picture, file);
}

void append_to_first_text_zone(BasicOCRResult& result, common::ID<BasicLine> line_id)
{
    const common::ID<Line> as_line(line_id);
    const auto zone = result.get_first_text_zone(result.get_first_page());
    if (zone.is_null()) {
        // A first zone of another kind stays, after the new text zone.
        const BasicZone text_zone(result.first_zone, line_id, -1, Box(0, 0, 0, 0), kLeftToRight,
                                  OCRResult::ZONE_TEXT);
        result.first_zone = result.zones.add(text_zone);
    } else if (result.get_first_line(zone).is_null()) {
        result.set_first_line(zone, as_line);
    } else {
        common::ID<Line> last = result.get_first_line(zone);
        // Bounded by the pool: a corrupted chain cannot hold the walk for ever.
        for (size_t steps = 0; steps <= result.lines.data.size(); ++steps) {
            const auto next = result.get_next_line(last);
            if (next.is_null())
                break;
            last = next;
        }
        result.set_next_line(last, as_line);
        result.set_next_line_in_page(last, as_line);
    }
}

common::ID<BasicLine> build_ocr_result_from_activations_and_computed_blobs(
    BasicOCRResult& result, bool drop_capital, const std::vector<Activation>& input, const AttachmentMap& attachments,
    const common::BasicImage& line_image, bool reorder)
{
    std::vector<Activation> list(input);
    if (reorder && !list.empty()) {
        std::wstring logical;
        for (const auto& a : list)
            logical.push_back(a.character);
        std::vector<int> order;
        std::vector<common::TextDirection> directions;
        const std::wstring visual = common::bidi_logical_visual(logical, &order, &directions);
        if (visual.size() != list.size() || order.size() != list.size() || directions.size() != list.size())
            throw common::KitError("the bidirectional reordering changed the line's length");
        std::vector<Activation> ordered;
        ordered.reserve(list.size());
        for (size_t j = 0; j < list.size(); ++j) {
            const size_t from = size_t(order[j]);
            if (from >= list.size())
                throw common::KitError("the bidirectional reordering gave a position outside the line");
            Activation a = list[from];
            a.character = visual[j];
            a.direction = directions[from];
            ordered.push_back(a);
        }
        list.swap(ordered);
    }
    if (list.empty())
        return -1;

    // Words as [first, last) ranges of the list, in list order.
    std::vector<std::pair<size_t, size_t>> word_ranges;
    for (size_t i = 0; i < list.size();) {
        if (list[i].character == L' ') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < list.size() && list[j].character != L' ')
            ++j;
        word_ranges.emplace_back(i, j);
        i = j;
    }
    if (word_ranges.empty())
        return -1;

    common::ID<BasicWord> next_word = -1;
    Box line_box;
    // Records are added from the end of the line towards its start.
    for (size_t w = word_ranges.size(); w-- > 0;) {
        const auto [first, last] = word_ranges[w];
        std::vector<std::pair<size_t, size_t>> blob_ranges;
        for (size_t i = first; i < last;) {
            size_t j = i + 1;
            while (j < last && list[j].box == list[i].box)
                ++j;
            blob_ranges.emplace_back(i, j);
            i = j;
        }
        common::ID<BasicBlob> next_blob = -1;
        Box word_box;
        bool in_dictionary = true;
        for (size_t b = blob_ranges.size(); b-- > 0;) {
            const auto [bf, bl] = blob_ranges[b];
            std::wstring text;
            double sum = 0;
            for (size_t i = bf; i < bl; ++i) {
                text.push_back(list[i].character);
                sum += list[i].probability;
            }
            Box box = list[bf].box;
            if (const auto it = attachments.find(box); it != attachments.end())
                for (const Box& attached : it->second)
                    box = united(box, attached);
            const BasicBlob blob(next_blob, -1, -1, sum / double(bl - bf), 1.0, 0.0, text, box, 120, 100, 0, ENGINE_RNN,
                                 true, TextDirectionValue(list[bl - 1].direction));
            next_blob = result.blobs.add(blob);
            word_box = b + 1 == blob_ranges.size() ? box : united(word_box, box);
            in_dictionary = in_dictionary && list[bl - 1].in_dictionary;
        }
        const BasicWord word(next_word, next_blob, -1, 1.0, 0.0, word_box, in_dictionary, true);
        line_box = w + 1 == word_ranges.size() ? word_box : united(line_box, word_box);
        next_word = result.words.add(word);
    }
    const BasicLine line(-1, next_word, 1.0, line_box, false, drop_capital,
                         std::make_shared<common::BasicImage>(static_cast<const common::Image&>(line_image)));
    const common::ID<BasicLine> line_id = result.lines.add(line);
    append_to_first_text_zone(result, line_id);
    return line_id;
}

common::ID<BasicLine> calculate_blobs_and_create_result_from_path(
    int offset, int stride, const common::BasicImage& line_image, const common::BasicCoordinate<double>& origin,
    const LineNormalizer& normalizer, BasicOCRResult& result, bool drop_capital,
    const std::vector<LabelAndDico>& path, const ActivationMatrix& matrix, const std::wstring& alphabet,
    int reject_label, std::vector<BoxPlusIsConnected>& components, const boost::filesystem::path* debug_picture)
{
    check_output_matches_alphabet(matrix, alphabet);
    std::vector<Activation> activations;
    AttachmentMap attachments;
    attachments.max_load_factor(1.0f);
    connect_activations_to_closest_box_and_push_activations_scores(offset, stride, components, origin, activations,
                                                                   path, matrix, alphabet, reject_label, normalizer);
    connect_all_remaining_connected_components_to_nearest(
        components, activations, attachments, normalizer.get_normalized_image_height_before_rescale());
    if (debug_picture)
        print_debug_blobs_and_boxes_image(line_image, activations, attachments, components, *debug_picture);
    return build_ocr_result_from_activations_and_computed_blobs(result, drop_capital, activations, attachments,
                                                                line_image, true);
}

common::ID<BasicLine> best_label_seq_no_lexicon(BasicOCRResult& result, bool drop_capital,
                                                const ActivationMatrix& activations, const std::wstring& alphabet,
                                                const common::BasicImage& line_image,
                                                const common::BasicCoordinate<double>& origin,
                                                const LineNormalizer& normalizer,
                                                std::vector<BoxPlusIsConnected>& components, int network_offset,
                                                int network_stride)
{
    check_output_matches_alphabet(activations, alphabet);
    std::vector<LabelAndDico> path;
    create_best_path_from_activations_no_decision(activations, path, -1);
    return calculate_blobs_and_create_result_from_path(network_offset, network_stride, line_image, origin, normalizer,
                                                       result, drop_capital, path, activations, alphabet, -1,
                                                       components);
}

} // namespace ocr
