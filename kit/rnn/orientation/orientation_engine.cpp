#include "orientation_engine.h"
#include "kit_layers.h"
#include "rnn_error.h"

#include "image/rotation.h"
#include "line_normalizer.h"
#include "line_recognizer.h"
#include "model_files.h"
#include "segmented_text.h"

#include "base/basic_exception.h"
#include "base/median.h"
#include "base/resource_check.h"
#include "base/resource_paths.h"
#include "image/image_file.h"
#include "io.h"
#include "net.h"
#include "nn_common.h"

#include <boost/filesystem/operations.hpp>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/tokenizer.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/wire_format_lite.h>
#include <boost/make_shared.hpp>
#include <glog/logging.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <set>
#include <array>
#include <fstream>
#include <cstring>
#include <string>

namespace ocr {

namespace {

constexpr double kMinLineProbability = 0.55;

} // namespace

common::BasicImage AlphabetOrientationRecognizer::inkiest_window(const common::Image& page)
{
    if (page.type() != common::IMAGE_TYPE_BINARY)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "Unexpected image type");
    const int w = page.width(), h = page.height();
    const int bytes = (w + 7) / 8;
    // Black pixels per cell of 8 bytes (64 pixels) by 64 rows; the window is half the cells across
    // and a quarter down.
    constexpr int kCellBytes = 8, kCellRows = 64;
    const int cx = (bytes + kCellBytes - 1) / kCellBytes, cy = (h + kCellRows - 1) / kCellRows;
    const int wx = std::max(1, cx / 2), wy = std::max(1, cy / 4);
    std::vector<int64_t> sum(size_t(cx + 1) * size_t(cy + 1), 0); // 2-D prefix sums
    auto at = [&](int x, int y) -> int64_t& { return sum[size_t(y) * size_t(cx + 1) + size_t(x)]; };
    std::vector<int64_t> cells(size_t(cx) * size_t(cy), 0);
    const uint8_t last_mask = uint8_t(0xFF00u >> (w - 8 * (bytes - 1)));
    // Black pixels of each byte from a table: without a population-count instruction in the
    // baseline the builtin is a library call a byte, a few milliseconds on a page.
    static constexpr auto kBits = [] {
        std::array<uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v)
            t[size_t(v)] = uint8_t((v & 1) + (v >> 1 & 1) + (v >> 2 & 1) + (v >> 3 & 1) + (v >> 4 & 1) + (v >> 5 & 1) +
                                   (v >> 6 & 1) + (v >> 7 & 1));
        return t;
    }();
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = page.get_nth_line(y);
        int64_t* cell_row = cells.data() + size_t(y / kCellRows) * size_t(cx);
        for (int b = 0; b + 1 < bytes; ++b)
            cell_row[b / kCellBytes] += kBits[row[b]];
        if (bytes > 0)
            cell_row[(bytes - 1) / kCellBytes] += kBits[row[bytes - 1] & last_mask];
    }
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            at(x + 1, y + 1) = cells[size_t(y) * size_t(cx) + size_t(x)] + at(x, y + 1) + at(x + 1, y) - at(x, y);
    int best_x = 0, best_y = 0;
    int64_t best = -1;
    for (int y = 0; y + wy <= cy; ++y)
        for (int x = 0; x + wx <= cx; ++x) {
            const int64_t v = at(x + wx, y + wy) - at(x, y + wy) - at(x + wx, y) + at(x, y);
            if (v > best)
                best = v, best_x = x, best_y = y;
        }
    const int x0 = best_x * kCellBytes * 8, y0 = best_y * kCellRows;
    const int x1 = std::min(w, (best_x + wx) * kCellBytes * 8), y1 = std::min(h, (best_y + wy) * kCellRows);
    common::BasicImage out(common::ImageSize{x1 - x0, y1 - y0}, common::IMAGE_TYPE_BINARY, page.x_resolution(),
                           page.y_resolution());
    out.set_all_pixels_to_white();
    const int out_bytes = (x1 - x0 + 7) / 8;
    const uint8_t out_mask = uint8_t(0xFF00u >> ((x1 - x0) - 8 * (out_bytes - 1)));
    for (int y = y0; y < y1; ++y) {
        unsigned char* dst = out.get_nth_line(y - y0);
        std::memcpy(dst, page.get_nth_line(y) + x0 / 8, size_t(out_bytes));
        dst[out_bytes - 1] &= out_mask;
    }
    return out;
}

namespace {

// The black pixels of each row and of each column of a binary page.
struct InkProfiles {
    std::vector<int> rows, cols;
};

InkProfiles ink_profiles(const common::Image& binary)
{
    const int w = binary.width(), h = binary.height();
    InkProfiles p{std::vector<int>(size_t(h), 0), std::vector<int>(size_t(w), 0)};
    const int bytes = (w + 7) / 8;
    const uint8_t last_mask = uint8_t(0xFF00u >> (w - 8 * (bytes - 1)));
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = binary.get_nth_line(y);
        int n = 0;
        for (int b = 0; b < bytes; ++b) {
            const unsigned v = b + 1 < bytes ? row[b] : unsigned(row[b] & last_mask);
            if (!v)
                continue;
            n += __builtin_popcount(v);
            // The last byte's columns past the page's width are not in the profile.
            for (int k = 0; k < 8 && 8 * b + k < w; ++k)
                p.cols[size_t(8 * b + k)] += int(v >> (7 - k) & 1u);
        }
        p.rows[size_t(y)] = n;
    }
    return p;
}

