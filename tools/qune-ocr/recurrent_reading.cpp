#include "recurrent_reading.h"

#include "engine_entries.h"
#include "failure.h"
#include "outputs.h"
#include "page_bits.h"
#include "picture_file.h"
#include "recurrent_engines.h"
#include "line_model_choice_weights.h"
#include "resources.h"

#include "image/neighbour_pieces.h"
#include "text/EditDistance.h"
#include "image/scaling.h"
#include "leaders.h"
#include "line_finder.h"
#include "page_road.h"
#include "reading_order.h"
#include "roviv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <cstdio>
#include <memory>
#include <shared_mutex>

namespace fs = std::filesystem;

// The recurrent reader's whole reading of a one-line picture, as the page road prepares and
// settles it (exported by the module, declared here): 1, its text and its mean character
// probability, 0 when the picture is not one line.
extern "C" int vek_read_line_picture_scored(roviv_engine* engine, const unsigned char* grey, uint64_t width,
                                            uint64_t height, uint64_t resolution, wchar_t* text, int64_t capacity,
                                            double* confidence);

namespace qune_ocr {

namespace {

constexpr int TEXT_BUFFER = 1 << 16;

// The recognizer's `threshold` setting of its models, with which their training lines were marked.
constexpr int RNN_INK_THRESHOLD = 128;

struct RnnEngine {
    roviv_engine* engine = nullptr;
    roviv_ocr_result* result = roviv_create_ocr_result();
    ~RnnEngine()
    {
        roviv_delete_ocr_result(result);
        roviv_close(engine);
    }
};

// The text of the held result, one line of text a line of the result, words split by spaces.
std::string rnn_text(roviv_ocr_result* result)
{
    std::wstring text;
    std::vector<wchar_t> buffer(4096);
    const int page = roviv_get_first_page(result);
    for (int z = roviv_get_first_text_zone(result, page); z >= 0; z = roviv_get_next_text_zone(result, z))
        for (int l = roviv_get_first_line(result, z); l >= 0; l = roviv_get_next_line(result, l)) {
            std::wstring line;
            for (int w = roviv_get_first_word(result, l); w >= 0; w = roviv_get_next_word(result, w)) {
                if (!line.empty())
                    line += L' ';
                for (int b = roviv_get_first_blob(result, w); b >= 0; b = roviv_get_next_blob(result, b))
                    if (roviv_get_blob_value(result, b, buffer.data(), int(buffer.size())) == 0)
                        line += buffer.data();
            }
            text += line + L'\n';
        }
    return utf8(text);
}

// The recurrent reader writes only the letters of the languages' alphabets (a Latin page's
// re-reading gets no Cyrillic "е" for "e"), and Latin ones always: Greek and Russian text
// carries Latin names and terms. A scan's Latin text may quote Greek (learned books do; a Greek
// look-alike letter inside a Latin word is folded after the reading); a camera's small soft
// letters are read as Greek far more often than Greek is quoted, so its Greek needs the
// The page's pictures as the recurrent reader takes them: the grey, its ink at the models'
// threshold, and the page's own binarization (Otsu's level of the whole picture, also the line
// finder's page).
struct RnnPagePictures {
    int w = 0, h = 0, row_bytes = 0;
    std::vector<uint8_t> bits, otsu_bits, grey;

