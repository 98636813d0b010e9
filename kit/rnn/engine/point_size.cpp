#include "point_size.h"

#include "base/Utf8.h"
#include "base/basic_exception.h"
#include "result/string_metrics.h"

#include <boost/filesystem/fstream.hpp>

#include <cmath>
#include <sstream>

namespace ocr {

namespace {

using Box = common::BasicBox<double>;

double width_of(const Box& b) { return b.right() - b.left(); }
double height_of(const Box& b) { return b.bottom() - b.top(); }

std::vector<common::ID<Line>> zone_lines(const BasicOCRResult& result)
{
    std::vector<common::ID<Line>> lines;
    const auto zone = result.get_first_text_zone(result.get_first_page());
    if (zone.is_null())
        return lines;
    // Bounded by the pool: a corrupted chain cannot hold the walk for ever.
    for (auto l = result.get_first_line(zone); !l.is_null() && lines.size() <= result.lines.data.size();
         l = result.get_next_line(l))
        lines.push_back(l);
    return lines;
}

template <class Set>
void for_each_blob(BasicOCRResult& result, common::ID<Line> line, Set set)
{
    size_t steps = 0;
    const size_t limit = result.blobs.data.size() + result.words.data.size() + 1;
    for (auto w = result.get_first_word(line); !w.is_null() && steps <= limit; w = result.get_next_word(w), ++steps)
        for (auto b = result.get_first_blob(w); !b.is_null() && steps <= limit; b = result.get_next_blob(b), ++steps)
            set(b);
}

std::string quoted_for_log(const std::wstring& text)
{
    std::string out = "\"";
    for (char c : common::encode_utf8(text)) {
        if (c == '"' || c == '&')
            out.push_back('&');
        out.push_back(c);
    }
    return out + "\"";
}

} // namespace

int get_image_resolution_from_ocrResult(const BasicOCRResult& result)
{
    const auto zone = result.get_first_text_zone(result.get_first_page());
    if (zone.is_null())
        return 300;
    const auto line = result.get_first_line(zone);
    if (line.is_null())
        return 300;
    const auto image = result.get_binarized_image_with_line_removal(line);
    return image ? image->x_resolution() : 300;
}

int calculate_pointsize_to_fit_output_box(int p, const Box& G, const Box& T)
{
    const double gw = width_of(G), gh = height_of(G);
    if (gw == 0 || gh == 0 || p == 0)
        return 0;
    const double tw = width_of(T), th = height_of(T);
    const float step = 100.0f / float(p);
    if (gh <= th && gw <= tw) {
        const float grow = std::min(float((tw - gw) * 100.0 / gw), float((th - gh) * 100.0 / gh));
        if (grow > step)
            return int(float(p) + std::ceil(grow / step - 0.5f));
        return p;
    }
    const float over_h = float((gh - th) * 100.0 / gh);
    if (gw > tw) {
        const float f = std::max(float((gw - tw) * 100.0 / gw), over_h) / step;
        return int(float(p) - std::floor(f + 0.5f));
    }
    if (over_h > step)
        return int(float(p) - std::floor(over_h / step + 0.5f));
    return p;
}

int weighted_average(const std::vector<int>& values, int favoured)
{
    if (values.empty())
        return 0;
    int64_t sum = 0;
    for (int v : values)
        sum += v;
    const int mean = int(float(sum) / float(values.size()));
    const int quarter = mean / 4;
    int64_t total = 0, weight = 0;
    for (int v : values) {
        if (v == favoured) {
            total += 50 * int64_t(favoured);
            weight += 50;
        } else if (std::abs(int64_t(v) - mean) > quarter) {
            total += v;
            weight += 1;
        } else {
            total += 10 * int64_t(v);
            weight += 10;
        }
    }
    return int(float(total) / float(weight) + 0.5f);
}

int calculate_streching_factor(float g, float t)
{
    if (!(g > 0))
        return 100;
    const float r = t * 100.0f / g + 0.5f;
    if (!(r <= 200.0f))
        return 200;
    if (r < 50.0f)
        return 50;
    return int(r);
}

void set_pointsize_for_line(BasicOCRResult& result, common::ID<Line> line, int point_size)
{
    for_each_blob(result, line, [&](common::ID<Blob> b) { result.set_point_size(b, point_size * 10); });
}

void set_streching_for_line(BasicOCRResult& result, common::ID<Line> line, int factor)
{
    for_each_blob(result, line, [&](common::ID<Blob> b) { result.set_streching_factor(b, factor); });
}

void adjust_pointsizes_line_by_line_using_text_generation(BasicOCRResult& result, const common::FontMetrics* metrics,
                                                          const std::wstring&, int b,
                                                          const boost::filesystem::path* debug_directory)
{
    if (b <= 0)
        throw common::KitError("the base point size must be positive");
    const common::StringMetricsFromGlyphMetrics measurer(metrics, double(get_image_resolution_from_ocrResult(result)),
                                                         false);
    const float step = 100.0f / float(b), half_step = 0.5f * step;
    std::ostringstream log;
    for (const auto line : zone_lines(result)) {
        const Box line_box = result.get_coordinates(line);
        std::vector<int> sizes;
        size_t steps = 0;
        for (auto w = result.get_first_word(line); !w.is_null() && steps <= result.words.data.size();
             w = result.get_next_word(w), ++steps)
            sizes.push_back(calculate_pointsize_to_fit_output_box(
                b, measurer.get_mimimal_box_for_given_fontsize(result.get_value(w), b, 1), result.get_coordinates(w)));
        const std::wstring text = result.get_value(line);
        const int ls = calculate_pointsize_to_fit_output_box(b, measurer.get_mimimal_box_for_given_fontsize(text, b, 1),
                                                             line_box);
        int size = weighted_average(sizes, ls);
        if (ls < size) {
            sizes.push_back(ls);
            size = weighted_average(sizes, ls);
        }
        const float lw = float(width_of(line_box));
        if (lw > 0) {
            const float gw = float(width_of(measurer.get_mimimal_box_for_given_fontsize(text, size, 1)));
            if (gw > lw) {
                const float over = (gw - lw) * 100.0f / lw;
                if (over > half_step)
                    size = int(float(size) - std::floor((over + half_step) / step));
            }
        }
        if (size >= 73)
            size = 72;
        if (size <= 3)
            size = 4;
        set_pointsize_for_line(result, line, size);
        const float gw = float(width_of(measurer.get_mimimal_box_for_given_fontsize(text, size, 1)));
        const int factor = calculate_streching_factor(gw, lw);
        set_streching_for_line(result, line, factor);
        if (debug_directory)
            log << "TextLine " << quoted_for_log(text) << ", font size adjusted to: " << size << ", streching:" << factor
                << "\n";
    }
    if (debug_directory) {
        boost::filesystem::ofstream out(*debug_directory / "outputSizeMatching_log.txt", std::ios::binary);
        if (!out)
            throw common::KitError("cannot write the point-size log in " + debug_directory->string());
        out << log.str();
    }
}

void adjust_pointsize_for_paragraphs(BasicOCRResult& result)
{
    const auto lines = zone_lines(result);
    std::vector<int> P, O;
    std::vector<common::ID<Line>> sized;
    int ref = 0;
    int pb = 0;
    auto close = [&] {
        if (P.empty())
            return;
        double sum = 0;
        for (int v : P)
            sum += v;
        const int m = int(float(sum) / float(P.size()) + 0.5f);
        O.insert(O.end(), P.size(), m);
        P.clear();
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto word = result.get_first_word(lines[i]);
        const auto blob = word.is_null() ? common::ID<Blob>() : result.get_first_blob(word);
        // A line without a blob has no size of its own: it keeps what it has.
        if (blob.is_null())
            continue;
        const Box box = result.get_coordinates(lines[i]);
        const int h = result.get_point_size(blob) / 10;
        if (ref != 0) {
            const bool gap = int64_t(1.5 * (box.bottom() - box.top())) < int64_t(box.top() - pb);
            const bool differs = int64_t(std::ceil(h / 10.0)) < std::abs(h - ref);
            if (gap || differs) {
                close();
                ref = h;
            }
        } else {
            ref = h;
        }
        P.push_back(h);
        sized.push_back(lines[i]);
        pb = int(box.bottom());
    }
    close();
    for (size_t i = 0; i < sized.size() && i < O.size(); ++i)
        set_pointsize_for_line(result, sized[i], O[i]);
}

} // namespace ocr