// Runs of a profile's entries with ink (a gap of up to two blank entries is bridged, so a
// line's dots and accents stay with it).
using Runs = std::vector<std::pair<int, int>>;

Runs inked_runs(const std::vector<int>& profile, int across)
{
    const int floor = std::max(1, across / 500); // a few specks do not make a row inked
    Runs raw;
    const int n = int(profile.size());
    for (int i = 0; i < n;) {
        if (profile[size_t(i)] < floor) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && profile[size_t(j)] >= floor)
            ++j;
        if (!raw.empty() && i - raw.back().second <= 2)
            raw.back().second = j;
        else
            raw.emplace_back(i, j);
        i = j;
    }
    return raw;
}

// Runs parted where they hold several lines side by side: a run whose profile falls inside it
// under three tenths of its median inked entry, between pieces of at least 8 entries and each
// of at least 15 % of its ink, is cut at the middle of each such dip. A line's thin parts
// (ascenders, descenders, dots, accents) lie at its edges or hold little ink; the columns of a
// monospaced page joined only by a larger heading's strokes are such pieces.
Runs parted(const std::vector<int>& profile, const Runs& raw)
{
    constexpr double kDip = 0.3, kPieceInk = 0.15;
    constexpr int kPieceLeast = 8;
    Runs out;
    for (const auto& [a, b] : raw) {
        std::vector<int> inked;
        int64_t total = 0;
        for (int i = a; i < b; ++i) {
            total += profile[size_t(i)];
            if (profile[size_t(i)] > 0)
                inked.push_back(profile[size_t(i)]);
        }
        const double low = inked.empty() ? 0 : kDip * double(common::upper_median(std::move(inked)));
        Runs pieces;
        for (int i = a; i < b;) {
            if (double(profile[size_t(i)]) < low) {
                ++i;
                continue;
            }
            int j = i;
            int64_t ink = 0;
            while (j < b && double(profile[size_t(j)]) >= low)
                ink += profile[size_t(j++)];
            if (j - i >= kPieceLeast && double(ink) >= kPieceInk * double(total))
                pieces.emplace_back(i, j);
            i = j;
        }
        if (pieces.size() < 2) {
            out.emplace_back(a, b);
            continue;
        }
        int from = a;
        for (size_t k = 0; k + 1 < pieces.size(); ++k) {
            const int cut = (pieces[k].second + pieces[k + 1].first) / 2;
            out.emplace_back(from, cut);
            from = cut;
        }
        out.emplace_back(from, b);
    }
    return out;
}

// Bands of a profile's runs: runs much thinner than the median (stray marks, accents alone)
// dropped. The profile's score is the median gap between bands over the median band: text
// lines leave wide gaps, letters in a line narrow ones.
struct Bands {
    std::vector<std::pair<int, int>> list;
    double score = 0;
};

Bands bands_of(const Runs& raw)
{
    Bands out;
    if (raw.size() < 3)
        return out;
    std::vector<int> heights;
    for (const auto& b : raw)
        heights.push_back(b.second - b.first);
    const int median = common::upper_median(std::move(heights));
    for (const auto& b : raw) {
        const int t = b.second - b.first;
        if (t >= std::max(8, median / 2) && t <= 200)
            out.list.push_back(b);
    }
    if (out.list.size() < 3)
        return Bands{};
    std::vector<int> gaps, kept;
    for (size_t i = 0; i < out.list.size(); ++i) {
        kept.push_back(out.list[i].second - out.list[i].first);
        if (i > 0)
            gaps.push_back(out.list[i].first - out.list[i - 1].second);
    }
    out.score
        = double(common::upper_median(std::move(gaps))) / double(std::max(1, common::upper_median(std::move(kept))));
    return out;
}

// Whether row y of the page holds a black pixel in columns [a, b).
bool ink_in_row(const common::Image& binary, int y, int a, int b)
{
    const unsigned char* row = binary.get_nth_line(y);
    for (int x = a; x < b;) {
        if ((x & 7) == 0 && x + 8 <= b) {
            if (row[x >> 3])
                return true;
            x += 8;
        } else {
            if (row[x >> 3] & (0x80u >> (x & 7)))
                return true;
            ++x;
        }
    }
    return false;
}