    bool has_ink(const roviv_box* box) const
    {
        const int x0 = box ? int(box->left) : 0, x1 = box ? int(std::ceil(box->right)) : w;
        const int y0 = box ? int(box->top) : 0, y1 = box ? int(std::ceil(box->bottom)) : h;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
                if (bits[size_t(y) * size_t(row_bytes) + size_t(x / 8)] & (0x80 >> (x % 8)))
                    return true;
        return false;
    }
    // The ink a region is read by: the models' level where it shows any, else Otsu's.
    std::vector<uint8_t>& ink_of(const roviv_box* box) { return has_ink(box) ? bits : otsu_bits; }
};

// The recognizer reads lines prepared as its training lines were (rnnfeatures): the grey made by
// the kit's own conversion, ink the grey at or below the engine's threshold. The normalizer sizes
// and centres a line by these pixels; Otsu's level of a whole unevenly lit line turns its dark
// end into ink and shrinks the text to a sliver of the 32 rows. A line with no pixel that dark
// (faint print) is read by Otsu's level rather than not at all.
RnnPagePictures rnn_page_pictures(const common::BasicImage& image, const common::BasicImage& page)
{
    RnnPagePictures p;
    p.w = page.width();
    p.h = page.height();
    p.row_bytes = (p.w + 7) / 8;
    p.bits.assign(size_t(p.row_bytes) * size_t(p.h), 0);
    p.otsu_bits.assign(p.bits.size(), 0);
    p.grey.assign(size_t(p.w) * size_t(p.h), 0);
    const bool bilevel = image.type() == common::IMAGE_TYPE_BINARY;
    common::BasicImage grey_image;
    if (image.type() == common::IMAGE_TYPE_RGB)
        grey_image.create_grey_level_from_rgb(image);
    else if (bilevel)
        grey_image.create_grey_level_from_binary(image);
    else
        grey_image = image.copy();
    // Row by row where both are laid out as the pictures are (grey a byte a pixel, the page's bits
    // from the high bit of each row's bytes): a call a pixel took a hundredth of a line's reading.
    const bool rows = grey_image.type() == common::IMAGE_TYPE_GREY && page.type() == common::IMAGE_TYPE_BINARY;
    for (int y = 0; y < p.h; ++y) {
        const unsigned char* grey_row = rows ? grey_image.get_nth_line(y) : nullptr;
        const unsigned char* page_row = rows ? page.get_nth_line(y) : nullptr;
        uint8_t* bits = p.bits.data() + size_t(y) * size_t(p.row_bytes);
        uint8_t* otsu = p.otsu_bits.data() + size_t(y) * size_t(p.row_bytes);
        for (int x = 0; x < p.w; ++x) {
            const uint8_t g = rows ? grey_row[x] : uint8_t(grey_image.get_pixel(x, y));
            p.grey[size_t(y) * size_t(p.w) + size_t(x)] = g;
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            const bool paged = rows ? ((page_row[x / 8] >> (7 - x % 8)) & 1) != 0 : page.get_pixel(x, y) != 0;
            if (bilevel ? paged : g <= RNN_INK_THRESHOLD)
                bits[x / 8] |= bit;
            if (paged)
                otsu[x / 8] |= bit;
        }
    }
    return p;
}

// Reads regions of one page's pictures through the recurrent engine.
class RnnRegionReader {
public:
    RnnRegionReader(const RnnEngine& e, RnnPagePictures& p, const common::BasicImage& page, int dpi)
        : e_(e), p_(p), page_(page), dpi_(dpi)
    {
    }

    // A region of the page (the whole page without a box) read where it stands.
    std::string read_region(const roviv_box* box) const
    {
        std::vector<uint8_t>& ink = p_.ink_of(box);
        if (roviv_read_one_line(e_.engine, e_.result, ink.data(), p_.grey.data(), p_.w, p_.h, p_.row_bytes, dpi_,
                                dpi_, box, nullptr, nullptr, 0, 100) != 0)
            throw Failure{EXIT_RECOGNITION, std::string("recognition failed: ") + roviv_get_last_error(e_.engine)};
        return rnn_text(e_.result);
    }

