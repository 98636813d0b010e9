#include "latin_reprocessing.h"

#include "vek_resources.h"

#include "base/basic_exception.h"
#include "image/boxed_image.h"
#include "image/drawing.h"
#include "image/image_file.h"
#include "result/meta_data.h"
#include "text/Classification.h"
#include "text/ProgressMonitor.h"

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace ocr
{

using common::ID;

namespace
{

bool is_upper(wchar_t c)
{
    return (c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDC) || c == 0x152 || c == 0x1E9E;
}

bool is_lower(wchar_t c) { return (c >= 0x61 && c <= 0x7A) || (c >= 0xDF && c <= 0xFC) || c == 0x153; }

// Latin: below the end of Latin Extended-B, or too doubtful to say.
bool counts_as_latin(wchar_t c, double p) { return unsigned(c) < 0x250 || p < 0.1; }

bool opens_despite_punctuation(wchar_t c) { return c == L'(' || c == L'[' || c == L'{'; }

bool is_quote_or_bracket(wchar_t f)
{
    return f == 0x22 || f == 0x27 || f == L'(' || f == L')' || f == L'[' || f == L']' || f == L'{' || f == L'}';
}

bool reads_alike_turned(wchar_t f)
{
    return f == L'-' || f == L'.' || f == L'<' || f == L'I' || f == L'O' || f == L'_' || f == L'i' || f == L'l'
        || f == L'o';
}

double area(const Box& b) { return (b.right() - b.left()) * (b.bottom() - b.top()); }

// A box of zero area is replaced, not merged.
void extend(Box& run, const Box& blob)
{
    if (area(run) == 0) {
        run = blob;
        return;
    }
    run = Box(std::max(run.right(), blob.right()), std::max(run.bottom(), blob.bottom()),
        std::min(run.left(), blob.left()), std::min(run.top(), blob.top()));
}

// The part of `image` inside `box`, clipped to the image, as an image of its own with its origin;
// empty when nothing of the box lies on the image.
boost::shared_ptr<common::BasicImage> cut(
    const common::Image& image, const Box& box, common::BasicCoordinate<double>& origin)
{
    const double left = std::max(0.0, std::floor(box.left())), top = std::max(0.0, std::floor(box.top()));
    const double right = std::min<double>(image.width(), std::ceil(box.right()));
    const double bottom = std::min<double>(image.height(), std::ceil(box.bottom()));
    origin = { left, top };
    if (!(right > left && bottom > top))
        return {};
    common::BoxedImage view(const_cast<common::Image&>(image), Box(right, bottom, left, top));
    return boost::make_shared<common::BasicImage>(view);
}

void write_text_file(const boost::filesystem::path& file, const std::string& text)
{
    std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out)
        throw common::KitError("error while writing the Latin re-processing debug file " + file.string());
}

// An exact copy of every record, identifiers unchanged.
void copy_records(const BasicOCRResult& from, BasicOCRResult& to)
{
    to.zones = from.zones;
    to.rows = from.rows;
    to.cells = from.cells;
    to.lines = from.lines;
    to.words = from.words;
    to.blobs = from.blobs;
    to.first_zone = from.first_zone;
    to.bounding_box = from.bounding_box;
}

// Scans a copy and puts it in place once the scan has finished.
template <class Scan>
void scan_copy(const boost::shared_ptr<BasicOCRResult>& result, const boost::shared_ptr<OCREngine>& engine,
    const common::Image* image, bool exclude_tilde, const boost::filesystem::path& folder, bool print, int& counter,
    Scan scan)
{
    if (!result)
        throw common::KitError("Latin re-processing was given no result");
    if (!engine)
        throw common::KitError("Latin re-processing was given no Latin engine");
    if (!image)
        return; // no page to cut runs from: the reading stays as it is
    const auto copy = boost::make_shared<BasicOCRResult>();
    copy_records(*result, *copy);
    ReprocessLatinFromBasicOcrResult job(copy, engine, image, exclude_tilde, folder, print, counter);
    scan(job);
    copy_records(*copy, *result);
}

// The characters of the first line of the first text zone of the first page, first candidates.
bool has_a_first_character(const OCRResult& r)
{
    const ID<Page> page = r.get_first_page();
    if (page.is_null())
        return false;
    const ID<TextZone> zone = r.get_first_text_zone(page);
    if (zone.is_null())
        return false;
    const ID<Line> line = r.get_first_line(zone);
    if (line.is_null())
        return false;
    const ID<Word> word = r.get_first_word(line);
    return !word.is_null() && !r.get_first_blob(word).is_null();
}

template <class F> void for_each_line(const OCRResult& r, F&& visit)
{
    for (ID<Page> p = r.get_first_page(); !p.is_null(); p = r.get_next_page(p))
        for (ID<TextZone> z = r.get_first_text_zone(p); !z.is_null(); z = r.get_next_text_zone(z))
            for (ID<Line> l = r.get_first_line(z); !l.is_null(); l = r.get_next_line(l))
                if (!visit(l))
                    return;
}

template <class Test, class Map> void convert_case(BasicOCRResult& r, Test test, Map map)
{
    for_each_line(r, [&](ID<Line> l) {
        const std::wstring text = r.get_value(l);
        for (wchar_t c : text)
            if (!test(c))
                return false; // this line and the later ones stay
        for (ID<Word> w = r.get_first_word(l); !w.is_null(); w = r.get_next_word(w))
            for (ID<Blob> b = r.get_first_blob(w); !b.is_null(); b = r.get_next_blob(b)) {
                std::wstring& value = r.blobs[b.id].value;
                for (wchar_t& c : value)
                    c = map(c);
            }
        return true;
    });
}

} // namespace