// A line runs far along its direction: a band whose ink spans less than eight times its
// thickness is letters of a few lines side by side, not a line (two upright lines cut into
// columns of letters). Its ink is dense too: letters cover a tenth and more of their line's
// box, where a band of a page's specks (a copy's grain, a scan's dust) spans the page with its
// ink under a hundredth of its box, and such bands cut across two upright lines read them on
// their side. Fewer than three long bands make no cut.
void keep_long(const common::Image& binary, const std::vector<int>& profile, Bands& bands, bool columns)
{
    constexpr double kLeastLineInkShare = 0.02;
    const int h = binary.height(), bytes = (binary.width() + 7) / 8;
    std::vector<std::pair<int, int>> kept;
    for (const auto& [a, b] : bands.list) {
        int first = -1, last = -1;
        if (columns) {
            for (int y = 0; y < h; ++y)
                if (ink_in_row(binary, y, a, b)) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
        } else {
            for (int y = a; y < b; ++y) {
                const unsigned char* row = binary.get_nth_line(y);
                for (int k = 0; k < bytes; ++k)
                    if (row[k]) {
                        first = first < 0 ? 8 * k : std::min(first, 8 * k);
                        break;
                    }
                for (int k = bytes - 1; k >= 0; --k)
                    if (row[k]) {
                        last = std::max(last, 8 * k + 7);
                        break;
                    }
            }
        }
        if (first < 0 || last - first + 1 < 8 * (b - a))
            continue;
        int64_t ink = 0;
        for (int i = a; i < b; ++i)
            ink += profile[size_t(i)];
        if (double(ink) >= kLeastLineInkShare * double(b - a) * double(last - first + 1))
            kept.emplace_back(a, b);
    }
    bands.list = kept.size() >= 3 ? kept : std::vector<std::pair<int, int>>{};
}

} // namespace

AlphabetOrientationRecognizer::ProjectionCut AlphabetOrientationRecognizer::projection_lines(const common::Image& binary)
{
    if (binary.type() != common::IMAGE_TYPE_BINARY)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "Unexpected image type");
    const int w = binary.width(), h = binary.height();
    ProjectionCut none;
    if (w <= 0 || h <= 0)
        return none;
    const InkProfiles ink = ink_profiles(binary);
    const Runs rows = inked_runs(ink.rows, w), cols = inked_runs(ink.cols, h);
    Bands across = bands_of(rows), down = bands_of(cols);
    keep_long(binary, ink.rows, across, false);
    keep_long(binary, ink.cols, down, true);
    ProjectionCut cut;
    if (across.list.empty() && down.list.empty())
        return cut;
    cut.columns = across.list.empty() || (!down.list.empty() && down.score > across.score);
    // Both ways cut lines on a monospaced page: its letters stand in columns too, and a larger
    // heading's strokes join those columns into bands of several, which read turned are rows
    // of stacked letters the network takes for a page on its side. The winning way is kept
    // only while its bands, parted where they hold several lines side by side, still win; it
    // yields only to a way whose own bands no dip parts (a noisy page's speckled bands part
    // either way).
    if (!across.list.empty() && !down.list.empty()) {
        const Runs& won = cut.columns ? cols : rows;
        const Runs& other = cut.columns ? rows : cols;
        const Runs won_parted = parted(cut.columns ? ink.cols : ink.rows, won);
        if (won_parted != won && parted(cut.columns ? ink.rows : ink.cols, other) == other) {
            Bands again = bands_of(won_parted);
            keep_long(binary, cut.columns ? ink.cols : ink.rows, again, cut.columns);
            const double rival = cut.columns ? across.score : down.score;
            if (again.list.empty() || (cut.columns ? again.score <= rival : again.score < rival))
                cut.columns = !cut.columns;
        }
    }
    cut.bands = cut.columns ? down.list : across.list;
    return cut;
}

namespace {

// What is wrong with a binary network file that does not parse: the first field, walked in the
// wire format, that runs past the end (the file was cut short) or that no field can be (it is
// damaged); the generic answer when the walk finds neither.
std::string binary_damage(const boost::filesystem::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    google::protobuf::io::CodedInputStream coded(reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()));
    coded.SetTotalBytesLimit(INT_MAX);
    using Wire = google::protobuf::internal::WireFormatLite;
    const std::string size = " (" + std::to_string(bytes.size()) + " bytes)";
    for (;;) {
        const int at = coded.CurrentPosition();
        const uint32_t tag = coded.ReadTag();
        if (tag == 0)
            return at == int(bytes.size()) ? "is damaged: its fields are not those of network parameters" + size
                                            : "is damaged: no field can start at byte " + std::to_string(at) + size;
        bool whole = true;
        switch (Wire::GetTagWireType(tag)) {
        case Wire::WIRETYPE_VARINT: {
            uint64_t v;
            whole = coded.ReadVarint64(&v);
            break;
        }
        case Wire::WIRETYPE_FIXED64: {
            uint64_t v;
            whole = coded.ReadLittleEndian64(&v);
            break;
        }
        case Wire::WIRETYPE_FIXED32: {
            uint32_t v;
            whole = coded.ReadLittleEndian32(&v);
            break;
        }
        case Wire::WIRETYPE_LENGTH_DELIMITED: {
            uint32_t length;
            whole = coded.ReadVarint32(&length) && coded.Skip(int(length));
            break;
        }
        default:
            return "is damaged: the field at byte " + std::to_string(at) + " has no valid kind" + size;
        }
        if (!whole)
            return "is cut short: its field at byte " + std::to_string(at) + " runs past the end" + size;
    }
}