    // A line (or a piece of one) read on paper of its own: half its height of white on either
    // side, a quarter above and below, and no ink from beyond its box. Read at the very edge of
    // its crop the model loses or misreads the first and last letters (a line's final stop, a
    // dash, a leader's number read alone: "9" read ")").
    std::string read_alone(const roviv_box& box) const
    {
        const int x0 = std::max(0, int(box.left)), x1 = std::min(p_.w, int(std::ceil(box.right)));
        const int y0 = std::max(0, int(box.top)), y1 = std::min(p_.h, int(std::ceil(box.bottom)));
        const int side = (y1 - y0 + 1) / 2, above = (y1 - y0 + 1) / 4;
        const int pw = x1 - x0 + 2 * side, ph = y1 - y0 + 2 * above;
        const int prb = (pw + 7) / 8;
        std::vector<uint8_t> piece_bits(size_t(prb) * size_t(ph)), piece_grey(size_t(pw) * size_t(ph), 255);
        const std::vector<uint8_t>& ink = p_.ink_of(&box);
        for (int y = 0; y < y1 - y0; ++y)
            for (int x = 0; x < x1 - x0; ++x) {
                const size_t from_x = size_t(x0 + x), from_y = size_t(y0 + y), to_x = size_t(side + x),
                             to_y = size_t(above + y);
                piece_grey[to_y * size_t(pw) + to_x] = p_.grey[from_y * size_t(p_.w) + from_x];
                if (ink[from_y * size_t(p_.row_bytes) + from_x / 8] & (0x80 >> (from_x % 8)))
                    piece_bits[to_y * size_t(prb) + to_x / 8] |= uint8_t(0x80 >> (to_x % 8));
            }
        if (roviv_read_one_line(e_.engine, e_.result, piece_bits.data(), piece_grey.data(), pw, ph, prb, dpi_, dpi_,
                                nullptr, nullptr, nullptr, 0, 100) != 0)
            throw Failure{EXIT_RECOGNITION, std::string("recognition failed: ") + roviv_get_last_error(e_.engine)};
        std::string t = rnn_text(e_.result);
        while (!t.empty() && t.back() == '\n')
            t.pop_back();
        return t;
    }

    // A line with leaders: the text between them read piece by piece, each leader its dots.
    // A line that reads as nothing adds no empty line.
    std::string read_line(const roviv_box& box) const
    {
        const std::vector<ocr_rnn::LeaderRun> leaders =
            ocr_rnn::leader_runs(page_, {box.left, box.top, box.right, box.bottom});
        if (leaders.empty()) {
            const std::string words = read_alone(box);
            return words.empty() ? words : words + "\n";
        }
        std::string line;
        auto add = [&](const std::string& words) {
            if (words.empty())
                return;
            if (!line.empty())
                line += ' ';
            line += words;
        };
        double from = box.left;
        for (const ocr_rnn::LeaderRun& leader : leaders) {
            const roviv_box piece{from, double(leader.x0), box.top, box.bottom};
            if (piece.left < piece.right && p_.has_ink(&piece))
                add(read_alone(piece));
            add(std::string(size_t(leader.dots), '.'));
            from = leader.x1 + 1;
        }
        const roviv_box piece{from, box.right, box.top, box.bottom};
        if (piece.left < piece.right && p_.has_ink(&piece))
            add(read_alone(piece));
        return line.empty() ? line : line + "\n";
    }

private:
    const RnnEngine& e_;
    RnnPagePictures& p_;
    const common::BasicImage& page_;
    int dpi_;
};

// The recognizer scales a line to its 32 rows, but measures it first at full size, in memory
// that grows with the square of its height: a picture read as it is taller than this is read
// shrunk to it (a 20000-row one took 9 GB).
constexpr int TALLEST_LINE_READ_AS_IS = 2000;

// The pictures shrunk `times` over: each pixel the mean grey of those it stands for, ink where
// half of them or more are.
RnnPagePictures rnn_pictures_shrunk(const RnnPagePictures& p, int times)
{
    RnnPagePictures q;
    q.grey = common::grey_shrunk(p.grey.data(), p.w, p.h, times, q.w, q.h);
    q.row_bytes = (q.w + 7) / 8;
    std::vector<uint32_t> ink(q.grey.size()), otsu(q.grey.size()), n(q.grey.size());
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const size_t i = size_t(y / times) * size_t(q.w) + size_t(x / times);
            const size_t byte = size_t(y) * size_t(p.row_bytes) + size_t(x / 8);
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            ink[i] += (p.bits[byte] & bit) != 0;
            otsu[i] += (p.otsu_bits[byte] & bit) != 0;
            ++n[i];
        }
    q.bits.assign(size_t(q.row_bytes) * size_t(q.h), 0);
    q.otsu_bits.assign(q.bits.size(), 0);
    for (int y = 0; y < q.h; ++y)
        for (int x = 0; x < q.w; ++x) {
            const size_t i = size_t(y) * size_t(q.w) + size_t(x);
            const size_t byte = size_t(y) * size_t(q.row_bytes) + size_t(x / 8);
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            if (2 * ink[i] >= n[i])
                q.bits[byte] |= bit;
            if (2 * otsu[i] >= n[i])
                q.otsu_bits[byte] |= bit;
        }
    return q;
}

// A reading told on standard error (--verbose) on one line: its tabs and line breaks as spaces.
std::string told(const wchar_t* text)
{
    std::string s = utf8(text);
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return s;
}

bool is_space(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r';
}

// Latin, then Latin-1 letters, Greek, Cyrillic and kin (the multiplication and division signs not).
bool is_letter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7);
}