void ReprocessLatinFromBasicOcrResult::reprocess_latin_zones(const boost::shared_ptr<BasicOCRResult>& result,
    const boost::shared_ptr<OCREngine>& engine, const common::Image* image, bool exclude_tilde,
    const boost::filesystem::path& folder, bool print, int& counter)
{
    scan_copy(result, engine, image, exclude_tilde, folder, print, counter,
        [](ReprocessLatinFromBasicOcrResult& job) { job.reprocess_latin_zones(); });
}

void ReprocessLatinFromBasicOcrResult::reprocess_rotated_latin_zones(const boost::shared_ptr<BasicOCRResult>& result,
    const boost::shared_ptr<OCREngine>& engine, const common::Image* image, bool exclude_tilde,
    const boost::filesystem::path& folder, bool print, int& counter)
{
    scan_copy(result, engine, image, exclude_tilde, folder, print, counter,
        [](ReprocessLatinFromBasicOcrResult& job) { job.reprocess_rotated_latin_zones(); });
}

ReprocessLatinFromBasicOcrResult::ReprocessLatinFromBasicOcrResult(const boost::shared_ptr<BasicOCRResult>& r,
    const boost::shared_ptr<OCREngine>& engine, const common::Image* page, bool tilde,
    const boost::filesystem::path& folder, bool print, int& counter)
    : result(r)
    , latin_engine(engine)
    , latin_like_characters { 0x0648, 0x0665, 0x0661, 0x06F0, 0x0667, 0x0660, 0x0668, 0x0664 }
    , image(page)
    , exclude_tilde(tilde)
    , debug_directory(folder)
    , print_images(print)
    , debug_counter(counter)
{
}

// ---- the horizontal scan ------------------------------------------------------------------------