// The first error the text parser meets in a network description, with its line and column.
std::string text_damage(const boost::filesystem::path& file)
{
    std::ifstream in(file.string(), std::ios::binary);
    google::protobuf::io::IstreamInputStream raw(&in);
    struct First : google::protobuf::io::ErrorCollector {
        std::string text;
        void AddError(int line, int column, const std::string& message) override
        {
            if (text.empty())
                text = "line " + std::to_string(line + 1) + ", column " + std::to_string(column + 1) + ": " + message;
        }
        void AddWarning(int, int, const std::string&) override {}
    } first;
    google::protobuf::TextFormat::Parser parser;
    parser.RecordErrorsTo(&first);
    caffe::NetParameter param;
    parser.Parse(&raw, &param);
    return "does not parse: " + (first.text.empty() ? std::string("no network description") : first.text);
}

// A model file compared with the check file the build writes beside it (size and checksum), where
// there is one: a flipped byte among the weights would otherwise read as other weights.
void match_check_file(const boost::filesystem::path& file)
{
    std::string problem;
    if (common::check_resource_file(file.string(), problem) == common::ResourceCheck::Damaged)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, problem);
}

// One of the model's network files, found in the folders and read; a failure names the file
// (`what` it is for the model) and what is wrong with it.
void read_net_file(const boost::filesystem::path& name, const char* what,
                   const AlphabetOrientationRecognizer::Paths& folders, caffe::NetParameter& param)
{
    boost::filesystem::path file;
    try {
        file = common::search_file(name, folders.begin(), folders.end(), nullptr);
    } catch (const std::exception&) {
        std::string list;
        for (const auto& f : folders)
            list += (list.empty() ? "" : ", ") + f.string();
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, std::string("its ") + what + " " + name.string() +
                                                                " is in none of its folders (" + list + ")");
    }
    const std::string told = std::string("its ") + what + " " + file.string();
    // Enciphered ".bin" files need the key, which the kit does not carry: the kit's own models
    // are stored in the clear.
    if (file.extension() == ".bin")
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, told + " is enciphered, which the script-and-orientation engine does not read");
    boost::system::error_code error;
    if (boost::filesystem::file_size(file, error) == 0 && !error)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, told + " is empty");
    match_check_file(file);
    const bool binary = file.extension() == ".caffemodel" || file.extension() == ".proto" ||
                        file.extension() == ".binaryproto";
    try {
        caffe::ReadNetParamsByExtension(std::filesystem::path(file.string()), &param);
    } catch (const std::exception& e) {
        std::ifstream probe(file.string(), std::ios::binary);
        if (!probe)
            throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, told + " cannot be opened");
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, told + " " + (binary ? binary_damage(file) : text_damage(file)));
    }
}

} // namespace

AlphabetOrientationRecognizer::AlphabetOrientationRecognizer(boost::shared_ptr<AlphabetAndOrientationRNNEngine> s)
    : settings_(std::move(s))
{
    if (!settings_)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "the script-and-orientation engine needs its settings");
    // A logging user like the line recognizer: a process that makes only this engine still has
    // the logging library initialised, and only errors are logged.
    ocr::GoogleLoggingWrapper::add_user();
    FLAGS_minloglevel = 2;
}

AlphabetOrientationRecognizer::~AlphabetOrientationRecognizer() { ocr::GoogleLoggingWrapper::remove_user(); }

std::unique_ptr<AlphabetOrientationRecognizer> AlphabetOrientationRecognizer::load(const boost::filesystem::path& model,
                                                                                   const Paths& folders)
{
    boost::shared_ptr<AlphabetAndOrientationEngine> loaded;
    if (boost::filesystem::exists(model))
        match_check_file(model);
    load_rnn(loaded, model); // its own failures name the document
    auto settings = boost::dynamic_pointer_cast<AlphabetAndOrientationRNNEngine>(loaded);
    if (!settings)
        throw ocr::RnnError(
            ocr::RnnFailure::ModelUnusable, "the model " + model.string() + " holds no script-and-orientation engine");
    auto engine = std::make_unique<AlphabetOrientationRecognizer>(settings);
    try {
        engine->init(folders);
    } catch (const ocr::RnnError& e) {
        throw ocr::RnnError(e.failure(), model.string() + ": " + e.what());
    } catch (const common::KitError& e) {
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, model.string() + ": " + e.what());
    }
    return engine;
}