// The capitals of ASCII, Latin-1, Greek and Russian's Cyrillic.
bool is_capital(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9) ||
           (c >= 0x400 && c <= 0x42F);
}

// Of a reading's characters but spaces: letters and figures, odd marks, thin strokes, figures; and
// capitals of its letters.
std::array<double, 5> reading_shares(const wchar_t* text)
{
    static const std::wstring odd = L"!|[]{}()<>;'\"`^~_\\", strokes = L"lI1|!i";
    double n = 0, letters = 0, figures = 0, marks = 0, thin = 0, capitals = 0;
    for (const wchar_t* c = text; *c; ++c) {
        if (is_space(*c))
            continue;
        ++n;
        const bool letter = is_letter(*c), figure = *c >= L'0' && *c <= L'9';
        letters += letter;
        figures += figure;
        marks += odd.find(*c) != std::wstring::npos;
        thin += strokes.find(*c) != std::wstring::npos;
        capitals += letter && is_capital(*c);
    }
    n = std::max(1.0, n);
    return {(letters + figures) / n, marks / n, thin / n, figures / n, capitals / std::max(1.0, letters)};
}

// The share of a reading's letters that are Greek or Cyrillic: a line of another script than
// receipt print's, on a page read as Latin.
double greek_or_cyrillic(const wchar_t* text)
{
    double letters = 0, other = 0;
    for (const wchar_t* c = text; *c; ++c)
        if (is_letter(*c)) {
            ++letters;
            other += *c >= 0x370 && *c < 0x530;
        }
    return other / std::max(1.0, letters);
}

// A sum as a receipt prints it: figures, a point or comma and two figures, at most three marks
// before (a currency) and two after (a tax code).
bool is_price(const std::wstring& word)
{
    const auto figure = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    size_t i = 0;
    while (i < word.size() && !figure(word[i]))
        ++i;
    if (i > 3 || i == word.size())
        return false;
    while (i < word.size() && figure(word[i]))
        ++i;
    if (i + 3 > word.size() || (word[i] != L'.' && word[i] != L',') || !figure(word[i + 1]) || !figure(word[i + 2]))
        return false;
    i += 3;
    return word.size() - i <= 2 && std::none_of(word.begin() + std::ptrdiff_t(i), word.end(), figure);
}

// What a reading's words are: the share of its words (split at spaces) that are sums, of those of
// small letters alone (a book's prose) and of those of a capital and small letters (a till's
// labels: "Total", "Cash"); the mean length of its runs of letters (a book's words are longer than
// a till's abbreviations); its words.
struct WordMeasures {
    double sums = 0, small = 0, title = 0, run_length = 0, words = 0;
};