void ReprocessLatinFromBasicOcrResult::reprocess_latin_zones()
{
    BasicOCRResult& r = *result;
    for_each_line(r, [&](ID<Line> line) {
        const Box line_box = r.get_coordinates(line);
        ID<Word> word = r.get_first_word(line);
        if (word.is_null())
            return true;
        // The line's piece of the page, cut when a run first asks for it.
        boost::shared_ptr<common::BasicImage> line_image;
        common::BasicCoordinate<double> origin;
        bool cut_done = false;
        const auto piece = [&]() -> const boost::shared_ptr<common::BasicImage>& {
            if (!cut_done && image)
                line_image = cut(*image, line_box, origin);
            cut_done = true;
            return line_image;
        };

        ID<Blob> blob_before;
        ID<Word> word_before;
        Box run_box(0, 0, 0, 0);
        std::vector<ID<Blob>> run;
        int R = 0, K = 0, U = 0, L = 0, T = 0;
        const auto reset = [&] {
            run_box = Box(0, 0, 0, 0);
            run.clear();
            R = K = U = L = 0;
        };
        // Guards the walk against a chain the edits would make endless.
        size_t steps = 0;
        for (; !word.is_null(); word = r.get_following_word_if_not_null(word)) {
            bool replaced = false;
            for (ID<Blob> x = r.get_first_blob(word); !x.is_null() && !replaced; x = r.get_next_blob(x)) {
                if (++steps > 8 * (r.blobs.size() + r.words.size()) + 16)
                    throw common::KitError("cyclic chain in the result under Latin re-processing");
                run.push_back(x);
                const std::wstring& v = r.get_value(x);
                if (v.empty()) {
                    ++R;
                    extend(run_box, r.get_coordinates(x));
                    continue;
                }
                const wchar_t g = v[0];
                const wchar_t f = common::get_latin_form(g);
                const double p = r.get_local_proba(x);
                bool eligible = true;
                if (R == 0 && T >= 1 && common::is_punctuation(f))
                    eligible = opens_despite_punctuation(g);
                if (common::is_punctuation(f)
                    && !has_at_least_one_latin_character_before_other_alphabet(
                        v.data() + 1, v.data() + v.size(), x))
                    eligible = false;
                bool joins;
                if (eligible && common::character_is_used_in_english(f))
                    joins = !(char_is_in_latin_list_to_not_reprocess(g) && p >= 0.1);
                else
                    joins = p < 0.1 || latin_like_characters.count(g) != 0;
                if (joins) {
                    if (counts_as_latin(g, p)) {
                        ++K;
                        U += is_upper(g) ? 1 : 0;
                        L += is_lower(g) ? 1 : 0;
                    }
                    ++R;
                    extend(run_box, r.get_coordinates(x));
                } else {
                    if (K >= 1 && R >= 2) {
                        run.pop_back();
                        replaced = insert_latin_result_if_needed(run_box, piece(), line_box, origin, blob_before, x,
                            word_before, word, line, false, L == K && U != K, U == K, run);
                    }
                    blob_before = x;
                    word_before = word;
                    reset();
                }
                ++T;
            }
        }
        if (K >= 1 && (R >= 2 || T == 1)) {
            ID<Word> no_word;
            insert_latin_result_if_needed(run_box, piece(), line_box, origin, blob_before, ID<Blob>(), word_before,
                no_word, line, false, L == K && U != K, U == K, run);
        }
        return true;
    });
    adapt_word_box_to_content();
}

// ---- the rotated scan ---------------------------------------------------------------------------

void ReprocessLatinFromBasicOcrResult::reprocess_rotated_latin_zones()
{
    BasicOCRResult& r = *result;
    for_each_line(r, [&](ID<Line> line) {
        const std::shared_ptr<common::BasicImage> own = r.get_binarized_image_with_line_removal(line);
        // The line's own image is in the line's coordinates.
        const boost::shared_ptr<common::BasicImage> line_image
            = own ? boost::shared_ptr<common::BasicImage>(own.get(), [keep = own](auto*) {}) : nullptr;
        const Box line_box = r.get_coordinates(line);
        const common::BasicCoordinate<double> origin { line_box.left(), line_box.top() };
        ID<Word> word = r.get_first_word(line);
        if (word.is_null())
            return true;
        ID<Blob> blob_before;
        ID<Word> word_before;
        Box run_box(0, 0, 0, 0);
        std::vector<ID<Blob>> run;
        int R = 0, K = 0, U = 0, L = 0, C = 0;
        bool confirmed = false;
        const auto reset = [&] {
            run_box = Box(0, 0, 0, 0);
            run.clear();
            R = K = U = L = C = 0;
            confirmed = false;
        };
        size_t steps = 0;
        for (; !word.is_null(); word = r.get_following_word_if_not_null(word)) {
            bool replaced = false;
            for (ID<Blob> x = r.get_first_blob(word); !x.is_null() && !replaced; x = r.get_next_blob(x)) {
                if (++steps > 8 * (r.blobs.size() + r.words.size()) + 16)
                    throw common::KitError("cyclic chain in the result under Latin re-processing");
                const std::wstring& v = r.get_value(x);
                const bool rotated = r.is_rotated(x);
                const double p = r.get_local_proba(x);
                run.push_back(x);
                if (v.empty()) {
                    if (confirmed) {
                        ++R;
                        extend(run_box, r.get_coordinates(x));
                    }
                    continue;
                }
                const wchar_t g = v[0];
                const wchar_t f = common::get_latin_form(g);
                const bool quote = !confirmed && is_quote_or_bracket(f);
                const bool alike = reads_alike_turned(f);
                const bool joins = (p < 0.4 && R >= 2 && double(C) / R > p)
                    || (!quote && common::character_is_used_in_english(f) && (rotated || alike)
                        && !(g == L'~' && exclude_tilde));
                if (joins) {
                    if (rotated && p > 0.5 && !alike) {
                        confirmed = true;
                        ++C;
                    }
                    if (counts_as_latin(g, p)) {
                        ++K;
                        U += is_upper(g) ? 1 : 0;
                        L += is_lower(g) ? 1 : 0;
                    }
                    ++R;
                    extend(run_box, r.get_coordinates(x));
                } else {
                    if (confirmed && K >= 1 && R >= 2) {
                        run.pop_back();
                        replaced = insert_latin_result_if_needed(run_box, line_image, line_box, origin, blob_before, x,
                            word_before, word, line, true, L == K && U != K, U == K, run);
                    }
                    blob_before = x;
                    word_before = word;
                    reset();
                }
            }
        }
        if (K >= 1 && R >= 2 && confirmed) {
            ID<Word> no_word;
            insert_latin_result_if_needed(run_box, line_image, line_box, origin, blob_before, ID<Blob>(), word_before,
                no_word, line, true, L == K && U != K, U == K, run);
        }
        return true;
    });
    adapt_word_box_to_content();
}