void AlphabetOrientationRecognizer::init(const Paths& folders)
{
    if (!settings_->extractor)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "it has no feature extractor");
    const int features = settings_->extractor->nb_features();
    if (features <= 0)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "its feature extractor makes columns of " + std::to_string(features) +
                               " features (its column height)");
    if (settings_->segmentor) {
        auto manager = settings_->segmentor->create_resources_manager();
        if (!folders.empty())
            settings_->segmentor->init(&folders.front(), &folders.front() + folders.size(), *manager);
    }
    auto param = std::make_shared<caffe::NetParameter>();
    read_net_file(settings_->net_file_name, "network description", folders, *param);
    const std::vector<common::AlphabetE>& list = supported_alphabets();
    const int expected = 4 * int(list.size()) + 2;
    // The weights are read first, so that their layers are not filled, and the description is
    // held to the sizes a line network needs before its memory is taken.
    caffe::NetParameter weights;
    caffe::NetOptions options;
    options.limits = ocr::line_network_limits(features, expected);
    if (!settings_->weights_file_name.empty()) {
        read_net_file(settings_->weights_file_name, "network weights", folders, weights);
        options.trained = &weights;
    }
    caffe::register_kit_layers();
    std::unique_ptr<caffe::Net<float>> built;
    try {
        built = std::make_unique<caffe::Net<float>>(*param, options);
    } catch (const caffe::Error& e) {
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, std::string("its network cannot be built: ") + e.what());
    }
    if (options.trained) {
        // Every layer with parameters takes them from the file: a layer the file does not name
        // (a damaged name, another network's weights) would keep its filler values unsaid.
        std::set<std::string> given;
        for (const auto& layer : weights.layer())
            if (layer.blobs_size() > 0)
                given.insert(layer.name());
        for (size_t i = 0; i < built->layers().size(); ++i)
            if (!built->layers()[i]->blobs().empty() && !given.count(built->layer_names()[i]))
                throw ocr::RnnError(ocr::RnnFailure::ModelUnusable,
                                    "its network weights " + settings_->weights_file_name.string() +
                                        " are damaged or another network's: they give the layer '" +
                                        built->layer_names()[i] + "' no weights");
        try {
            built->CopyTrainedLayersFrom(weights);
        } catch (const caffe::Error& e) {
            throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "its network weights " +
                                    settings_->weights_file_name.string() + " do not fit its network: " + e.what());
        }
    }
    if (built->input_blobs().empty() || built->output_blobs().empty())
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "its network has no input or no output");
    const caffe::Blob<float>& input = *built->input_blobs()[0];
    if (input.num_axes() != 4 || input.shape(2) != features)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "its network does not read columns of " +
                                std::to_string(features) + " features, as its feature extractor makes them");
    const caffe::Blob<float>& output = *built->output_blobs()[0];
    const int got = output.num_axes() > 0 ? output.shape(output.num_axes() - 1) : 0;
    if (got != expected)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable, "its network gives " + std::to_string(got) + " values a frame; " +
                               std::to_string(expected) +
                               " are needed (unknown, ten alphabets in four orientations, blank)");
    net_param = std::move(param);
    net = std::move(built);
    labels_per_frame = got;
    alphabets = list;
    labels_to_alphabet_orientation = create_labels_to_alphabet_orientation_map(alphabets);
    settings_->alphabets.assign(alphabets.begin(), alphabets.end());
}

std::unique_ptr<AlphabetOrientationRecognizer> AlphabetOrientationRecognizer::clone(bool for_other_thread) const
{
    static std::mutex family_mutex; // the family's counter and the clones' folders
    std::lock_guard<std::mutex> lock(call_mutex);
    auto s = boost::make_shared<AlphabetAndOrientationRNNEngine>();
    s->object_name_ = settings_->object_name_;
    if (settings_->extractor)
        s->extractor = settings_->extractor->clone(for_other_thread);
    if (settings_->segmentor)
        s->segmentor = settings_->segmentor->clone(for_other_thread);
    s->debug = settings_->debug;
    s->force_OCR_on_binary_image = settings_->force_OCR_on_binary_image;
    s->max_width_normalized_image = settings_->max_width_normalized_image;
    s->network_offset = settings_->network_offset;
    s->network_stride = settings_->network_stride;
    s->alphabets = settings_->alphabets;
    s->nb_threads = settings_->nb_threads;
    auto copy = std::make_unique<AlphabetOrientationRecognizer>(s);
    copy->net_param = net_param;
    if (net)
        copy->net = std::make_unique<caffe::Net<float>>(*net_param, *net);
    copy->alphabets = alphabets;
    copy->labels_to_alphabet_orientation = labels_to_alphabet_orientation;
    copy->labels_per_frame = labels_per_frame;
    std::lock_guard<std::mutex> family(family_mutex);
    copy->clone_counter = clone_counter;
    copy->clone_index = ++*clone_counter;
    boost::filesystem::path base = settings_->debug_log_dir;
    if (clone_index != 0)
        base = base.parent_path();
    s->debug_log_dir = base / std::to_string(copy->clone_index);
    return copy;
}

boost::filesystem::path AlphabetOrientationRecognizer::debug_file(const std::string& name) const
{
    const boost::filesystem::path& folder = settings_->debug_log_dir;
    if (!folder.empty())
        boost::filesystem::create_directories(folder);
    return folder / name;
}

void AlphabetOrientationRecognizer::write_debug_text(const std::string& name,
                                                     const std::vector<AlphabetAndOrientationRNNResultCandidate>& all,
                                                     const AlphabetAndOrientationRNNResultCandidate* best) const
{
    std::ofstream out(debug_file(name).string(), std::ios::trunc);
    if (best)
        out << "Best result = " << *best << "\nAll results: \n";
    for (const auto& c : all)
        out << c;
    if (best)
        out << '\n';
    if (!out)
        throw common::KitError("the debug file " + debug_file(name).string() + " cannot be written");
}

