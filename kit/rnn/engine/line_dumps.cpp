#include "line_dumps.h"

#include "base/Utf8.h"
#include "base/basic_exception.h"
#include "image/drawing.h"
#include "image/image_file.h"
#include "image/text_stamping.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ocr
{

namespace
{

std::string utf8_of(wchar_t c)
{
    if (c == 0)
        return {};
    std::string out;
    common::encode_utf8(std::wstring(1, c), out);
    return out;
}

std::ofstream open_for_writing(const boost::filesystem::path& file)
{
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    if (!out)
        throw common::KitError("cannot write " + file.string());
    return out;
}

// The character of label j; the blank (one past the alphabet) has none.
wchar_t character_of(const std::wstring& alphabet, size_t j)
{
    if (j < alphabet.size())
        return alphabet[j];
    if (j == alphabet.size())
        return 0;
    throw common::KitError("label " + std::to_string(j) + " lies outside the alphabet");
}

} // namespace

void push_line_result_in_ocr_result_only_one_blob(
    BasicOCRResult& result, const std::wstring& text, const common::BasicImage& line_image, bool drop_capital)
{
    const Box box(line_image.width(), line_image.height(), 0, 0);
    const BasicBlob blob(
        -1, -1, -1, 1.0, 1.0, 0.0, text, box, 120, 100, line_image.nb_black_pixels(), ENGINE_RNN, true);
    const auto blob_id = result.blobs.add(blob);
    const BasicWord word(-1, blob_id, -1, 1.0, 0.0, box, false, true);
    const auto word_id = result.words.add(word);
    const BasicLine line(-1, word_id, 1.0, Box(0, 0, 0, 0), false, drop_capital, nullptr);
    const auto line_id = result.lines.add(line);
    if (result.get_first_page().is_null())
        throw common::KitError("the result has no page to put the line on");
    append_to_first_text_zone(result, line_id);
}

void print_all_activations_csv_format(
    const std::vector<std::vector<float>>& table, const std::wstring& alphabet, const boost::filesystem::path& file)
{
    auto out = open_for_writing(file);
    if (table.empty())
        return;
    const size_t L = table.front().size();
    for (const auto& step : table)
        if (step.size() != L)
            throw common::KitError("the time steps of an activation table differ in length");
    for (size_t j = 0; j < L; ++j) {
        bool printed = false;
        for (const auto& step : table)
            printed = printed || step[j] > 0.05f;
        if (!printed)
            continue;
        out << '"' << utf8_of(character_of(alphabet, j)) << "\";";
        for (const auto& step : table) {
            if (step[j] > 0.05f)
                out << step[j];
            out << ';';
        }
        out << '\n';
    }
}

void print_best_label_seq_activations(int offset, int stride, const ActivationMatrix& activations,
    const std::vector<LabelAndDico>& path, const std::wstring& alphabet, const common::Image& image,
    bool normalized_coordinates, const LineNormalizer* normalizer, const boost::filesystem::path& file)
{
    const int T = int(path.size());
    if (T > activations.frames)
        throw common::KitError("the label path is longer than the activations");
    const int L = activations.labels;
    std::vector<std::vector<float>> table(static_cast<size_t>(T));
    for (int t = 0; t < T; ++t)
        for (int k = 0; k < L; ++k)
            table[size_t(t)].push_back(activations.at(t, k));

    common::BasicImage rgb;
    const common::BasicImage source(image);
    if (source.type() == common::IMAGE_TYPE_BINARY) {
        common::BasicImage grey;
        grey.create_grey_level_from_binary(source);
        rgb.create_rgb_from_grey_level(grey);
    } else if (source.type() == common::IMAGE_TYPE_GREY) {
        rgb.create_rgb_from_grey_level(source);
    } else {
        rgb = source.copy();
    }
    common::BasicImage canvas(
        common::ImageSize { image.width(), image.height() + 25 }, common::IMAGE_TYPE_RGB, 300, 300);
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            canvas.set_pixel(x, y, 0xFFFFFF);
    canvas.insert(rgb, common::BasicCoordinate<double>(0, 0));

    auto best_label = [&](int t) {
        int best = 0;
        for (int k = 1; k < L - 1; ++k)
            if (activations.at(t, k) > activations.at(t, best))
                best = k;
        return L > 1 && activations.at(t, best) < 1e-6f ? L - 1 : best;
    };
    auto x_of = [&](int i) {
        const double x = double(offset) + double(i) * stride;
        if (normalized_coordinates || !normalizer)
            return x;
        return double(int64_t(normalizer->get_x_original_image_from_x_normalized(x)));
    };
    std::vector<std::pair<wchar_t, float>> means;
    int run_index = 0;
    for (int g = 0; g < T;) {
        while (g < T && path[size_t(g)].label == -1)
            ++g;
        if (g >= T)
            break;
        const int h = g, c = path[size_t(g)].label;
        int k = h;
        while (k < T && path[size_t(k)].label == c)
            ++k;
        auto supports = [&](int t) { return path[size_t(t)].label == -1 && best_label(t) == c; };
        int o = h;
        while (o > 0 && supports(o - 1))
            --o;
        int E = k;
        while (E < T && supports(E))
            ++E;
        const double y = image.height() + (run_index % 2 ? 5 : 0);
        common::draw_segment(canvas, { x_of(o), y }, { x_of(E), y }, 0x000000, 2);
        common::draw_segment(canvas, { x_of(h), y }, { x_of(k), y }, 0x06F681, 2);
        const wchar_t ch = character_of(alphabet, size_t(c));
        try {
            common::print_text(canvas, ch == L' ' ? std::string("_") : utf8_of(ch),
                { x_of(h), double(image.height() + 3 + (run_index % 2 ? 5 : 0)) }, 3, 1, {});
        } catch (...) {
            // Without a font the picture keeps its marks.
        }
        double sum = 0;
        for (int t = h; t < E; ++t)
            sum += activations.at(t, c);
        means.emplace_back(ch, float(sum / double(E - h)));
        ++run_index;
        g = E;
    }
    common::write_image(canvas, file);
    boost::filesystem::path summary = file;
    summary.replace_extension(".txt");
    auto out = open_for_writing(summary);
    out << "image width = " << image.width() << '\n'
        << "nb activations = " << T << '\n'
        << "offset and stride = " << offset << ' ' << stride << '\n';
    for (const auto& [ch, mean] : means) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", double(mean));
        out << utf8_of(ch) << ": " << text << '\n';
    }
    boost::filesystem::path csv = file;
    csv.replace_extension(".csv");
    print_all_activations_csv_format(table, alphabet, csv);
}

void print_box_on_image(
    common::BasicImage image, const common::BasicBox<double>& box, const boost::filesystem::path& file)
{
    common::draw(image, box, 1);
    common::write_image(image, file);
}

} // namespace ocr