// ---- replacing a run ----------------------------------------------------------------------------

bool ReprocessLatinFromBasicOcrResult::insert_latin_result_if_needed(const Box& run_box,
    const boost::shared_ptr<common::BasicImage>& line_image, const Box& line_box,
    const common::BasicCoordinate<double>& line_origin, ID<Blob> blob_before, ID<Blob> blob_after, ID<Word> word_before,
    ID<Word>& word_after, ID<Line> line, bool rotated, bool all_lower, bool all_upper, const std::vector<ID<Blob>>& run)
{
    if (!(area(run_box) > 0) || !line_image || line_image->width() <= 0 || line_image->height() <= 0)
        return false;
    BasicOCRResult& r = *result;
    // The piece in the line image's coordinates: the run's width over the line's height (or the
    // run's height over the line's width when turned), inside the line image.
    double left = run_box.left() - line_origin.x, right = run_box.right() - line_origin.x;
    double top = run_box.top() - line_origin.y, bottom = run_box.bottom() - line_origin.y;
    if (rotated) {
        left = line_box.left() - line_origin.x;
        right = line_box.right() - line_origin.x;
    } else {
        top = line_box.top() - line_origin.y;
        bottom = line_box.bottom() - line_origin.y;
    }
    left = std::max(0.0, std::floor(left));
    top = std::max(0.0, std::floor(top));
    right = std::min<double>(std::ceil(right), line_image->width());
    bottom = std::min<double>(std::ceil(bottom), line_image->height());
    if (!(right > left && bottom > top))
        return false;
    // Where the piece's origin lies on the page: reading coordinates plus this are page ones.
    const common::BasicCoordinate<double> offset { line_origin.x + left, line_origin.y + top };
    common::BoxedImage view(*line_image, Box(right, bottom, left, top));
    boost::shared_ptr<common::BasicImage> piece = boost::make_shared<common::BasicImage>(view);
    if (rotated)
        piece = common::rotate_counter_clockwise(*piece);

    double before = 0;
    for (ID<Blob> b : run)
        before += r.get_local_proba(b);
    before = run.empty() ? 0 : before / double(run.size());

    if (print_images) {
        latin_engine->set_debug_mode(true);
        latin_engine->set_debug_log_directory(debug_directory / "VEK_reprocessing_logs");
    }
    common::TestProgressMonitor progress(nullptr);
    MetaData metadata;
    const boost::shared_ptr<OCRResult> reading = latin_engine->read(*piece, progress, metadata);
    // A reading without a character keeps the run: there is nothing to put in its place.
    if (!reading || !has_a_first_character(*reading))
        return false;
    const double after = get_blobs_average_proba(reading);
    if (before > 1.2 * after)
        return false;
    if (const auto basic = boost::dynamic_pointer_cast<BasicOCRResult>(reading)) {
        if (all_lower)
            replace_upper_case_letters_by_lower_case(basic);
        else if (all_upper)
            replace_lower_case_letters_by_upper_case(basic);
    }
    if (print_images) {
        const boost::filesystem::path folder
            = debug_directory / "VEK_reprocessing" / std::to_string(debug_counter);
        boost::filesystem::create_directories(folder);
        common::write_image(*piece, folder / (piece->type() == common::IMAGE_TYPE_BINARY ? "image.tiff" : "image.png"));
        write_text_file(folder / "result.txt", boost_extended::encode_utf8(reading->get_value(reading->get_first_page())));
        ++debug_counter;
    }
    // Rotated readings come back turned: insert_one_line exchanges their x and y before the offset.
    r.remove_all_paths_to_blob_and_blobs_reachable_from_blob(blob_after, word_after);
    const ID<Word> following = r.get_following_word_if_not_null(word_after);
    word_after = r.insert_one_line(*reading, line, word_before, following, blob_before, blob_after, offset, rotated);
    return true;
}