void AlphabetOrientationRecognizer::set_nb_threads(int n)
{
    settings_->nb_threads = std::max(1, n);
}

common::AlphabetE AlphabetOrientationRecognizer::get_nth_alphabet(int i) const
{
    if (alphabets.empty())
        return common::LATIN_ALPHABET;
    if (i < 0 || size_t(i) >= alphabets.size())
        throw common::KitError("no alphabet " + std::to_string(i) + " in the script-and-orientation engine");
    return alphabets[size_t(i)];
}

boost::shared_ptr<AlphabetAndOrientationRNNResult> AlphabetOrientationRecognizer::recognize(
    const common::Image& grey, const common::Image& binary, common::ProgressMonitor& progress)
{
    std::lock_guard<std::mutex> lock(call_mutex);
    if (!net)
        throw common::KitError("the script-and-orientation engine was not initialised");
    if (binary.type() != common::IMAGE_TYPE_BINARY)
        throw ocr::RnnError(ocr::RnnFailure::InputRefused, "Unexpected image type");
    if (!settings_->segmentor)
        throw common::KitError("error while running segmentation on an engine without segmentor");
    if (settings_->debug)
        common::write_image(binary, debug_file("origBinarizedImage.png"));
    common::SubProgressMonitor sub(&progress);
    boost::shared_ptr<AlphabetAndOrientationRNNResult> page;
    last_window = false;
    // On a large page a few lines are enough for a clear vote: the inkiest eighth of the page is
    // read first (an eighth of the pixels to segment, the letters at their full detail), the
    // whole page only when that vote stays unclear. Every page is read whole through the
    // segmentor only when the lines its ink profile cuts give no settled vote.
    last_profile_cut = false;
    if (std::min(binary.width(), binary.height()) >= kWindowFromShortSide) {
        const common::BasicImage window = inkiest_window(binary);
        // The window's lines cut by its ink profile first: a clean block of text needs no
        // segmentation; the segmentor runs when that vote does not settle.
        page = read_profile_lines(window);
        if (last_read_settled) {
            last_window = last_profile_cut = true;
            return finish(page, progress);
        }
        page = read_page(common::BasicImage(), window, sub);
        if (last_read_confident) {
            last_window = true;
            return finish(page, progress);
        }
    } else {
        // A smaller page too is first read along its profile-cut lines: the rows of a table of
        // figures are whole lines there, where the segmentor takes its columns for lines as
        // well, whose stacked figures tell a half turn poorly (on the page corpus's tuning part,
        // tables turned a half turn were found right 4 times in 12 through the segmentor, 10
        // through the profile; three-line pages, paragraphs and pages as right as before).
        page = read_profile_lines(binary);
        if (last_read_settled) {
            last_profile_cut = true;
            return finish(page, progress);
        }
    }
    page = read_page(grey, binary, sub);
    return finish(page, progress);
}

boost::shared_ptr<AlphabetAndOrientationRNNResult> AlphabetOrientationRecognizer::read_page(
    const common::Image& grey, const common::Image& binary, common::SubProgressMonitor& sub)
{
    sub.start_new_phase(15);
    sub.report_percent(0);
    ocr_rnn::BasicSegmentedText horizontal, vertical;
    settings_->segmentor->set_text_direction(common::TextDirection(3));
    settings_->segmentor->set_nb_threads(settings_->nb_threads);
    MetaData metadata;
    settings_->segmentor->segment(grey, binary, common::Language(common::ENGLISH), sub, metadata, horizontal, vertical);
    sub.report_percent(100);
    sub.start_new_phase(50);
    sub.report_percent(0);
    auto page = boost::make_shared<AlphabetAndOrientationRNNResult>(1);
    line_loop(*page, horizontal, vertical);
    sub.report_percent(100);
    return page;
}

bool AlphabetOrientationRecognizer::profile_vote_hopeless(int read, double share)
{
    // A line lifted the leading share by up to about a tenth on the page corpus's tuning part
    // (its largest rises from the fourth line on: 0.10 to 0.12); the votes there that settled
    // late held at least 0.82 after three lines, where this bound asks 0.5.
    constexpr double kMostRiseALine = 0.1;
    if (read < kSettledAfterLines || read >= kMostProfileLines)
        return false;
    return share < kSettledShare - kMostRiseALine * double(kMostProfileLines - read);
}