WordMeasures word_measures(const wchar_t* text)
{
    WordMeasures m;
    std::wstring word;
    double runs = 0, run_letters = 0, run = 0;
    const auto end_word = [&] {
        if (word.empty())
            return;
        ++m.words;
        m.sums += is_price(word);
        const auto small = [](wchar_t c) { return is_letter(c) && !is_capital(c); };
        m.small += word.size() >= 2 && std::all_of(word.begin(), word.end(), small);
        m.title += word.size() >= 2 && is_capital(word[0]) && std::all_of(word.begin() + 1, word.end(), small);
        word.clear();
    };
    for (const wchar_t* c = text;; ++c) {
        const wchar_t ch = *c;
        if (ch && is_letter(ch)) {
            ++run;
        } else if (run > 0) {
            ++runs;
            run_letters += run;
            run = 0;
        }
        if (!ch)
            break;
        if (is_space(ch))
            end_word();
        else
            word += ch;
    }
    end_word();
    m.run_length = run_letters / std::max(1.0, runs);
    m.sums /= std::max(1.0, m.words);
    m.small /= std::max(1.0, m.words);
    m.title /= std::max(1.0, m.words);
    return m;
}

// The learned choice between the two models' readings of a line alone (line_model_choice_weights.h,
// made by tools/ocrpages/line_model_choice.py on tuning lines of book print and of drawn receipts):
// the log-odds that the receipt model's reading has fewer errors. The mean probabilities alone
// cannot tell: on dot-matrix and thermal print the general model misreads lines as surely as the
// receipt model reads them; what the readings hold (figures, capitals, odd marks, another
// script's letters, sums, words of small letters, how far the two readings lie apart) tells
// receipt print from a book's.
double line_choice_log_odds(const wchar_t* general, double general_p, const wchar_t* receipt, double receipt_p)
{
    constexpr double SURE_FLOOR = 1e-3; // 1 - p at least this: a line read at probability 1 stays finite
    const auto g = reading_shares(general), r = reading_shares(receipt);
    const double doubt = std::log(std::max(1.0 - general_p, SURE_FLOOR)) - std::log(std::max(1.0 - receipt_p, SURE_FLOOR));
    const std::wstring gt(general), rt(receipt);
    const double lengths = std::log((double(rt.size()) + 1) / (double(gt.size()) + 1));
    const double apart = double(common::edit_distance(gt, rt)) / std::max({size_t(1), gt.size(), rt.size()});
    const WordMeasures gw = word_measures(general), rw = word_measures(receipt);
    const double measures[] = {general_p, receipt_p, doubt, g[0], g[1], g[2], g[3], g[4], r[0], r[1], r[2], r[3], r[4], lengths,
                               greek_or_cyrillic(general), gw.sums, gw.small, rw.sums, rw.small,
                               std::log(1.0 + gw.run_length), apart, std::log(1.0 + gw.words), gw.title, rw.title};
    static_assert(std::size(measures) == std::size(LINE_CHOICE_WEIGHTS), "one weight a measure");
    double z = LINE_CHOICE_BIAS;
    for (size_t k = 0; k < std::size(measures); ++k)
        z += LINE_CHOICE_WEIGHTS[k] * measures[k];
    return z;
}