bool ReprocessLatinFromBasicOcrResult::has_at_least_one_latin_character_before_other_alphabet(
    const wchar_t* first, const wchar_t* last, ID<Blob> blob) const
{
    // 1 Latin letter or digit, 0 English punctuation (look further), -1 another alphabet.
    const auto judge = [](wchar_t c) {
        const wchar_t f = common::get_latin_form(c);
        if (!common::character_is_used_in_english(f))
            return -1;
        return common::is_punctuation(f) ? 0 : 1;
    };
    for (const wchar_t* c = first; c < last; ++c)
        if (const int j = judge(*c))
            return j > 0;
    const BasicOCRResult& r = *result;
    size_t steps = 0;
    for (ID<Blob> b = r.get_next_blob(blob); !b.is_null() && steps <= r.blobs.size(); b = r.get_next_blob(b), ++steps)
        for (wchar_t c : r.get_value(b))
            if (const int j = judge(c))
                return j > 0;
    return true;
}

double ReprocessLatinFromBasicOcrResult::get_blobs_average_proba(const boost::shared_ptr<OCRResult>& reading)
{
    if (!reading)
        return 0;
    double sum = 0;
    size_t n = 0;
    for_each_line(*reading, [&](ID<Line> l) {
        for (ID<Word> w = reading->get_first_word(l); !w.is_null(); w = reading->get_next_word(w))
            for (ID<Blob> b = reading->get_first_blob(w); !b.is_null(); b = reading->get_next_blob(b)) {
                sum += reading->get_local_proba(b);
                ++n;
            }
        return true;
    });
    return n ? sum / double(n) : 0;
}

void ReprocessLatinFromBasicOcrResult::replace_upper_case_letters_by_lower_case(
    const boost::shared_ptr<BasicOCRResult>& reading)
{
    if (!reading)
        return;
    convert_case(*reading, is_upper, [](wchar_t c) -> wchar_t {
        if ((c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDC))
            return wchar_t(c + 0x20);
        if (c == 0x152)
            return 0x153;
        if (c == 0x1E9E)
            return 0xDF;
        return c;
    });
}

void ReprocessLatinFromBasicOcrResult::replace_lower_case_letters_by_upper_case(
    const boost::shared_ptr<BasicOCRResult>& reading)
{
    if (!reading)
        return;
    convert_case(*reading, is_lower, [](wchar_t c) -> wchar_t {
        if ((c >= 0x61 && c <= 0x7A) || (c >= 0xE0 && c <= 0xFE))
            return wchar_t(c - 0x20);
        if (c == 0xDF)
            return 0x1E9E;
        if (c == 0x153)
            return 0x152;
        return c;
    });
}

void ReprocessLatinFromBasicOcrResult::adapt_word_box_to_content()
{
    BasicOCRResult& r = *result;
    for_each_line(r, [&](ID<Line> l) {
        for (ID<Word> w = r.get_first_word(l); !w.is_null(); w = r.get_next_word(w)) {
            Box box(0, 0, 0, 0);
            for (ID<Blob> b = r.get_first_blob(w); !b.is_null(); b = r.get_next_blob(b))
                extend(box, r.get_coordinates(b));
            r.set_coordinates(w, box);
        }
        return true;
    });
}

void ReprocessLatinFromBasicOcrResult::recreate_image_from_blobs(common::BasicImage& output,
    const std::vector<ID<Blob>>& blobs, const OCRResult& from, const boost::shared_ptr<common::BasicImage>& source,
    const common::BasicCoordinate<double>& origin)
{
    if (!source)
        throw common::KitError("recreate_image_from_blobs was given no source image");
    output = common::BasicImage(common::ImageSize { source->width(), source->height() }, source->type(),
        source->x_resolution(), source->y_resolution());
    const bool binary = output.type() == common::IMAGE_TYPE_BINARY;
    for (int y = 0; y < output.height(); ++y)
        std::memset(output.get_nth_line(y), binary ? 0 : 255, size_t(output.byte_width()));
    for (ID<Blob> b : blobs) {
        const Box g = from.get_global_coordinates(b);
        const Box moved(g.right() - origin.x, g.bottom() - origin.y, g.left() - origin.x, g.top() - origin.y);
        common::BasicCoordinate<double> at;
        const boost::shared_ptr<common::BasicImage> part = cut(*source, moved, at);
        if (!part)
            continue;
        if (binary)
            output.add(*part, at);
        else
            output.insert(*part, at);
    }
}

void recreate_latin_result_using_bidi(const boost::shared_ptr<BasicOCRResult>&)
{
    throw common::KitError(
        "recreate_latin_result_using_bidi is an Experimental function. Can not be used in current state.");
}

} // namespace ocr