boost::shared_ptr<AlphabetAndOrientationRNNResult> AlphabetOrientationRecognizer::read_profile_lines(
    const common::Image& binary)
{
    auto page = boost::make_shared<AlphabetAndOrientationRNNResult>(1);
    last_read_settled = false;
    line_counter = 0;
    const ProjectionCut cut = projection_lines(binary);
    if (cut.bands.empty())
        return page;
    const int w = binary.width(), h = binary.height();
    // The inkiest bands are the fullest lines; bands of one thickness are read before odd ones.
    std::vector<std::pair<int, int>> bands = cut.bands;
    std::vector<int64_t> ink(bands.size(), 0);
    for (size_t i = 0; i < bands.size(); ++i)
        ink[i] = int64_t(bands[i].second - bands[i].first);
    std::vector<size_t> order(bands.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Middle bands first: the window's edges may cut a line of another block.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const double mid = double(bands.size() - 1) / 2;
        return std::abs(double(a) - mid) < std::abs(double(b) - mid);
    });
    size_t read = 0;
    for (size_t k : order) {
        ++read;
        const auto [from, to] = bands[k];
        const int margin = 2;
        const int a = std::max(0, from - margin), b = std::min(cut.columns ? w : h, to + margin);
        common::BasicImage strip(cut.columns ? common::ImageSize{b - a, h} : common::ImageSize{w, b - a},
                                 common::IMAGE_TYPE_BINARY, binary.x_resolution(), binary.y_resolution());
        strip.set_all_pixels_to_white();
        if (cut.columns) {
            for (int y = 0; y < h; ++y)
                for (int x = a; x < b; ++x)
                    if (binary.get_pixel(x, y))
                        strip.set_pixel(x - a, y, 1);
        } else {
            const int bytes = (w + 7) / 8;
            for (int y = a; y < b; ++y)
                std::memcpy(strip.get_nth_line(y - a), binary.get_nth_line(y), size_t(bytes));
        }
        AlphabetAndOrientationRNNResult line;
        if (cut.columns) {
            const auto turned = common::ImageRotation::rotate_binary(strip, kColumnTurnDegrees);
            if (turned)
                recognize_on_one_line(line, *turned, 1);
        } else {
            recognize_on_one_line(line, strip, 2);
        }
        page->merge(line);
        const bool confident = page->is_confident();
        if (confident && line_counter >= kSettledAfterLines - 1 && page->leading_share() >= kSettledShare) {
            last_read_settled = true;
            break;
        }
        // Lines left beyond the vote's reach leave no last-line settling: a vote that cannot
        // settle is left to the segmentor now, not after the last line it may read.
        if (bands.size() > size_t(kMostProfileLines) && profile_vote_hopeless(line_counter + 1, page->leading_share()))
            break;
        if (++line_counter >= kMostProfileLines)
            break;
    }
    // Every line the profile cuts was read and the vote is clear: the segmentor would find the
    // same lines and read them again, and the columns of a table besides (on the tuning part of
    // the page corpus, tables of words and figures and of figures alone were found right 87 of
    // 96 times with those read too, 96 of 96 without; every other kind of page as right).
    if (!last_read_settled && read == bands.size() && page->is_confident())
        last_read_settled = true;
    return page;
}

boost::shared_ptr<AlphabetAndOrientationRNNResult> AlphabetOrientationRecognizer::finish(
    boost::shared_ptr<AlphabetAndOrientationRNNResult> page, common::ProgressMonitor& progress)
{
    page->decide_page();
    page->truncate_to_max_nb_of_results_to_return();
    if (settings_->debug) {
        const AlphabetAndOrientationRNNResultCandidate best = page->get_best_result_candidate();
        write_debug_text("result.txt", page->get_all_results(), &best);
    }
    progress.report_percent(100);
    return page;
}

void AlphabetOrientationRecognizer::line_loop(AlphabetAndOrientationRNNResult& page,
                                              const ocr_rnn::BasicSegmentedText& horizontal,
                                              const ocr_rnn::BasicSegmentedText& vertical)
{
    auto ordered = [](const ocr_rnn::BasicSegmentedText& text) {
        std::vector<ocr_rnn::LineId> ids;
        for (ocr_rnn::LineId l = text.get_first_line(); l.id >= 0; l = text.get_next_line(l))
            ids.push_back(l);
        std::stable_sort(ids.begin(), ids.end(), [&](const ocr_rnn::LineId& a, const ocr_rnn::LineId& b) {
            return text.get_proba_of_existence(a) > text.get_proba_of_existence(b);
        });
        return ids;
    };
    const std::vector<ocr_rnn::LineId> h = ordered(horizontal), v = ordered(vertical);
    size_t ih = 0, iv = 0;
    line_counter = 0;
    last_read_confident = false;
    while (ih < h.size() || iv < v.size()) {
        bool take_vertical;
        if (ih < h.size() && iv < v.size())
            take_vertical = vertical.get_proba_of_existence(v[iv]) > horizontal.get_proba_of_existence(h[ih]);
        else
            take_vertical = iv < v.size();
        const ocr_rnn::BasicSegmentedText& text = take_vertical ? vertical : horizontal;
        const ocr_rnn::LineId id = take_vertical ? v[iv++] : h[ih++];
        if (!(text.get_proba_of_existence(id) > kMinLineProbability))
            continue;
        const boost::shared_ptr<common::BasicImage> image = text.get_binarized_image_with_line_removal(id);
        AlphabetAndOrientationRNNResult line;
        if (image && image->width() > 0 && image->height() > 0) {
            if (take_vertical) {
                const auto turned = common::ImageRotation::rotate_binary(*image, kColumnTurnDegrees);
                if (turned)
                    recognize_on_one_line(line, *turned, 1);
            } else {
                recognize_on_one_line(line, *image, 2);
            }
        }
        page.merge(line);
        const bool confident = page.is_confident();
        last_read_confident = confident;
        // A vote that one pair holds nine tenths of after three lines does not turn: on the
        // pages drawn to choose this, reading on to the seventh line never changed the answer.
        const bool settled = confident && line_counter >= kSettledAfterLines - 1 && page.leading_share() >= kSettledShare;
        if ((confident && line_counter > 5) || (!confident && line_counter > 10) || settled)
            break;
        ++line_counter;
        if (page.get_all_results().empty())
            line_counter = 0;
    }
}