// A one-line picture cut, padded and settled as the page road's whole reading of one is; a
// picture that is not one band of ink (two lines) or has no ink at the model's level (faint
// print) is read as it is.
// With receipt print's model beside the general one (`receipt`), the line is read with both and
// the receipt model's reading kept where the learned choice says so: a line alone has no page to
// choose a model by.
// With `tell` (--verbose) both readings, their mean probabilities and the choice's log-odds are
// told on standard error, tab-separated: "qune-ocr: line readings:", "general", P, TEXT,
// "receipt", P, TEXT, "kept", "general" or "receipt", "log-odds", Z.
std::string rnn_one_line_text(const RnnEngine& e, const RnnEngine* receipt, RnnPagePictures& p,
                              const RnnRegionReader& reader, const common::BasicImage& page, int dpi, bool tell)
{
    std::vector<wchar_t> buffer(TEXT_BUFFER);
    double confidence = 0;
    int status = vek_read_line_picture_scored(e.engine, p.grey.data(), uint64_t(p.w), uint64_t(p.h), uint64_t(dpi),
                                              buffer.data(), int64_t(buffer.size()), &confidence);
    if (status < 0)
        throw Failure{EXIT_RECOGNITION, "the line could not be read"};
    if (status == 1 && receipt) {
        std::vector<wchar_t> other(TEXT_BUFFER);
        double surer = 0;
        if (vek_read_line_picture_scored(receipt->engine, p.grey.data(), uint64_t(p.w), uint64_t(p.h), uint64_t(dpi),
                                         other.data(), int64_t(other.size()), &surer) == 1) {
            const double z = line_choice_log_odds(buffer.data(), confidence, other.data(), surer);
            const bool kept = z > LINE_CHOICE_BOUND;
            if (tell)
                std::fprintf(stderr, "qune-ocr: line readings:\tgeneral\t%.6f\t%s\treceipt\t%.6f\t%s\tkept\t%s\tlog-odds\t%.6f\n",
                             confidence, told(buffer.data()).c_str(), surer, told(other.data()).c_str(),
                             kept ? "receipt" : "general", z);
            if (kept)
                buffer.swap(other);
        }
    }
    if (status != 1 && p.h > TALLEST_LINE_READ_AS_IS) {
        RnnPagePictures shrunk = rnn_pictures_shrunk(p, (p.h + TALLEST_LINE_READ_AS_IS - 1) / TALLEST_LINE_READ_AS_IS);
        return RnnRegionReader(e, shrunk, page, dpi).read_region(nullptr);
    }
    if (status != 1)
        return reader.read_region(nullptr);
    std::string text = utf8(buffer.data());
    if (!text.empty())
        text += '\n';
    return text;
}

// The page's lines found by the line finder, read one by one; they go block by block and column
// by column, not across the page's columns.
std::string rnn_page_text(common::BasicImage& page, const RnnRegionReader& reader, int dpi)
{
    const int w = page.width(), h = page.height();
    page.set_resolution(dpi, dpi);
    ocr_rnn::BasicSegmentedText horizontal, vertical;
    std::shared_mutex mutex;
    ocr_rnn::LineFinderSettings settings;
    settings.nb_threads = 1;
    ocr_rnn::LineFinder(settings, mutex).segment(page, page, horizontal, vertical);
    std::vector<ocr_rnn::LineBox> boxes;
    for (const auto& line : horizontal.lines) {
        const auto& b = line.bounding_box;
        boxes.push_back({b.min_corner.x, b.min_corner.y, b.max_corner.x, b.max_corner.y});
    }
    std::string text;
    for (const size_t i : ocr_rnn::reading_order(boxes, ocr_rnn::ruled_rows(boxes, page))) {
        const auto& b = horizontal.lines[i].bounding_box;
        const roviv_box box{std::max(0.0, b.min_corner.x), std::min(double(w), b.max_corner.x),
                            std::max(0.0, b.min_corner.y), std::min(double(h), b.max_corner.y)};
        if (box.left < box.right && box.top < box.bottom &&
            !ocr_rnn::is_edge_border_piece({box.left, box.top, box.right, box.bottom}, page))
            text += reader.read_line(box);
    }
    return text;
}