void AlphabetOrientationRecognizer::recognize_on_one_line(AlphabetAndOrientationRNNResult& result,
                                                          const common::BasicImage& line, int direction)
{
    if (!net)
        throw common::KitError("the script-and-orientation engine was not initialised");
    LineNormalizer normalizer(32, 10000);
    const auto normalized = normalizer.normalize_line(line, nullptr);
    if (!normalized)
        return;
    const std::string number = std::to_string(line_counter);
    if (settings_->debug) {
        common::write_image(*normalized, debug_file("normalized_line." + number + ".png"));
        common::write_image(line, debug_file("binarized_line." + number + ".png"));
    }
    std::vector<double> features;
    common::NormalizationWarnings warnings;
    settings_->extractor->extract(*normalized, features, &warnings);
    const int f = settings_->extractor->nb_features();
    if (warnings.line_too_narrow || f <= 0 || features.size() < size_t(f))
        return;
    const int frames = int(features.size() / size_t(f));
    caffe::Blob<float>& input = *net->input_blobs()[0];
    input.Reshape(std::vector<int>{1, 1, f, frames});
    float* data = input.mutable_cpu_data();
    for (int t = 0; t < frames; ++t)
        for (int k = 0; k < f; ++k)
            data[size_t(k) * size_t(frames) + size_t(t)] = float(features[size_t(t) * size_t(f) + size_t(k)]);
    net->Reshape();
    // The vectorised approximations of the activations drift from the trained network by up to
    // 0.1 in a label's probability on this model, the exact ones by 1e-6: the line is read exact.
    struct ExactActivations {
        bool before = caffe::Caffe::exact_activations();
        ExactActivations() { caffe::Caffe::set_exact_activations(true); }
        ~ExactActivations() { caffe::Caffe::set_exact_activations(before); }
    } exact;
    float loss = 0;
    const auto& outputs = net->Forward(&loss);
    const caffe::Blob<float>& out = *outputs[0];
    const int labels = out.shape(out.num_axes() - 1);
    decode(out.cpu_data(), out.count() / labels, labels, direction, result);
    if (settings_->debug)
        write_debug_text("solution_activations_" + number + ".txt", result.get_all_results(), nullptr);
}

void AlphabetOrientationRecognizer::decode(const float* values, int frames, int labels, int direction,
                                           AlphabetAndOrientationRNNResult& result) const
{
    if (labels != labels_per_frame)
        throw ocr::RnnError(ocr::RnnFailure::ModelUnusable,
            "the network gave " + std::to_string(labels) + " values a frame instead of "
                + std::to_string(labels_per_frame));
    const int blank = labels - 1;
    auto best = [&](int t, bool without_blank) {
        const float* row = values + size_t(t) * size_t(labels);
        int label = 0;
        float top = 0;
        for (int k = 0; k < (without_blank ? blank : labels); ++k)
            if (row[k] > top)
                top = row[k], label = k;
        return label;
    };
    std::vector<int> path(size_t(std::max(0, frames)));
    for (int t = 0; t < frames; ++t) {
        const int l = best(t, false);
        path[size_t(t)] = l == blank ? -1 : l;
    }
    // Each frame's score is the mean of its label's value from that frame to the end of its
    // run and the blank frames after it that lean to the same label.
    int t = 0;
    while (t < frames) {
        const int label = path[size_t(t)];
        if (label < 0) {
            ++t;
            continue;
        }
        int run_end = t;
        while (run_end < frames && path[size_t(run_end)] == label)
            ++run_end;
        int end = run_end;
        while (end < frames && path[size_t(end)] == -1 && best(end, true) == label)
            ++end;
        double sum = 0;
        for (int k = t; k < end; ++k)
            sum += values[size_t(k) * size_t(labels) + size_t(label)];
        const auto pair = labels_to_alphabet_orientation.at(label);
        int orientation = pair.second;
        if (direction == 1 && orientation != NO_ORIENTATION)
            orientation = (orientation + 1) % 4;
        for (int j = t; j < run_end; ++j) {
            result.push(AlphabetAndOrientationRNNResultCandidate(pair.first, orientation, sum / double(end - j), 1.0));
            sum -= values[size_t(j) * size_t(labels) + size_t(label)];
        }
        t = run_end;
    }
}

} // namespace ocr