// The recurrent engine made from the model with the page's decoder settings.
void open_rnn_engine(const Options& o, const fs::path& folder, const fs::path& model, RnnEngine& e)
{
    const std::string folder_text = folder.string();
    const char* paths[] = {folder_text.c_str()};
    if (!e.result)
        throw Failure{EXIT_RECOGNITION, "no memory for the result"};
    if (roviv_create_engine(&e.engine, model.c_str(), paths, paths + 1, nullptr) != 0)
        throw Failure{EXIT_RESOURCES, "the model " + (folder / model).string() + " is not usable: " +
                                          roviv_get_last_error(e.engine)};
    if (searches_lexicons(o))
        search_through_lexicons(o, e.engine);
    if (roviv_set_one_alphabet_words(e.engine, 1) != 0)
        throw Failure{EXIT_RECOGNITION, std::string("the engine refuses one-alphabet words: ") + roviv_get_last_error(e.engine)};
}

// Receipt print's model of the languages' script where the folder holds one; null without, and
// null with a warning when it cannot be loaded (the line is then read with the general model).
std::unique_ptr<RnnEngine> open_receipt_engine(const Options& o, const fs::path& folder)
{
    const fs::path model = receipt_model(o, folder);
    if (model.empty())
        return nullptr;
    auto e = std::make_unique<RnnEngine>();
    try {
        open_rnn_engine(o, folder, model, *e);
    } catch (const Failure& f) {
        std::fprintf(stderr, "qune-ocr: warning: the receipt model is not usable (%s): the line is read with the general model\n",
                     f.text.c_str());
        return nullptr;
    }
    return e;
}

// A prepared picture as the recurrent road's image, at the picture's resolution.
common::BasicImage image_of(const road::Picture& p)
{
    common::BasicImage out(common::ImageSize{p.width, p.height},
                           p.bilevel ? common::IMAGE_TYPE_BINARY : common::IMAGE_TYPE_GREY, p.dpi, p.dpi);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            out.set_pixel(x, y, p.bilevel ? (common::black_at(p.pixels, p.bytes_per_row, x, y) ? 1u : 0u)
                                          : p.pixels[size_t(y) * size_t(p.width) + size_t(x)]);
    return out;
}


// The recurrent road's page prepared as the classic road prepares its own: a fax's rows stretched
// to square pixels, a dithered page smoothed to grey, light letters on a dark ground made dark on
// light, a page turned sideways or upside down turned upright, uneven light evened out. A page a
// degree or more askew is levelled too: the line finder boxes each line upright, and a slanted
// line's box takes in the ends of the lines above and below it, which the recognizer then reads
// with it. Under half a degree a line's drift across a page is less than the white between lines.
// The grey stays the recognizer's own (a colour page weighed as its training lines were); so does
// the pattern of a dithered page made smaller in grey, which the classic road smooths: this
// recognizer reads such lines smoothed now better, now worse than as they are.
// A picture of one line (one_line) is only made square, smoothed and turned dark on light, and
// the neighbouring lines a loose cut holds whole made paper: the orientation, light and skew of a
// page are measured over many lines.
common::BasicImage prepared_for_lines(const Options& o, common::BasicImage image, bool one_line)
{
    constexpr double kLeastDegrees = 0.5;
    const road::Notes notes = notes_of(o);
    road::Picture p;
    p.width = image.width(), p.height = image.height();
    p.dpi = image.x_resolution() >= road::kLeastDeclaredDpi && image.x_resolution() <= road::kMostDeclaredDpi
                ? image.x_resolution()
                : road::kDefaultDpi;
    p.bilevel = image.type() == common::IMAGE_TYPE_BINARY;
    if (p.bilevel) {
        p.bytes_per_row = common::bilevel_bytes_per_row(p.width);
        p.pixels.assign(size_t(p.bytes_per_row) * size_t(p.height), 0);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (image.get_pixel(x, y))
                    common::set_black(p.pixels, p.bytes_per_row, x, y);
    } else {
        common::BasicImage grey;
        if (image.type() == common::IMAGE_TYPE_RGB)
            grey.create_grey_level_from_rgb(image);
        else
            grey = image.copy();
        p.pixels.resize(size_t(p.width) * size_t(p.height));
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                p.pixels[size_t(y) * size_t(p.width) + size_t(x)] = uint8_t(grey.get_pixel(x, y));
    }
    bool changed = false;
    if (!o.dpi && image.x_resolution() != image.y_resolution()) {
        const int before = p.height;
        try {
            road::make_pixels_square(p, image.x_resolution(), image.y_resolution(), notes);
        } catch (const road::RoadError& e) {
            throw Failure{EXIT_PICTURE, e.what()};
        }
        changed = p.height != before;
    }
    if (p.bilevel && common::dithered(p)) {
        common::smooth_dither_to_grey(p);
        changed = true;
        notes.tell("the picture is dithered: read as the grey of its dots");
    }
    if (road::invert_dark_ground(p, one_line)) {
        changed = true;
        notes.tell(std::string("the ") + (one_line ? "line" : "page") + " is light on a dark ground: read as its negative");
    }
    // A line cut loosely may hold a neighbouring line whole: read alone by either model, or by the
    // page road when it is taken for no one line, the picture is the caller's line only.
    if (one_line && !p.bilevel && common::leave_out_neighbour_lines(p.pixels.data(), p.width, p.height)) {
        changed = true;
        notes.tell("the line picture holds a neighbouring line: read without it");
    }
    if (one_line && !changed)
        return image;
    if (one_line)
        return image_of(p);
    try {
        changed = road::turn_page_upright(p, kit_languages(o.languages), engine_entries(o), notes) != 0 || changed;
    } catch (const road::RoadError& e) {
        throw Failure{e.fault() == road::Fault::Resources ? EXIT_RESOURCES : EXIT_RECOGNITION, e.what()};
    }
    // The line finder cuts the page at one grey level: under a shadow, lines would go black whole.
    if (common::even_out_light(p)) {
        changed = true;
        notes.tell("the page is lit unevenly: read as if lit evenly");
    }
    if (const double degrees = common::page_skew_degrees(p);
        std::abs(degrees) >= kLeastDegrees && common::level_by(p, degrees, road::kEngineLimits)) {
        changed = true;
        char text[80];
        std::snprintf(text, sizeof text, "the page is %.1f degrees askew: its lines are found levelled", degrees);
        notes.tell(text);
    }
    if (!changed)
        return image;
    return image_of(p);
}

// One page of the picture read by the recurrent engine.
std::string read_page(const Options& o, const fs::path& folder, const fs::path& model, int page)
{
    common::BasicImage image = read_picture_file(o, page);
    if (image.width() <= 0 || image.height() <= 0)
        throw Failure{EXIT_PICTURE, "the picture " + o.picture + " is empty"};
    image = prepared_for_lines(o, std::move(image), o.line_layout);
    const int dpi = o.dpi ? o.dpi
                    : image.x_resolution() >= road::kLeastDeclaredDpi && image.x_resolution() <= road::kMostDeclaredDpi
                        ? image.x_resolution()
                        : road::kDefaultDpi;
    RnnEngine e;
    open_rnn_engine(o, folder, model, e);
    std::unique_ptr<RnnEngine> receipt = o.line_layout ? open_receipt_engine(o, folder) : nullptr;
    common::BasicImage binary = binary_page(image);
    RnnPagePictures pictures = rnn_page_pictures(image, binary);
    const RnnRegionReader reader(e, pictures, binary, dpi);
    return o.line_layout ? rnn_one_line_text(e, receipt.get(), pictures, reader, binary, dpi, o.verbose)
                         : rnn_page_text(binary, reader, dpi);
}

} // namespace

int read_recurrent(const Options& o)
{
    const fs::path folder = rnn_folder(o);
    const fs::path model = rnn_model(o, folder);
    std::vector<std::string> pages;
    for (int page = 0, count = picture_pages(o); page < count; ++page)
        pages.push_back(read_page(o, folder, model, page));
    write_out(o, pages_text(pages));
    return 0;
}

} // namespace qune_ocr
