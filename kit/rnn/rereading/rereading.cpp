// The re-reading step: scoring, selection, line images, the pool of readers and the writing back
// of what the acceptance test takes. Lines are scored and selected on the caller's thread; each
// chosen line or word group is read again on the caller's thread or a pool thread; the lists
// change only under the exclusive lock, every other walk that can overlap a task holds the shared
// one. The acceptance test is in rereading_acceptance.cpp, the rules that mend a reading in rules/,
// run by the rule table (rule_table.cpp).
#include "rereading.h"
#include "ink/ink.h"
#include "reading/reading.h"
#include "reading/words.h"
#include "rules/case.h"
#include "rules/figures.h"
#include "rules/long_s.h"
#include "rules/lookalikes.h"
#include "rules/marks_accents.h"
#include "rules/periods_commas.h"
#include "rules/quotes.h"
#include "rules/words.h"
#include "rule_table.h"
#include "rereading_debug.h"
#include "receipt_print.h"
#include "receipt_road_sure.h"

#include "alloc/alloc_hooks.h"
#include "base/basic_exception.h"
#include "dec_chars.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "base/quick_sort.h"
#include "dtw.h"
#include "text/LanguageLetters.h"
#include "text/ProgressMonitor.h"
#include "vek_logger.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <climits>
#include <cmath>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace rereading
{

namespace
{

constexpr int OWNER = 0x1AA0;

constexpr int CODE_TEXT = 2083;

// Informational lines of the step, one per replacement and one summary (tools read them).
constexpr int CODE_REPLACED = 2090;

constexpr int CODE_SUMMARY = 2091;

// Words broken by marks that put a line in doubt however known its other words (garbled_words).
constexpr int GARBLED_LINE_WORDS = 3;

// The paper a camera's line image gets above and below its words, in hundredths of their height
// (kept clear of the neighbouring lines' ink: camsim's page and Pango pages photographed at 720p
// read 2.9 and 18.8, 29.3 % wrong with a third of the height, 2.4 and 17.0, 29.7 % with all of it).
constexpr int CAMERA_LINE_PAPER_PERCENT = 100;

// Blobs under this share of the page's word height are marks or specks, no letters: a line's
// letters are measured without them.
constexpr int SPECK_SHARE_OF_WORD = 4;

// The least probability of the reader's letter for a look-alike twin's letter to be taken.
constexpr double SURE_TWIN_LETTER = 0.9;

// The paper a doubtful line's picture gets above and below its words when the reading of the
// picture cut to them was refused, in hundredths of their height.
constexpr int DOUBT_LINE_PAPER_PERCENT = 25;

// A doubtful line's second picture: its ink box grown by half its height on every side, as the
// line road cuts a line picture (in hundredths of its height).
constexpr int SECOND_VIEW_PAPER_PERCENT = 50;

// A receipt print line's picture always gets paper above and below, as a doubtful line's: cut to
// its ink rows, the receipt model reads a till's figures worse than the line road reads the very
// picture with its margins (8 read 0, "255018" read "255010"). Ten to fifty hundredths tried on
// four thermal receipts: every share from 10 to 33 read more words than none, 20 to 33 the most.
// Its sides keep the few columns every line gets: as wide as the paper above, they cost the small
// print of pages read enlarged its narrow letters ("Cashier" read "Cash", "Qty" "Qy").
constexpr int RECEIPT_LINE_PAPER_PERCENT = DOUBT_LINE_PAPER_PERCENT;

std::mutex g_lastMutex;

RereadingCounts g_last;

} // namespace

bool unsure_of_its_reading(const LineActivations& view, const std::u16string& text, double perFrame)
{
    const double ll = ctc_log_likelihood(view, text);
    return std::isfinite(ll) && ll < perFrame * double(view.frames());
}

int side_margin(int lineHeight)
{
    return lineHeight > 0 ? 2 + lineHeight / 16 : 0;
}

// ---- Records and rules --------------------------------------------------------------------------

void TextElemConfidenceInfos::merge(const TextElemConfidenceInfos& other)
{
    ids.insert(ids.end(), other.ids.begin(), other.ids.end());
    vekString += u' ';
    vekString += other.vekString;
    nextElement = other.nextElement;
    if (other.reprocessWholeElement) {
        unknownOnly = (reprocessWholeElement ? unknownOnly : true) && other.unknownOnly;
        reprocessWholeElement = true;
        totalScoreDivScoreThreshold = std::max(totalScoreDivScoreThreshold, other.totalScoreDivScoreThreshold);
        wmaxTotalScoreDivWmaxScoreThreshold =
            std::max(wmaxTotalScoreDivWmaxScoreThreshold, other.wmaxTotalScoreDivWmaxScoreThreshold);
        averageWeight = (averageWeight + other.averageWeight) / 2;
    }
}

bool TextElemConfidenceInfos::greater_than(const TextElemConfidenceInfos& o) const
{
    auto ratio = [](double a, double b) -> int { // 1 greater, -1 smaller, 0 equal, 2 unordered
        if (std::isnan(a) || std::isnan(b))
            return 2;
        return a > b ? 1 : a < b ? -1 : 0;
    };
    for (auto [a, b] : {std::pair{totalScoreDivScoreThreshold, o.totalScoreDivScoreThreshold},
                        std::pair{wmaxTotalScoreDivWmaxScoreThreshold, o.wmaxTotalScoreDivWmaxScoreThreshold}}) {
        const int r = ratio(a, b);
        if (r == 2 || r == -1)
            return false;
        if (r == 1)
            return true;
    }
    if (ids != o.ids)
        return ids > o.ids;
    return parentId > o.parentId;
}

// ---- The pool -----------------------------------------------------------------------------------

struct PosprocessWithROVIV::Pool {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<void()>> tasks;
    std::vector<std::thread> threads;
    int running = 0;
    bool stopping = false;
    bool dropping = false;
    std::exception_ptr failure; // the first exception a task raised

    explicit Pool(int n)
    {
        try {
            for (int i = 0; i < n; ++i)
                threads.emplace_back([this] { work(); });
        } catch (...) {
            stop();
            throw;
        }
    }
    ~Pool() { stop(); }

    void work()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || !tasks.empty(); });
                if (tasks.empty())
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
                ++running;
            }
            try {
                task();
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                tasks.clear(); // what is not started is dropped once a task failed
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                --running;
            }
            idle.notify_all();
        }
    }
    void post(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (failure || dropping)
                return;
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }
    // The caller's thread failed or was stopped: what is not started is dropped, and nothing more
    // is taken; running tasks finish.
    void drop_waiting()
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.clear();
        dropping = true;
    }
    // Every posted task finished (or dropped after a failure); its exception, if any.
    std::exception_ptr wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [&] { return tasks.empty() && running == 0; });
        return failure;
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
            tasks.clear();
        }
        wake.notify_all();
        for (std::thread& t : threads)
            if (t.joinable())
                t.join();
        threads.clear();
    }
};

// ---- The step -----------------------------------------------------------------------------------

PosprocessWithROVIV::PosprocessWithROVIV(const VekError* error, LineReader& reader, stt_param* param,
                                         stt_image& image, stt_imcolor& grey, ZoneList& zones, CellList& cells,
                                         LineList& lines, WordList& words, BlobList& blobs, int workDepth,
                                         int nbThreads)
    : error_(error), reader_(reader), param_(param), image_(image), grey_(grey), zones_(zones), cells_(cells),
      lines_(lines), words_(words), blobs_(blobs), nbThreads_(nbThreads)
{
    compute_and_set_depth_parameters(workDepth);
    if (param_ && param_->context && param_->context->roviv_post_debug) {
        const char* folder = param_->settings ? param_->settings->debug_directory : nullptr;
        debug_ = std::make_unique<RereadingDebug>(folder ? folder : "", error_, words_);
    }
    freeReaders_.push_back(&reader_);
    if (nbThreads_ >= 2) {
        for (int i = 1; i < nbThreads_; ++i) {
            std::unique_ptr<LineReader> c;
            try {
                c = reader_.clone();
            } catch (...) {
            }
            if (!c)
                throw common::KitError("Could not clone engines for roviv reprocessing in multi-threaded mode");
            freeReaders_.push_back(c.get());
            clones_.push_back(std::move(c));
        }
        pool_ = std::make_unique<Pool>(nbThreads_);
    }
}

PosprocessWithROVIV::~PosprocessWithROVIV()
{
    pool_.reset(); // tasks not started are dropped, running ones finish, threads are joined
}

void PosprocessWithROVIV::compute_and_set_depth_parameters(int depth)
{
    if (depth < 0 || (depth > 100 && depth != 1000))
        throw common::KitError("workDepth is not in the range [0, 100] or equal to 1000");
    reprocessAll_ = depth == 1000;
    depthRatio_ = depth / 100.0;
}

LineReader* PosprocessWithROVIV::take_reader()
{
    std::lock_guard<std::mutex> lock(enginePoolMutex_);
    if (freeReaders_.empty())
        throw common::KitError("no free engine for roviv reprocessing"); // cannot happen: as many readers as threads
    LineReader* r = freeReaders_.back();
    freeReaders_.pop_back();
    return r;
}

void PosprocessWithROVIV::give_back(LineReader* r)
{
    std::lock_guard<std::mutex> lock(enginePoolMutex_);
    freeReaders_.push_back(r);
}

void PosprocessWithROVIV::post(std::function<void()> task)
{
    if (pool_)
        pool_->post(std::move(task));
    else
        task();
}

void PosprocessWithROVIV::lines_of_text_zones(const std::function<void(int zone, int line)>& f)
{
    int zguard = zones_.slots() + 1;
    for (int z = zones_.first; z >= 0 && zguard-- > 0; z = zones_.next(z)) {
        const stt_zone& Z = zones_[z];
        std::vector<int> firsts;
        if (Z.type == ZONE_TABLE) {
            int cguard = cells_.slots() + 1;
            for (int c = Z.first_child; cells_.live(c) && cguard-- > 0; c = cells_[c].right_in_zone)
                if (cells_[c].first_line != -1)
                    firsts.push_back(cells_[c].first_line);
        } else if (Z.type == ZONE_TEXT && Z.first_child != -1) {
            firsts.push_back(Z.first_child);
        }
        for (int first : firsts) {
            int lguard = lines_.slots() + 1;
            for (int l = first; lines_.live(l) && lguard-- > 0; l = lines_[l].next_in_parent)
                f(z, l);
        }
    }
}

void PosprocessWithROVIV::blobs_of_line(
    int l, const std::function<void(int w, int b)>& blob, const std::function<void(int w)>& wordEnd)
{
    int wguard = words_.slots() + 1;
    for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
        int bguard = blobs_.slots() + 1;
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word)
            blob(w, b);
        if (wordEnd)
            wordEnd(w);
    }
}

void PosprocessWithROVIV::build_blob_properties()
{
    auto map = std::make_shared<BlobPropertyMap>();
    map->max_load_factor(1.0);
    lines_of_text_zones([&](int, int l) {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        std::vector<VEKBlobProperties> v;
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
                const sblob& B = blobs_[b];
                VEKBlobProperties p;
                p.left = B.rect.x0, p.right = B.rect.x1, p.top = B.rect.y0, p.bottom = B.rect.y1;
                p.is_italic = B.style & BLOB_ITALIC;
                p.is_bold = B.style & BLOB_BOLD;
                p.is_underline = B.style & BLOB_UNDERLINED;
                p.key_pro = B.shape;
                p.blob_index = b;
                v.push_back(p);
            }
        }
        std::stable_sort(v.begin(), v.end(),
                         [](const VEKBlobProperties& a, const VEKBlobProperties& b) { return a.centre() < b.centre(); });
        (*map)[l] = std::move(v);
    });
    map_ = std::move(map);
    claimed_.clear();
    for (const auto& [line, props] : *map_)
        for (const VEKBlobProperties& b : props)
            claimed_.push_back({ int16_t(b.left), int16_t(b.right), int16_t(b.top), int16_t(b.bottom) });
}

void PosprocessWithROVIV::note_joined_ink()
{
    std::vector<LineBlobs> lines;
    lines_of_text_zones([&](int z, int l) {
        const auto it = map_->find(l);
        if (it == map_->end())
            return;
        LineBlobs b;
        b.line = l, b.zone = z;
        for (const VEKBlobProperties& p : it->second)
            b.blobs.push_back({int16_t(p.left), int16_t(p.right), int16_t(p.top), int16_t(p.bottom)});
        lines.push_back(std::move(b));
    });
    joinedInk_ = find_joined_ink(lines);
}

std::u16string PosprocessWithROVIV::alphabet_reference(const Span& s)
{
    if (s.isLine || common::major_letter_alphabet(s.classic, true) != common::UNKNOWN_ALPHABET)
        return s.classic;
    std::u16string text;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        if (!lines_.live(s.line))
            return s.classic;
        int guard = words_.slots() + 1;
        for (int w = lines_[s.line].leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line)
            text += word_text(w) + u' ';
    }
    const common::AlphabetE line = common::major_letter_alphabet(text, true);
    return line == common::GREEK_ALPHABET || line == common::CYRILLIC_ALPHABET ? text : s.classic;
}

std::u16string PosprocessWithROVIV::word_text(int w)
{
    uint16_t* t = nullptr;
    if (vek_dtw_string(error_, &words_[w], blobs_, &t) != 0 || !t)
        return {};
    std::u16string s;
    for (const uint16_t* p = t; *p; ++p)
        s.push_back(char16_t(*p));
    free_with_hook(t);
    return s;
}

void PosprocessWithROVIV::curl_classic_quotes()
{
    // Marks that may stand between a quote and its word's edge: a closing quote's comma or period,
    // an opening one's bracket.
    constexpr std::u16string_view EDGE_MARKS = u".,;:!?()[]";
    const auto edge_mark = [&](int b) {
        const std::u16string t = first_alternative(blobs_[b]);
        return t.size() == 1 && EDGE_MARKS.find(t[0]) != std::u16string_view::npos;
    };
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    lines_of_text_zones([&](int, int l) {
        const PageInk page = page_ink(lines_[l].inverted == 1);
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            // A mark standing alone as a word is measured against its line.
            const bool alone = words_[w].leftmost_blob == words_[w].rightmost_blob;
            const vek_rect& W = alone ? lines_[l].rect : words_[w].rect;
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
                sblob& B = blobs_[b];
                if (B.nb_alternatives == 0 || B.alternatives[1] != 0
                    || (B.alternatives[0] != u'"' && B.alternatives[0] != u'\''))
                    continue;
                // At the word's edge, marks aside; between letters only an apostrophe, which
                // curls as a right quote ("n’est") where the page's quotes curl.
                bool first = true, last = true;
                int guard = blobs_.slots() + 1;
                for (int o = B.left_in_word; blobs_.live(o) && guard-- > 0 && first; o = blobs_[o].left_in_word)
                    first = edge_mark(o);
                guard = blobs_.slots() + 1;
                for (int o = B.right_in_word; blobs_.live(o) && guard-- > 0 && last; o = blobs_[o].right_in_word)
                    last = edge_mark(o);
                // High on its word: a piece of a broken letter read as a tick reaches lower.
                const vek_rect& r = B.rect;
                const bool inside = !first && !last;
                if ((inside && B.alternatives[0] != u'\'') || !r.valid() || 2 * r.y1 > W.y0 + W.y1)
                    continue;
                LineImage mark;
                mark.width = r.x1 - r.x0, mark.height = r.y1 - r.y0, mark.bytes_per_row = (mark.width + 7) / 8;
                mark.bits.assign(size_t(mark.bytes_per_row) * size_t(mark.height), 0);
                for (int y = 0; y < mark.height; ++y)
                    for (int x = 0; x < mark.width; ++x)
                        if (page(r.x0 + x, r.y0 + y))
                            mark.bits[size_t(y) * size_t(mark.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                const char16_t curly = curly_quote_of_mark(mark, B.alternatives[0] == u'"');
                if (curly != 0 && (!inside || curly == u'\u2019'))
                    B.alternatives[0] = uint16_t(curly);
            }
        }
    });
}

void PosprocessWithROVIV::fill_unread_letters()
{
    const auto* lexicon = lexicon_set();
    if (!lexicon)
        return;
    // The mark's blob against the word's letters: a speck is far narrower or lower, a blob of
    // two letters run together far wider.
    constexpr double NARROWEST = 0.5, WIDEST = 2.0, LOWEST = 0.5;
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    lines_of_text_zones([&](int, int l) {
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            int unread = -1;
            std::vector<int> widths, heights;
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
                const sblob& B = blobs_[b];
                if (B.nb_alternatives >= 1 && B.alternatives[0] == DEC_REJECT && B.alternatives[1] == 0)
                    unread = b;
                else if (B.nb_alternatives >= 1 && B.alternatives[1] == 0 && is_letter(char16_t(B.alternatives[0]))
                    && B.rect.valid())
                    widths.push_back(B.rect.x1 - B.rect.x0), heights.push_back(B.rect.y1 - B.rect.y0);
            }
            if (unread < 0 || widths.empty() || !blobs_[unread].rect.valid())
                continue;
            const std::u16string text = word_text(w);
            char16_t letter = 0;
            {
                std::lock_guard<std::mutex> lx(lexiconMutex_);
                letter = unread_letter_fill(text, [&](const std::u16string& t) { return lexicon_knows(error_, lexicon, t); });
            }
            if (letter == 0)
                continue;
            const double width = median_of(widths), height = median_of(heights);
            sblob& U = blobs_[unread];
            const double uw = U.rect.x1 - U.rect.x0, uh = U.rect.y1 - U.rect.y0;
            if (uw < NARROWEST * width || uw > WIDEST * width || uh < LOWEST * height)
                continue;
            U.alternatives[0] = uint16_t(letter);
        }
    });
}

void PosprocessWithROVIV::mend_bracket_pairs()
{
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    int zone = -1;
    std::u16string marks;
    std::vector<int> blobs;
    const auto mend = [&]() {
        for (const auto& [k, round] : mismatched_bracket_mends(marks))
            blobs_[blobs[k]].alternatives[0] = uint16_t(round);
        marks.clear(), blobs.clear();
    };
    lines_of_text_zones([&](int z, int l) {
        if (z != zone)
            mend(), zone = z;
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
                const sblob& B = blobs_[b];
                // A blob read as more than one character is no bracket alone.
                marks += B.nb_alternatives >= 1 && B.alternatives[1] == 0 ? char16_t(B.alternatives[0]) : u' ';
                blobs.push_back(b);
            }
        }
    });
    mend();
}

void PosprocessWithROVIV::settle_ordinal_rings()
{
    const std::vector<int> languages = lexicon_languages(lexicon_set());
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    if (vek_dec_ordinal_rings(error_, words_, blobs_, lines_, cells_, zones_,
            param_ && param_->context ? param_->context->allowed : nullptr, languages)
        < 0)
        throw std::bad_alloc();
}

void PosprocessWithROVIV::settle_page_long_s()
{
    // The counts are let go before the results are taken: the re-reading tasks take the lexicon,
    // then the counts, and the page's rules the results, then the lexicon.
    bool everyLong = false;
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        everyLong = draws_every_s_long(pageEndingS_);
    }
    if (!everyLong) {
        settle_long_s_of_roman_page();
        return;
    }
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    lines_of_text_zones([&](int, int l) {
        blobs_of_line(l, [&](int, int b) {
            for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs_[b].alternatives[i]; ++i)
                if (blobs_[b].alternatives[i] == u'\u017F')
                    blobs_[b].alternatives[i] = u's';
        });
    });
}

void PosprocessWithROVIV::settle_long_s_of_roman_page()
{
    // Every word of the page as decided, with the blob and unit of each of its characters.
    struct Word {
        std::u16string text;
        std::vector<std::pair<int, int>> units;
    };
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    std::vector<Word> words(1);
    lines_of_text_zones([&](int, int l) {
        blobs_of_line(
            l,
            [&](int, int b) {
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs_[b].alternatives[i]; ++i)
                    words.back().text.push_back(char16_t(blobs_[b].alternatives[i])), words.back().units.emplace_back(b, i);
            },
            [&](int) { words.emplace_back(); });
    });
    std::vector<std::u16string> texts;
    bool anyLong = false;
    for (const Word& w : words)
        texts.push_back(w.text), anyLong = anyLong || w.text.find(LONG_S) != std::u16string::npos;
    if (!anyLong || !sets_no_long_s(texts))
        return;
    std::lock_guard<std::mutex> lx(lexiconMutex_);
    const void* lexicon = lexicon_set();
    const auto known = [&](const std::u16string& t) { return lexicon && in_lexicon(error_, lexicon, t); };
    for (const Word& w : words) {
        if (w.text.find(LONG_S) == std::u16string::npos)
            continue;
        const std::u16string meant = without_long_s(w.text, known);
        for (size_t k = 0; k < meant.size() && k < w.units.size(); ++k)
            if (meant[k] != w.text[k])
                blobs_[w.units[k].first].alternatives[w.units[k].second] = meant[k];
    }
}

void PosprocessWithROVIV::settle_page_range_dashes()
{
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    for (const PageWord& w : page_words()) {
        if (w.text.find(u'-') == std::u16string::npos || w.text.size() != w.units.size())
            continue;
        int dashWidth = 0, figureHeight = 0;
        for (size_t k = 0; k < w.text.size(); ++k) {
            const sblob& blob = blobs_[w.units[k].first];
            const vek_rect& r = blob.rect;
            // A dash's ink is measured alone, not with a figure it was cut with.
            if (w.text[k] == u'-')
                dashWidth = blob.alternatives[1] == 0 ? r.x1 - r.x0 : 0;
            else if (w.text[k] >= u'0' && w.text[k] <= u'9')
                figureHeight = std::max(figureHeight, r.y1 - r.y0);
        }
        const size_t dash = hyphen_of_range(w.text, dashWidth, figureHeight);
        if (dash != std::u16string::npos)
            blobs_[w.units[dash].first].alternatives[w.units[dash].second] = u'\u2013';
    }
}

std::vector<PosprocessWithROVIV::PageWord> PosprocessWithROVIV::page_words()
{
    std::vector<PageWord> words;
    lines_of_text_zones([&](int, int l) {
        words.push_back({ l, {}, {} });
        blobs_of_line(
            l,
            [&](int, int b) {
                PageWord& w = words.back();
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs_[b].alternatives[i]; ++i)
                    w.text.push_back(char16_t(blobs_[b].alternatives[i])), w.units.emplace_back(b, i);
            },
            [&](int) { words.push_back({ l, {}, {} }); });
    });
    return words;
}

void PosprocessWithROVIV::settle_page_final_stems()
{
    std::vector<PageHookedL> stems;
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        stems.swap(finalStems_);
        if (stems.empty() || draws_every_s_long(pageEndingS_) || pageEndingS_.round < pageEndingS_.stems)
            return;
    }
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    std::vector<PageWord> words = page_words();
    std::lock_guard<std::mutex> lx(lexiconMutex_);
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return;
    for (const PageHookedL& h : stems)
        for (PageWord& w : words) {
            if (w.line != h.line || w.text != h.word || h.at >= w.units.size() || w.text[h.at] != u's')
                continue;
            size_t a = h.at;
            while (a > 0 && is_letter(w.text[a - 1]))
                --a;
            // The lexicons spell with the round s, and with the newer ss where the older spelling
            // ends a word in the ß ("dass" for "daß").
            std::u16string stem = w.text.substr(a, h.at - a);
            for (char16_t& ch : stem)
                if (ch == LONG_S)
                    ch = u's';
            if (h.at + 1 < w.text.size() && is_letter(w.text[h.at + 1]))
                break;
            if (in_lexicon(error_, lexicon, stem + u'\u00DF') || in_lexicon(error_, lexicon, stem + u"ss")) {
                blobs_[w.units[h.at].first].alternatives[w.units[h.at].second] = u'\u00DF';
                w.text[h.at] = u'\u00DF';
            }
            break;
        }
}

void PosprocessWithROVIV::settle_page_hooked_ls()
{
    constexpr int LONG_S_WORDS_AT_LEAST = 3;
    std::vector<PageHookedL> hooked;
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        hooked.swap(hookedLs_);
    }
    if (hooked.empty())
        return;
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    std::vector<PageWord> words = page_words();
    std::vector<std::u16string> texts;
    int longS = 0;
    for (const PageWord& w : words)
        texts.push_back(w.text), longS += w.text.find(LONG_S) != std::u16string::npos;
    if (longS < LONG_S_WORDS_AT_LEAST || sets_no_long_s(texts))
        return;
    for (const PageHookedL& h : hooked)
        for (PageWord& w : words)
            if (w.line == h.line && w.text == h.word && h.at < w.units.size() && w.text[h.at] == u'l') {
                blobs_[w.units[h.at].first].alternatives[w.units[h.at].second] = LONG_S;
                w.text[h.at] = LONG_S;
                break;
            }
}

void PosprocessWithROVIV::settle_page_broken_lookalikes()
{
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    std::vector<PageWord> words = page_words();
    std::lock_guard<std::mutex> lx(lexiconMutex_);
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return;
    const auto known = [&](const std::u16string& t) { return in_lexicon(error_, lexicon, t); };
    const auto put = [&](PageWord& w, const std::u16string& text) {
        for (size_t k = 0; k < text.size() && k < w.units.size(); ++k)
            if (text[k] != w.text[k])
                blobs_[w.units[k].first].alternatives[w.units[k].second] = text[k];
        w.text = text;
    };
    // page_words closes each word with an empty one: a line's last word is the last not empty.
    size_t last = words.size();
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i].text.empty())
            continue;
        if (last < words.size() && words[last].line != words[i].line
            && lines_[words[i].line].prev_in_parent == words[last].line) {
            PageWord &h = words[last], &t = words[i];
            std::u16string head = h.text, tail = t.text;
            if (h.text.size() == h.units.size() && t.text.size() == t.units.size()
                && settle_broken_word_lookalikes(head, tail, known))
                put(h, head), put(t, tail);
        }
        last = i;
    }
}

void PosprocessWithROVIV::drop_letter_flags_read_as_apostrophes()
{
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return;
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    lines_of_text_zones([&](int, int l) {
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            std::vector<std::u16string> texts;
            std::vector<int> blobs;
            int bguard = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word)
                texts.push_back(first_alternative(blobs_[b])), blobs.push_back(b);
            size_t flagged = std::u16string::npos;
            {
                std::lock_guard<std::mutex> lx(lexiconMutex_);
                flagged = letter_flag_read_as_apostrophe(
                    texts, [&](const std::u16string& t) { return in_lexicon(error_, lexicon, t); });
            }
            if (flagged == std::u16string::npos)
                continue;
            sblob& B = blobs_[blobs[flagged]];
            B.alternatives[1] = 0;
            B.nb_alternatives = 1;
        }
    });
}

void PosprocessWithROVIV::settle_page_straight_quotes()
{
    char16_t opening = 0, closing = 0;
    if (right_quotation_marks())
        opening = closing = RIGHT_DOUBLE_QUOTE;
    else if (low_quotation_marks())
        opening = LOW_DOUBLE_QUOTE, closing = low_quotations_close_left() ? LEFT_DOUBLE_QUOTE : RIGHT_DOUBLE_QUOTE;
    else
        return;
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    std::u16string marks;
    std::vector<std::pair<int, int>> units; // the blob and its unit of each of marks' characters
    const auto gap = [&](char16_t c) { marks += c, units.emplace_back(-1, 0); };
    lines_of_text_zones([&](int, int l) {
        blobs_of_line(
            l,
            [&](int, int b) {
                for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs_[b].alternatives[i]; ++i)
                    marks += char16_t(blobs_[b].alternatives[i]), units.emplace_back(b, i);
            },
            [&](int) { gap(u' '); });
        gap(u'\n');
    });
    for (const auto& [k, mark] : straight_double_quote_mends(marks, opening, closing))
        if (units[k].first >= 0)
            blobs_[units[k].first].alternatives[units[k].second] = uint16_t(mark);
}

void PosprocessWithROVIV::note_first_words()
{
    firstWords_.clear();
    lines_of_text_zones([&](int, int l) {
        const int w = lines_[l].leftmost_word();
        if (words_.live(w))
            firstWords_[l] = word_text(w);
    });
}

std::u16string PosprocessWithROVIV::first_word_after_line(int l) const
{
    if (!lines_.live(l))
        return {};
    const auto it = firstWords_.find(lines_[l].next_in_parent);
    return it == firstWords_.end() ? std::u16string() : it->second;
}

int PosprocessWithROVIV::tallest_word_height(int l) const
{
    int tallest = 0, guard = words_.slots() + 1;
    for (int w = lines_[l].leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line)
        tallest = std::max(tallest, words_[w].rect.y1 - words_[w].rect.y0);
    return tallest;
}

int PosprocessWithROVIV::median_tallest_word_height()
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    std::vector<int> heights;
    lines_of_text_zones([&](int, int l) {
        if (lines_[l].leftmost_word() != -1)
            heights.push_back(tallest_word_height(l));
    });
    return median_of(std::move(heights));
}

PageStops PosprocessWithROVIV::page_stops()
{
    // Fewer of either, and the middle height is a chance one's.
    constexpr size_t LEAST_MARKS = 3;
    std::vector<int> periods, commas;
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    lines_of_text_zones([&](int, int l) {
        int wguard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line) {
            const int last = words_[w].rightmost_blob;
            if (!blobs_.live(last) || !blobs_.live(blobs_[last].left_in_word))
                continue;
            const std::u16string mark = first_alternative(blobs_[last]);
            const std::u16string before = first_alternative(blobs_[blobs_[last].left_in_word]);
            const vek_rect& r = blobs_[last].rect;
            if (before.empty() || !is_letter(before.back()) || !r.valid())
                continue;
            if (mark == u".")
                periods.push_back(r.y1 - r.y0);
            else if (mark == u",")
                commas.push_back(r.y1 - r.y0);
        }
    });
    if (periods.size() < LEAST_MARKS || commas.size() < LEAST_MARKS)
        return PageStops {};
    return PageStops { median_of(periods), median_of(commas) };
}

bool PosprocessWithROVIV::score_line(int l, double& r1, double& r2, double& average, std::u16string& text,
                                     int& nwords)
{
    text.clear();
    nwords = 0;
    const stt_segocr* c = param_ ? param_->context : nullptr;
    long W = 0, Wmax = 0, chars = 0;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        int guard = words_.slots() + 1;
        for (int w = lines_[l].leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            const word& Wd = words_[w];
            if (vek_dtw_string_inter(error_, &Wd, blobs_) != 0)
                return false;
            uint16_t* t = nullptr;
            if (vek_dtw_string(error_, &Wd, blobs_, &t) != 0 || !t) {
                errorpath(error_, OWNER, 192, CODE_TEXT);
                return true;
            }
            int n = 0;
            for (const uint16_t* p = t; *p; ++p, ++n)
                text.push_back(char16_t(*p));
            free_with_hook(t);
            // An ellipsis glyph is judged as the three periods the reader spells it.
            const size_t glyphs = size_t(std::count(text.end() - n, text.end(), u'\u2026'));
            if (glyphs > 0) {
                text = text.substr(0, text.size() - size_t(n)) + with_periods_for_ellipses(text.substr(text.size() - size_t(n)));
                n += 2 * int(glyphs);
            }
            text.push_back(u' ');
            int sum = 0, worst = 0;
            if (vek_dtw_stringweight(error_, c ? c->shapes : nullptr, c ? c->classifier : nullptr,
                                     c ? static_cast<const stt_lexenv*>(c->lexicon_set) : nullptr,
                                     c ? c->allowed : nullptr, &Wd, blobs_, &sum, &worst) != 0)
                return true;
            chars += n, W += sum, Wmax += worst, ++nwords;
        }
    }
    if (!text.empty())
        text.pop_back();
    r1 = double(W) / (8.0 * double(chars));
    r2 = double(Wmax) / (24.0 * double(nwords));
    if (chars > 0)
        average = double(W) / double(chars);
    return W > 8 * chars || Wmax > 24 * long(nwords);
}

bool PosprocessWithROVIV::holds_drop_capital(int w)
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    int guard = blobs_.slots() + 1;
    for (int b = words_.live(w) ? words_[w].leftmost_blob : -1; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word)
        if (blobs_[b].style & BLOB_DROPCAP)
            return true;
    return false;
}

int PosprocessWithROVIV::previous_word_id(int w)
{
    if (w == -1)
        return -1;
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    return words_.live(w) ? words_[w].left_in_line : -1;
}

int PosprocessWithROVIV::next_word_id(int w)
{
    if (w == -1)
        return -1;
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    return words_.live(w) ? words_[w].right_in_line : -1;
}

std::vector<ClassicWordBox> PosprocessWithROVIV::classic_word_boxes(int first, int stop, int originX, int originY)
{
    std::vector<ClassicWordBox> out;
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    int guard = words_.slots() + 1;
    for (int w = first; w != stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        const vek_rect& r = words_[w].rect;
        out.push_back({word_text(w), RnnBox{r.x0 - originX, r.x1 - originX, r.y0 - originY, r.y1 - originY}});
    }
    return out;
}

std::vector<std::pair<int, int>> wide_blanks(std::vector<std::pair<int, int>> wordColumns, int letterHeight)
{
    std::vector<std::pair<int, int>> out;
    if (letterHeight <= 0)
        return out;
    std::sort(wordColumns.begin(), wordColumns.end());
    // A word's letters may reach this far past its box's edge in the grey (blur, a serif's foot).
    const int reach = letterHeight / 2;
    int right = INT_MIN;
    for (const auto& [left, end] : wordColumns) {
        if (right != INT_MIN && left - right >= WIDE_BLANK_OVER_HEIGHT * letterHeight)
            out.emplace_back(right + reach, left - reach);
        right = std::max(right, end);
    }
    return out;
}

void paper_over_blanks(LineImage& img, const std::vector<std::pair<int, int>>& blanks)
{
    if (img.grey.size() != size_t(img.width) * size_t(img.height))
        return;
    for (const auto& [from, to] : blanks)
        for (int y = 0; y < img.height; ++y)
            for (int x = std::max(0, from); x < std::min(img.width, to); ++x) {
                const bool ink = img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8));
                if (!ink)
                    img.grey[size_t(y) * size_t(img.width) + size_t(x)] = 255;
            }
}

std::vector<vek_rect> plain_letters(const std::vector<vek_rect>& line, const vek_rect& band)
{
    std::vector<vek_rect> out;
    if (line.size() < PLAIN_LETTERS_LEAST)
        return out;
    std::vector<int> tops, bottoms;
    for (const vek_rect& r : line)
        tops.push_back(r.y0), bottoms.push_back(r.y1);
    const int small_top = median_of(tops), base = median_of(bottoms);
    const int letter = base - small_top;
    if (letter <= 0)
        return out;
    // The descenders' and ascenders' reach, of letters (a comma's is shorter) and the shallower
    // quarter of them: the joined ones, reaching farther, may be as many as the others.
    std::vector<int> deep, high;
    for (const vek_rect& r : line) {
        if (r.y1 - r.y0 < letter)
            continue;
        if (PLAIN_REACH_SHARE * (r.y1 - base) > letter)
            deep.push_back(r.y1);
        if (PLAIN_REACH_SHARE * (small_top - r.y0) > letter)
            high.push_back(r.y0);
    }
    std::sort(deep.begin(), deep.end());
    std::sort(high.begin(), high.end());
    const int slack = std::max(PLAIN_SLACK_ROWS, letter / PLAIN_SLACK_SHARE);
    const int lowest = deep.empty() ? base + slack : deep[deep.size() / 4] + slack;
    const int highest = high.empty() ? small_top - slack : high[high.size() - 1 - high.size() / 4] - slack;
    for (const vek_rect& r : line)
        if (r.x1 > band.x0 && r.x0 < band.x1 && r.y1 > band.y0 && r.y0 < band.y1 && r.y1 <= lowest && r.y0 >= highest)
            out.push_back(r);
    return out;
}

namespace
{

// The grey copy made paper over the pixels `theirs` marks `marked` and their blurred edge, save
// within a pixel of the bits' own ink.
void paint_paper_over(LineImage& img, const std::vector<uint8_t>& theirs, uint8_t marked, int bandTop, int bandBottom)
{
    const int W = img.width, H = img.height;
    const bool bits = img.bits.size() >= size_t(img.bytes_per_row) * size_t(H);
    const auto own = [&](int x, int y) {
        return bits && (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)));
    };
    // Made the paper's own tone (the middle grey of the band's paper): white on a grey page is a
    // patch the reader reads as ink's edge.
    std::vector<long> tones(256, 0);
    long paper = 0;
    for (int y = std::max(0, bandTop); y < std::min(H, bandBottom); ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t g = img.grey[size_t(y) * size_t(W) + size_t(x)];
            if (!own(x, y) && theirs[size_t(y) * size_t(W) + size_t(x)] == 0 && g > FOREIGN_PAPER_LEAST)
                ++tones[g], ++paper;
        }
    uint8_t tone = 255;
    for (long seen = 0, g = 0; paper > 0 && g < 256; ++g)
        if ((seen += tones[size_t(g)]) * 2 >= paper) {
            tone = uint8_t(g);
            break;
        }
    const std::vector<uint8_t> nearTheirs = within_reach(theirs, W, H, FOREIGN_BLUR_REACH, marked);
    const std::vector<uint8_t> nearOwn = within_reach(ink_of_bits(img), W, H, 1, 1);
    for (size_t at = 0; at < img.grey.size(); ++at)
        if (nearTheirs[at] && !nearOwn[at])
            img.grey[at] = tone;
}

} // namespace

void paper_over_foreign_ink(LineImage& img, const std::vector<vek_rect>& foreign, const PageInk& page, int originX,
                            int originY, int bandTop, int bandBottom)
{
    const int W = img.width, H = img.height;
    if (img.grey.size() != size_t(W) * size_t(H) || foreign.empty())
        return;
    const auto own = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < W && y < H
            && (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)));
    };
    std::vector<uint8_t> theirs(size_t(W) * size_t(H), 0);
    bool any = false;
    for (const vek_rect& r : foreign)
        for (int y = std::max(0, r.y0 - originY); y < std::min(H, r.y1 - originY); ++y)
            for (int x = std::max(0, r.x0 - originX); x < std::min(W, r.x1 - originX); ++x)
                if (!own(x, y) && page(originX + x, originY + y))
                    theirs[size_t(y) * size_t(W) + size_t(x)] = 1, any = true;
    if (!any)
        return;
    // Only their ink that comes down past the band's first row: a mark standing apart inside the
    // band (one the classic lines set in no blob of this line) may be this line's. (The tops of
    // the line below stay: in heavy print they take much of the rows under the base line, and the
    // reader, reading the line whole, reads it worse with them half gone.)
    enum : uint8_t { CANDIDATE = 1, ERASED = 2 };
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y <= std::min(bandTop, H - 1); ++y)
        for (int x = 0; x < W; ++x)
            if (theirs[size_t(y) * size_t(W) + size_t(x)] == CANDIDATE)
                theirs[size_t(y) * size_t(W) + size_t(x)] = ERASED, stack.push_back({ x, y });
    if (stack.empty())
        return; // none of it comes down into the band
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < W && ny < H && theirs[size_t(ny) * size_t(W) + size_t(nx)] == CANDIDATE)
                    theirs[size_t(ny) * size_t(W) + size_t(nx)] = ERASED, stack.push_back({ nx, ny });
            }
    }
    paint_paper_over(img, theirs, ERASED, bandTop, bandBottom);
}

void paper_over_stray_ink(LineImage& img, const PageInk& page, int originX, int originY, const vek_rect& box,
                          const std::vector<vek_rect>& neighbours)
{
    const int W = img.width, H = img.height;
    const int boxW = box.x1 - box.x0, boxH = box.y1 - box.y0;
    if (img.grey.size() != size_t(W) * size_t(H) || img.bits.size() < size_t(img.bytes_per_row) * size_t(H) || boxW <= 0
        || boxH <= 0)
        return;
    const auto own = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < W && y < H
            && (img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] & (0x80 >> (x % 8)));
    };
    // Each piece is followed on the page as far as the box's width beyond its sides and twice its
    // height above and below: a fill-in rule or a neighbour's letter is seen whole enough there.
    const int wx0 = std::max(0, box.x0 - boxW), wx1 = std::min(page.width, box.x1 + boxW);
    const int wy0 = std::max(0, box.y0 - 2 * boxH), wy1 = std::min(page.height, box.y1 + 2 * boxH);
    const int ww = wx1 - wx0, wh = wy1 - wy0;
    if (ww <= 0 || wh <= 0)
        return;
    std::vector<uint8_t> seen(size_t(ww) * size_t(wh), 0), theirLetters(size_t(ww) * size_t(wh), 0);
    for (const vek_rect& r : neighbours)
        for (int y = std::max<int>(r.y0, wy0); y < std::min<int>(r.y1, wy1); ++y)
            for (int x = std::max<int>(r.x0, wx0); x < std::min<int>(r.x1, wx1); ++x)
                theirLetters[size_t(y - wy0) * size_t(ww) + size_t(x - wx0)] = 1;
    std::vector<uint8_t> theirs(size_t(W) * size_t(H), 0);
    std::vector<std::pair<int, int>> stack, pixels;
    bool any = false;
    const int bx0 = std::max<int>(box.x0, std::max(wx0, originX)), bx1 = std::min<int>(box.x1, std::min(wx1, originX + W));
    const int by0 = std::max<int>(box.y0, std::max(wy0, originY)), by1 = std::min<int>(box.y1, std::min(wy1, originY + H));
    for (int sy = by0; sy < by1; ++sy)
        for (int sx = bx0; sx < bx1; ++sx) {
            if (seen[size_t(sy - wy0) * size_t(ww) + size_t(sx - wx0)] || !page(sx, sy) || own(sx - originX, sy - originY))
                continue;
            seen[size_t(sy - wy0) * size_t(ww) + size_t(sx - wx0)] = 1;
            stack.assign(1, { sx, sy });
            pixels.clear();
            int px0 = sx, px1 = sx + 1, py0 = sy, py1 = sy + 1;
            long inNeighbours = 0;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                pixels.push_back({ x, y });
                px0 = std::min(px0, x), px1 = std::max(px1, x + 1), py0 = std::min(py0, y), py1 = std::max(py1, y + 1);
                inNeighbours += theirLetters[size_t(y - wy0) * size_t(ww) + size_t(x - wx0)];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < wx0 || ny < wy0 || nx >= wx1 || ny >= wy1)
                            continue;
                        uint8_t& at = seen[size_t(ny - wy0) * size_t(ww) + size_t(nx - wx0)];
                        if (!at && page(nx, ny))
                            at = 1, stack.push_back({ nx, ny });
                    }
            }
            // Its box mostly outside the line's and as long or high as the line (a rule, a
            // neighbour's letter reaching in: a smaller piece over the line is its accent), or its
            // ink mostly within the neighbouring lines' letters.
            const long area = long(px1 - px0) * long(py1 - py0);
            const long inside = long(std::max(0, std::min<int>(px1, box.x1) - std::max<int>(px0, box.x0)))
                * long(std::max(0, std::min<int>(py1, box.y1) - std::max<int>(py0, box.y0)));
            const bool big = std::max(px1 - px0, py1 - py0) >= boxH;
            if ((2 * inside >= area || !big) && 2 * inNeighbours <= long(pixels.size()))
                continue;
            for (const auto& [x, y] : pixels) {
                const int ix = x - originX, iy = y - originY;
                if (ix >= 0 && iy >= 0 && ix < W && iy < H && !own(ix, iy))
                    theirs[size_t(iy) * size_t(W) + size_t(ix)] = 1, any = true;
            }
        }
    if (any)
        paint_paper_over(img, theirs, 1, box.y0 - originY, box.y1 - originY);
}

std::vector<const std::vector<VEKBlobProperties>*> PosprocessWithROVIV::other_lines_blobs(int line) const
{
    std::vector<const std::vector<VEKBlobProperties>*> out;
    if (map_)
        for (const auto& [l, props] : *map_)
            if (l != line)
                out.push_back(&props);
    return out;
}

bool PosprocessWithROVIV::span_words_box(const Span& s, int& x0, int& x1, int& y0, int& y1) const
{
    bool any = false;
    int guard = words_.slots() + 1;
    for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        const vek_rect& r = words_[w].rect;
        if (!any)
            x0 = r.x0, x1 = r.x1, y0 = r.y0, y1 = r.y1, any = true;
        else
            x0 = std::min<int>(x0, r.x0), x1 = std::max<int>(x1, r.x1), y0 = std::min<int>(y0, r.y0),
            y1 = std::max<int>(y1, r.y1);
    }
    return any;
}

bool PosprocessWithROVIV::make_image(const Span& s, LineImage& img, int& ox, int& oy, int paperPercent,
                                     bool paperAround, bool paperOverStrays)
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    const int first = s.first, stop = s.stop;
    const bool reverse = s.reverse;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!span_words_box(s, x0, x1, y0, y1) || !image_.data)
        return false;
    const PageInk page_bit = page_ink(reverse);
    // Ink joined to another line through the leading: the picture is cut to the line's band (a
    // joined blob's other half stays out, its neighbour's letters in).
    vek_rect box{int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1)};
    const bool byRows = joined_line_box(joinedInk_, s.line, box);
    if (byRows)
        y0 = box.y0, y1 = box.y1;
    const auto [bound0, bound1] = line_bounds(s.line);
    std::vector<std::pair<int, int>> period; // a period after the last word that no blob holds
    std::tie(x0, x1) = grow_over_unclaimed_ink(
        page_bit, claimed_, { int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1) }, bound0, bound1, &period);
    const int inkW = x1 - x0, H = y1 - y0;
    if (inkW <= 0 || H <= 0)
        return false;
    const vek_rect ownBox{ int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1) };
    // Paper on both sides: the recognizer drops a letter whose ink touches the image's side.
    const int pad = paperAround ? std::max(side_margin(H), H * paperPercent / 100) : side_margin(H);
    x0 -= pad;
    const int W = inkW + 2 * pad;
    // On a camera's picture the line always gets paper above and below (others as asked): the
    // recognizer reads letters a few pixels high better with some of the page around them, as
    // its training lines were cut (the neighbouring lines' ink stays out, the line's ink being
    // its words' blobs).
    const bool camera = param_ && param_->context && param_->context->camera_picture;
    const int abovePercent = camera ? CAMERA_LINE_PAPER_PERCENT
                             : s.receiptRoad ? std::max(paperPercent, RECEIPT_LINE_PAPER_PERCENT)
                                             : paperPercent;
    const int above = H * abovePercent / 100;
    const int top = y0 - above, rows = H + 2 * above;
    ox = x0, oy = top;
    img.width = W, img.height = rows, img.bytes_per_row = (W + 7) / 8;
    img.resolution = image_.resolution > 0 ? image_.resolution : 300;
    img.widening = widening_;
    // The paper is told to the normalizer on a page read as receipt print only: elsewhere a
    // doubtful line's paper has been read as any picture's margin (its ink levels with the paper
    // among them) all along.
    img.paper_above = img.paper_below = s.receiptRoad || counts_.receiptPrintLook ? above : 0;
    img.bits.assign(size_t(img.bytes_per_row) * size_t(rows), 0);
    // Off the page is paper: the rows and columns read are those of the page, each pixel's bit
    // taken from its row without asking the page for it.
    auto ink_rect = [&](int rx0, int rx1, int ry0, int ry1) {
        const int from = std::max({ rx0, x0 + pad, 0 }), to = std::min({ rx1, x1, page_bit.width });
        const int yEnd = std::min({ ry1, y1, page_bit.height });
        if (!page_bit.bits)
            return;
        for (int y = std::max({ ry0, y0, 0 }); y < yEnd; ++y) {
            const uint8_t* row = page_bit.bits + size_t(y) * page_bit.bytesPerRow;
            uint8_t* out = img.bits.data() + size_t(y - top) * size_t(img.bytes_per_row);
            for (int x = from; x < to; ++x)
                if (((row[x / 8] & (0x80 >> (x % 8))) != 0) != page_bit.reverse)
                    out[(x - x0) / 8] |= uint8_t(0x80 >> ((x - x0) % 8));
        }
    };
    // Cut to the band, the line's own blobs and the neighbours' joined ones that reach into it:
    // on a skewed page the band's rows hold pieces of the lines above and below too.
    if (byRows)
        for (const vek_rect& r : joined_blobs_into(joinedInk_, s.line, box))
            ink_rect(r.x0, r.x1, r.y0, r.y1);
    std::vector<int> heights;
    std::vector<std::pair<long, int>> byArea;
    int guard = words_.slots() + 1;
    for (int w = first; w != stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        int bguard = blobs_.slots() + 1;
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word) {
            const sblob& B = blobs_[b];
            if (B.style & BLOB_DROPCAP)
                return false;
            const int h = B.rect.y1 - B.rect.y0;
            // A period or a speck of a noisy page beside a lone letter made the letter look too
            // tall for its line ("и" among specks, never read again).
            if (SPECK_SHARE_OF_WORD * h >= pageWordHeight_) {
                heights.push_back(h);
                byArea.push_back({ long(B.rect.x1 - B.rect.x0) * long(h), h });
            }
            ink_rect(B.rect.x0, B.rect.x1, B.rect.y0, B.rect.y1);
        }
    }
    add_unclaimed_ink(img, x0 + pad, x1, y0, y1, x0, top, page_bit);
    img.period_x0 = img.period_x1 = 0;
    for (const auto& [px, py] : period) {
        const int x = px - x0, y = py - top;
        img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        img.period_x0 = img.period_x1 > img.period_x0 ? std::min(img.period_x0, x) : x;
        img.period_x1 = std::max(img.period_x1, x + 1);
    }
    // Too tall: the tallest blob more than 2.5 times the mean of the upper half of the others,
    // specks aside (a blob joined to another line is cut to the band instead).
    std::stable_sort(byArea.begin(), byArea.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& p : byArea)
        heights.push_back(p.second);
    if (heights.size() >= 3 && !byRows) {
        const int A = upper_half_mean_height(heights);
        const int tallest = *std::max_element(heights.begin(), heights.end());
        if (A <= 0 || double(tallest) / double(A) > 2.5)
            return false;
    }
    // Each word's columns and the tallest word, in the image's pixels.
    std::vector<std::pair<int, int>> wordColumns;
    int letterHeight = 0;
    guard = words_.slots() + 1;
    for (int w = first; w != stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        const vek_rect& r = words_[w].rect;
        wordColumns.emplace_back(r.x0 - x0, r.x1 - x0);
        letterHeight = std::max(letterHeight, int(r.y1 - r.y0));
    }
    if (grey_.data && grey_.width == image_.width && grey_.height == image_.height && grey_.bytes_per_row >= grey_.width) {
        img.grey.assign(size_t(W) * size_t(rows), 255);
        const auto blanks = wide_blanks(wordColumns, letterHeight);
        // The paper above and below stays paper: the grey is taken whole, not by the line's
        // blobs, and the neighbouring lines' ink reaching into it would be read as this line's.
        const int from = std::max(pad, -x0), to = std::min(W - pad, grey_.width - x0);
        for (int y = above; y < above + H; ++y) {
            const int py = top + y;
            if (py < 0 || py >= grey_.height)
                continue;
            const uint8_t* row = grey_.data + size_t(py) * size_t(grey_.bytes_per_row);
            uint8_t* out = img.grey.data() + size_t(y) * size_t(W);
            for (int x = from; x < to; ++x)
                out[x] = reverse ? uint8_t(255 - row[x0 + x]) : row[x0 + x];
        }
        paper_over_blanks(img, blanks);
        // The letters of the line above reaching into the line's rows (descenders, set tight):
        // the bits hold none of their ink, the grey copy all of it, and the reader reads a
        // descender's tip over a letter as its accent or as a quote.
        const std::vector<const std::vector<VEKBlobProperties>*> others = other_lines_blobs(s.line);
        std::vector<vek_rect> foreign;
        for (const std::vector<VEKBlobProperties>* props : others) {
            std::vector<vek_rect> theirs;
            for (const VEKBlobProperties& b : *props)
                theirs.push_back({ int16_t(b.left), int16_t(b.right), int16_t(b.top), int16_t(b.bottom) });
            for (const vek_rect& r : plain_letters(theirs, { int16_t(x0), int16_t(x1), int16_t(y0), int16_t(y1) }))
                if (r.y0 < y0 && 2 * (r.y1 - r.y0) >= letterHeight)
                    foreign.push_back(r);
        }
        paper_over_foreign_ink(img, foreign, page_bit, x0, top, y0 - top, y1 - top);
        if (paperOverStrays) {
            std::vector<vek_rect> neighbours;
            for (const std::vector<VEKBlobProperties>* props : others)
                for (const VEKBlobProperties& b : *props)
                    if (b.right > x0 - inkW && b.left < x1 + inkW && b.bottom > y0 - 2 * H && b.top < y1 + 2 * H)
                        neighbours.push_back({ int16_t(b.left), int16_t(b.right), int16_t(b.top), int16_t(b.bottom) });
            paper_over_stray_ink(img, page_bit, x0, top, ownBox, neighbours);
        }
    }
    return true;
}

bool PosprocessWithROVIV::low_quotation_marks() const
{
    const void* lexicon = lexicon_set();
    return lexicon
        && vek_dec_has_quotation_mark_low(vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon)));
}

bool PosprocessWithROVIV::low_quotations_close_left() const
{
    using namespace common;
    static constexpr std::array CLOSING_LEFT = { GERMAN, DANISH, ICELANDIC, CZECH_REPUBLIC, SLOVAK, SLOVENIAN,
        RUSSIAN, BYELORUSSIAN, UKRAINIAN, MACEDONIAN, BULGARIAN, ESTONIAN, LITHUANIAN, LATVIAN, LUXEMB };
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return false;
    const int language = vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon));
    return std::find(CLOSING_LEFT.begin(), CLOSING_LEFT.end(), language) != CLOSING_LEFT.end();
}

common::AlphabetE PosprocessWithROVIV::page_alphabet() const
{
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return common::UNKNOWN_ALPHABET;
    const int language = vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon));
    return common::get_alphabet_of_language(common::Language(common::LanguageE(language))).value;
}

bool PosprocessWithROVIV::right_quotation_marks() const
{
    const void* lexicon = lexicon_set();
    return lexicon
        && vek_dec_has_right_quotation_marks(vek_lex_master_language(static_cast<const stt_lexenv*>(lexicon)));
}

PageInk PosprocessWithROVIV::page_ink(bool reverse) const
{
    return { image_.data, image_.width, image_.height, size_t(image_.bytes_per_row), reverse };
}

bool PosprocessWithROVIV::holds_lost_ink(int l)
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    vek_rect box {};
    bool any = false;
    int guard = words_.slots() + 1;
    for (int w = lines_[l].leftmost_word(); w != -1 && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        const vek_rect& r = words_[w].rect;
        if (any)
            box = { std::min(box.x0, r.x0), std::max(box.x1, r.x1), std::min(box.y0, r.y0), std::max(box.y1, r.y1) };
        else
            box = r;
        any = true;
    }
    if (!any)
        return false;
    vek_rect band = box;
    if (joined_line_box(joinedInk_, l, band))
        return true;
    const bool reverse = lines_[l].inverted == 1;
    if (!unclaimed_letter_pieces(page_ink(reverse), claimed_, box).empty())
        return true;
    // A sentence's period past the line's last word that the classic lines dropped as a speck.
    std::vector<std::pair<int, int>> period;
    const auto [bound0, bound1] = line_bounds(l);
    grow_over_unclaimed_ink(page_ink(reverse), claimed_, box, bound0, bound1, &period);
    return !period.empty();
}

void PosprocessWithROVIV::add_unclaimed_ink(LineImage& img, int px0, int px1, int py0, int py1, int originX,
                                            int originY, const PageInk& page_bit) const
{
    for (const InkPiece& piece :
        unclaimed_letter_pieces(page_bit, claimed_, { int16_t(px0), int16_t(px1), int16_t(py0), int16_t(py1) }))
        for (const auto& [px, py] : piece.pixels) {
            const int x = px - originX, y = py - originY;
            img.bits[size_t(y) * size_t(img.bytes_per_row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
}

std::pair<int, int> PosprocessWithROVIV::line_bounds(int l) const
{
    const line& L = lines_[l];
    vek_rect r {};
    if (L.in_cell ? cells_.live(L.parent) : zones_.live(L.parent))
        r = L.in_cell ? cells_[L.parent].rect : zones_[L.parent].rect;
    if (r.x1 <= r.x0)
        return { 0, image_.width };
    return { std::max(0, int(r.x0)), std::min<int>(image_.width, r.x1) };
}

void PosprocessWithROVIV::log_replacement(bool isLine, const std::u16string& classic, const std::u16string& recurrent)
{
    if (error_)
        error_->logging(OWNER, 160, CODE_REPLACED,
                        std::string(isLine ? "re-read line: " : "re-read words: ") + utf8_of(classic) + " \t=> " +
                            utf8_of(recurrent));
}

int PosprocessWithROVIV::read_span(const Span& s, int paperPercent, LineImage& img, RnnReading& reading, int& ox,
    int& oy, bool paperAround, LineActivations* firstView)
{
    if (!make_image(s, img, ox, oy, paperPercent, paperAround))
        return -1;
    if (!debug_ && sampleReadings_.take(img, reading))
        return reading.has_line ? 0 : -1;
    // On a camera's picture every line is read again, enlarged, and a table of contents' leaders
    // are most of its columns: the reader is shown their ends alone (leader_cuts).
    const bool camera = param_ && param_->context && param_->context->camera_picture;
    const std::vector<ColumnCut> cuts
        = camera ? leader_cuts(img, classic_word_boxes(s.first, s.stop, ox, oy)) : std::vector<ColumnCut>();
    // A line of the model sample was read by the model in use already, its output kept with it.
    if (!debug_ && cuts.empty() && modelSampleReadings_.take(img, reading, reader_.model_in_use(), firstView))
        return reading.has_line ? 0 : -1;
    const LineImage narrower = cuts.empty() ? LineImage() : without_columns(img, cuts);
    int status;
    {
        const BorrowedReader reader(*this);
        status = reader->read(cuts.empty() ? img : narrower, reading);
        widen_back(reading, cuts);
        if (status == 0 && debug_)
            debug_->print_vek_solution_in_current_debug_dir(s.classic, s.debugFolder, *reader);
        if (status == 0 && firstView && cuts.empty() && !reader->activations(*firstView))
            *firstView = LineActivations();
    }
    return status == 0 && reading.has_line ? 0 : -1;
}


bool PosprocessWithROVIV::take_second_view(
    const Span& s, const std::u16string& firstText, double firstSay, const LineActivations& firstView)
{
    if (!unsure_of_its_reading(firstView, firstText, UNSURE_LOG_LIKELIHOOD_PER_FRAME))
        return false;
    LineImage img;
    RnnReading reading;
    LineActivations own;
    int ox = 0, oy = 0;
    // A leader's dots go back to the classic ones whatever the reader reads of them, and the
    // reader's time goes by the line's columns: a line holding one is not read again.
    if (!make_image(s, img, ox, oy, SECOND_VIEW_PAPER_PERCENT, true, true)
        || !leader_cuts(img, classic_word_boxes(s.first, s.stop, ox, oy)).empty())
        return false;
    {
        const BorrowedReader reader(*this);
        if (reader->read(img, reading) != 0 || !reading.has_line || !reader->activations(own))
            return false;
    }
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        ++counts_.secondViews;
    }
    // Each view's search gave its reading the lexicons' say, so each view's weighing holds it.
    const bool won = reading.text != firstText
        && best_supported_reading({ firstText, reading.text }, { firstView, own }, { 2 * firstSay, 2 * lexicon_say(reading) })
            == 1;
    const bool taken = won && take_reading(s, reading, ox, oy, &img);
    if (won) {
        std::lock_guard<std::mutex> lock(countsMutex_);
        ++counts_.secondViewsWon;
        counts_.secondViewsTaken += taken;
    }
    return taken;
}

void PosprocessWithROVIV::reread_span(const Span& s)
{
    LineImage img;
    RnnReading reading;
    int ox = 0, oy = 0;
    LineActivations firstView;
    const bool camera = param_ && param_->context && param_->context->camera_picture;
    const bool read = read_span(s, 0, img, reading, ox, oy, false, s.twinWord == -1 && !camera ? &firstView : nullptr) == 0;
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        if (s.isLine)
            ++counts_.linesRead;
        else
            counts_.wordsRead += s.classicWords;
    }
    if (s.twinWord != -1) {
        if (read) {
            RuleInput twin = span_rules(s, reading, &img);
            run_rules(RuleStage::TwinWord, twin);
        }
        return;
    }
    if (read && s.receiptRoad && take_sure_reading(s, reading, ox, oy, &img))
        return;
    const std::u16string firstText = reading.text;
    const double firstSay = lexicon_say(reading);
    bool taken = read && take_reading(s, reading, ox, oy, &img);
    // A refused reading the network was unsure of: the line's picture with the page's paper
    // around it, as the line road cuts one, may read it better where both views' outputs say so.
    const bool second = read && !taken && take_second_view(s, firstText, firstSay, firstView);
    taken = taken || second;
    RnnReading refused;
    const int refusedX = ox, refusedY = oy, refusedPeriod0 = img.period_x0, refusedPeriod1 = img.period_x1;
    // A refused reading's words may still be taken alone below (the picture is read again with
    // paper).
    if (read && !taken)
        refused = std::move(reading);
    bool readAgain = false;
    // The picture is cut to the line's ink rows; a line of capitals with a descender, or of small
    // letters alone, fills them otherwise than the reader's training lines did, and it misreads
    // the letters' size or shape. A doubtful line whose reading was refused is read once more
    // with paper above and below it.
    if (!taken && !camera && (s.averageWeight > DOUBT_WEIGHT || s.marksOfLetters)) {
        img = LineImage();
        reading = RnnReading();
        readAgain = read_span(s, DOUBT_LINE_PAPER_PERCENT, img, reading, ox, oy) == 0;
        taken = readAgain && take_reading(s, reading, ox, oy, &img, true);
    }
    // Refused whole, a reading may still hold Latin words the page's templates could not read, or
    // words whose letters they broke into pieces; they are taken alone, from the first reading,
    // else from the one with paper.
    int stretchWords = read && !taken ? take_stretches_alone(s, refused, refusedX, refusedY) : 0;
    if (!taken && stretchWords == 0 && readAgain)
        stretchWords = take_stretches_alone(s, reading, ox, oy);
    if (!taken && stretchWords == 0 && readAgain && s.classicWords == 1)
        taken = take_lone_word_read_with_paper_around(s);
    if (!taken && stretchWords == 0) {
        RuleInput rules = span_rules(s, refused, &img);
        rules.refused = &refused, rules.firstRead = read, rules.readAgain = readAgain;
        rules.refusedPeriod0 = refusedPeriod0, rules.refusedPeriod1 = refusedPeriod1;
        rules.originX = ox, rules.originY = oy;
        run_rules(RuleStage::ClassicWords, rules);
        return;
    }
    std::lock_guard<std::mutex> lock(countsMutex_);
    rereadLines_.insert(s.line);
    if (!taken)
        counts_.wordsReplaced += stretchWords;
    else if (s.isLine)
        ++counts_.linesReplaced;
    else
        counts_.wordsReplaced += s.classicWords;
}

bool PosprocessWithROVIV::take_sure_reading(
    const Span& s, const RnnReading& reading, int ox, int oy, const LineImage* image)
{
    if (reading.mean_proba < RECEIPT_ROAD_SURE)
        return false;
    // The line's folder holds its picture and reading as on the usual road: the receipt lines'
    // harvest for training reads them there.
    if (debug_ && image && !s.debugFolder.empty()) {
        bool pointJoined = false;
        debug_->print_reading(s.debugFolder, *image, judged_input(s, reading, image, false, pointJoined), true,
                              { ox, oy, image_.width, image_.height }, true);
    }
    // The reader's word breaks are taken with its letters: a sure reading that differs only in
    // its spaces ("GST ID: 0494" where the classic break saw one word in a narrow face) is
    // written too, where the ink shows no break it passes over, or where it closes a decimal
    // point the classic break set apart; never where it parts a number at its point.
    const bool same = same_words(s.classic, reading.text)
        || (same_text(s.classic, reading.text)
            && (parts_points_between_figures(s.classic, reading.text)
                || (!closes_points_between_figures(s.classic, reading.text)
                    && !reader_breaks_fit_ink(span_blob_columns(s), reader_spaces(reading, ox)))));
    if (!same && !write_reading(s, reading, ox, oy))
        return false;
    std::lock_guard<std::mutex> lock(countsMutex_);
    ++counts_.linesSure;
    if (!same) {
        rereadLines_.insert(s.line);
        ++counts_.linesReplaced;
    }
    return true;
}

void PosprocessWithROVIV::settle_twin_letter(const Span& s, int w, const RnnReading& reading, bool capital)
{
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    if (!words_.live(w))
        return;
    const std::u16string word = word_text(w);
    const size_t at = s.leftContext && words_.live(s.first) ? word_text(s.first).size() + 1 : 0;
    if (at > s.classic.size() || s.classic.compare(at, word.size(), word) != 0)
        return;
    std::optional<std::pair<size_t, char16_t>> twin;
    {
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        const void* lexicon = lexicon_set();
        const auto known = [&](const std::u16string& t) { return lexicon && in_lexicon(error_, lexicon, t); };
        twin = capital ? small_capital_read(s.classic, at, word.size(), reading.text, known)
                       : lookalike_twin_read(s.classic, at, word.size(), reading.text, known);
    }
    if (!twin)
        return;
    // The reader's character at the twin's place, counted without spaces.
    const size_t index = size_t(std::count_if(s.classic.begin(), s.classic.begin() + ptrdiff_t(at + twin->first),
        [](char16_t c) { return c != u' '; }));
    double proba = 0;
    {
        size_t n = 0;
        for (const RnnWord& rw : reading.words)
            for (const RnnChar& c : rw.chars) {
                for (char16_t u : c.text)
                    if (u != u' ' && n++ == index)
                        proba = c.proba;
            }
    }
    // The reader sure of the letter: where it doubts it, it reads the word as often as not by the
    // words it has seen most ("sec" for "see").
    if (proba < SURE_TWIN_LETTER)
        return;
    size_t k = 0;
    int guard = blobs_.slots();
    for (int b = words_[w].leftmost_blob; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word)
        for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && blobs_[b].alternatives[i]; ++i, ++k)
            if (k == twin->first) {
                blobs_[b].alternatives[i] = twin->second;
                if (debug_)
                    debug_->print_replaced_words(s.line, s.first, s.classic, reading.text);
                log_replacement(false, s.classic, reading.text);
                return;
            }
}

bool PosprocessWithROVIV::take_lone_word_read_with_paper_around(const Span& s)
{
    LineImage img;
    RnnReading reading;
    int ox = 0, oy = 0;
    return read_span(s, DOUBT_LINE_PAPER_PERCENT, img, reading, ox, oy, true) == 0 && reading.words.size() == 1
        && take_reading(s, reading, ox, oy, &img, true);
}

void PosprocessWithROVIV::fill_rejects_from(const Span& s, const RnnReading& reading)
{
    std::vector<int> words;
    std::vector<std::u16string> texts;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        int guard = words_.slots() + 1;
        for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            const std::u16string t = without_spaces(word_text(w));
            if (t.empty())
                continue;
            words.push_back(w), texts.push_back(t);
        }
    }
    const void* lexicon = lexicon_set();
    settle_foreign_stroke_marks(words, texts, lexicon);
    const std::vector<std::u16string> fitted = reader_words_for(texts, reading.text);
    if (fitted.size() != words.size())
        return;
    for (size_t k = 0; k < words.size(); ++k) {
        if (texts[k].find(char16_t(DEC_REJECT)) == std::u16string::npos)
            continue;
        std::vector<std::u16string> fills;
        {
            std::lock_guard<std::mutex> lx(lexiconMutex_);
            const auto known = [&](const std::u16string& t) { return !lexicon || lexicon_knows(error_, lexicon, t); };
            if (std::u16string one = reader_fill_for_reject(texts[k], fitted[k], known); !one.empty())
                fills.push_back(one);
            else
                fills = reader_fills_for_rejects(texts[k], fitted[k], known);
        }
        if (fills.empty())
            continue;
        size_t next = 0;
        std::unique_lock<std::shared_mutex> lock(resultsMutex_);
        if (!words_.live(words[k]))
            continue;
        int guard = blobs_.slots() + 1;
        for (int b = words_[words[k]].leftmost_blob; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word) {
            sblob& B = blobs_[b];
            if (B.nb_alternatives >= 1 && B.alternatives[0] == DEC_REJECT && B.alternatives[1] == 0) {
                const std::u16string& fill = fills[next];
                size_t i = 0;
                for (; i < fill.size(); ++i)
                    B.alternatives[i] = uint16_t(fill[i]);
                B.alternatives[i] = 0;
                B.nb_alternatives = 1;
                if (++next == fills.size())
                    break;
            }
        }
    }
}

void PosprocessWithROVIV::settle_foreign_stroke_marks(
    const std::vector<int>& words, std::vector<std::u16string>& texts, const void* lexicon)
{
    const std::vector<int> languages = lexicon_languages(lexicon);
    for (size_t k = 0; k < words.size(); ++k) {
        std::u16string settled;
        {
            std::lock_guard<std::mutex> lx(lexiconMutex_);
            settled = foreign_stroke_mark_settled(texts[k], languages, [&](const std::u16string& t) {
                return lexicon && lexicon_knows(error_, lexicon, t);
            });
        }
        if (settled.empty())
            continue;
        std::unique_lock<std::shared_mutex> lock(resultsMutex_);
        if (!words_.live(words[k]))
            continue;
        // The blob whose first reading holds the changed letter takes the language's letter there;
        // the word's blobs must spell its text.
        size_t at = 0;
        while (at < settled.size() && settled[at] == texts[k][at])
            ++at;
        std::u16string spelled;
        sblob* holder = nullptr;
        size_t inHolder = 0;
        int guard = blobs_.slots() + 1;
        for (int b = words_[words[k]].leftmost_blob; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word) {
            sblob& B = blobs_[b];
            if (B.nb_alternatives < 1)
                continue;
            for (size_t i = 0; i < std::size(B.alternatives) && B.alternatives[i] != 0; ++i) {
                if (spelled.size() == at)
                    holder = &B, inHolder = i;
                spelled += char16_t(B.alternatives[i]);
            }
        }
        if (!holder || spelled != texts[k])
            continue;
        holder->alternatives[inHolder] = uint16_t(settled[at]);
        texts[k] = settled;
    }
}

void PosprocessWithROVIV::settle_classic_leaning_i(const Span& s, const LineImage& img, int ox, int oy)
{
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return;
    // The lexicon's lock is held while the rules run.
    settle_classic_letters(s, img, ox, oy, [&](RnnReading& classic, const std::function<bool(const std::u16string&)>& known) {
        const std::vector<int> languages = lexicon_languages(lexicon);
        const int leaning = respelled(classic, settle_leaning_i_marks(classic, img, known, [&](char16_t letter) {
            return common::count_letters_foreign_to(std::u16string(1, letter), languages) == 0;
        }));
        return leaning + respelled(classic, settle_h_read_as_b_by_ink(classic, img, known))
            + respelled(classic, settle_classic_raised_powers(classic, img));
    });
    // The raised figures the classic shapes took for marks ("überholt&." for "überholt8."), read
    // alone as a kept reading's are.
    {
        const BorrowedReader reader(*this);
        settle_classic_letters(s, img, ox, oy, [&](RnnReading& classic, const std::function<bool(const std::u16string&)>&) {
            return take_figures_in_blobs(
                classic, [&](RnnReading& r) { return respelled(r, read_raised_figures_alone(r, img, *reader)); });
        });
    }
}

void write_settled_letters(const RnnReading& before, const RnnReading& settled,
    const std::vector<std::vector<int>>& blobsOf, BlobList& blobs)
{
    // One character a blob: a word a rule gave more or fewer characters, or a reading with
    // words added or dropped, has no blob for each of its letters and is left as it was.
    if (settled.words.size() != before.words.size() || blobsOf.size() != before.words.size())
        return;
    for (size_t k = 0; k < settled.words.size(); ++k) {
        const std::vector<RnnChar>& was = before.words[k].chars;
        const std::vector<RnnChar>& now = settled.words[k].chars;
        if (now.size() != was.size() || blobsOf[k].size() != was.size())
            continue;
        for (size_t i = 0; i < now.size(); ++i) {
            const int b = blobsOf[k][i];
            sblob* B = blobs.get(b);
            if (!B || now[i].text == was[i].text || now[i].text.size() != was[i].text.size() ||
                now[i].text.size() > std::size(B->alternatives))
                continue;
            // The blob keeps the reading it had when it was looked at, or is left alone.
            bool same = true;
            for (size_t j = 0; j < was[i].text.size() && same; ++j)
                same = B->alternatives[j] == uint16_t(was[i].text[j]);
            if (!same)
                continue;
            for (size_t j = 0; j < now[i].text.size(); ++j)
                B->alternatives[j] = uint16_t(now[i].text[j]);
        }
    }
}

int PosprocessWithROVIV::settle_classic_letters(const Span& s, const LineImage& img, int ox, int oy,
    const std::function<int(RnnReading&, const std::function<bool(const std::u16string&)>&)>& settle,
    const std::unordered_set<int>& leftOut)
{
    const void* lexicon = lexicon_set();
    if (!lexicon)
        return 0;
    // The span's classic words as a reading, one character a blob, in the picture's pixels.
    RnnReading classic;
    std::vector<std::vector<int>> blobsOf;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        int guard = words_.slots() + 1;
        for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
            if (leftOut.count(w))
                continue;
            RnnWord word;
            std::vector<int> ids;
            int inWord = blobs_.slots() + 1;
            for (int b = words_[w].leftmost_blob; blobs_.live(b) && inWord-- > 0; b = blobs_[b].right_in_word) {
                const sblob& B = blobs_[b];
                RnnChar c;
                for (size_t i = 0; i < std::size(B.alternatives) && B.alternatives[i] != 0; ++i)
                    c.text += char16_t(B.alternatives[i]);
                if (B.nb_alternatives < 1 || c.text.empty())
                    continue;
                c.box = RnnBox { B.rect.x0 - ox, B.rect.x1 - 1 - ox, B.rect.y0 - oy, B.rect.y1 - 1 - oy };
                word.chars.push_back(c), ids.push_back(b);
            }
            if (word.chars.empty())
                continue;
            word.box = { word.chars.front().box.left, word.chars.back().box.right, 0, img.height - 1 };
            classic.words.push_back(word), blobsOf.push_back(ids);
        }
    }
    const RnnReading before = classic;
    int changed = 0;
    {
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        changed = settle(classic, [&](const std::u16string& t) { return in_lexicon(error_, lexicon, t); });
    }
    if (changed == 0)
        return 0;
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    write_settled_letters(before, classic, blobsOf, blobs_);
    return changed;
}

void PosprocessWithROVIV::settle_page_twins_by_ink()
{
    if (!lexicon_set())
        return;
    std::vector<int> lines;
    lines_of_text_zones([&](int, int l) { lines.push_back(l); });
    // The words a reading was written into: the reader's boxes are shares of its steps, not the
    // letters' blobs.
    std::unordered_set<int> reread;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        for (const PendingKey& k : made_.words)
            reread.insert(k.index);
    }
    for (int l : lines) {
        Span s;
        bool any = false;
        {
            std::shared_lock<std::shared_mutex> lock(resultsMutex_);
            if (lines_[l].inverted == 1)
                continue;
            s.line = l, s.first = lines_[l].leftmost_word();
            int guard = words_.slots() + 1;
            for (int w = s.first; words_.live(w) && guard-- > 0 && !any; w = words_[w].right_in_line)
                any = !reread.count(w) && word_text(w).find_first_of(u"bL") != std::u16string::npos;
        }
        LineImage img;
        int ox = 0, oy = 0;
        if (!any || !make_image(s, img, ox, oy, 0, false))
            continue;
        settle_classic_letters(s, img, ox, oy, [&](RnnReading& r, const std::function<bool(const std::u16string&)>& known) {
            return respelled(r, settle_b_the_lexicon_leaves_open_by_ink(r, img, known))
                + respelled(r, settle_curled_capital_l(r, img, known));
        }, reread);
    }
}

int PosprocessWithROVIV::take_stretches_alone(const Span& s, const RnnReading& reading, int ox, int oy)
{
    const void* lexicon = lexicon_set();
    const auto inLexicon = [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; };
    // Without a lexicon, every word spelled in the line's letters is one.
    const auto known = [&](const std::u16string& word) { return !lexicon || inLexicon(word); };
    std::vector<WordStretch> stretches;
    // The span's words with their boxes, words of spaces alone aside, for the reader's single words.
    std::vector<ClassicWordBox> boxes;
    for (ClassicWordBox& b : classic_word_boxes(s.first, s.stop, ox, oy))
        if (!split_words(b.text).empty())
            boxes.push_back({ without_spaces(b.text), b.box });
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        stretches = latin_stretches_alone(s.classic, reading, known);
        if (stretches.empty())
            stretches = mended_stretches_alone(s.classic, reading, inLexicon);
        // A word the lexicon settles, clear of the stretches taken (each placed between classic
        // words that still stand).
        if (lexicon && boxes.size() == split_words(s.classic).size())
            for (const WordStretch& w : lexicon_words_alone(boxes, reading, inLexicon)) {
                const bool clear = std::none_of(stretches.begin(), stretches.end(),
                    [&](const WordStretch& t) { return w.classicFrom <= t.classicTo && t.classicFrom <= w.classicTo; });
                if (clear)
                    stretches.push_back(w);
            }
        std::sort(stretches.begin(), stretches.end(),
            [](const WordStretch& a, const WordStretch& b) { return a.classicFrom < b.classicFrom; });
    }
    if (stretches.empty())
        return 0;
    // The span's classic words, as the classic text spells them.
    const std::vector<std::u16string> classic = split_words(s.classic);
    std::vector<int> ids;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        int guard = words_.slots() + 1;
        // A word whose text is spaces alone (a space the classic engine read as a blob) is no
        // word of the span's text.
        for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line)
            if (!split_words(word_text(w)).empty())
                ids.push_back(w);
        if (ids.size() != classic.size())
            return 0;
        for (size_t k = 0; k < ids.size(); ++k)
            if (without_spaces(word_text(ids[k])) != classic[k])
                return 0;
    }
    const std::vector<std::vector<std::pair<int, int>>> blobColumns = span_blob_columns(s);
    int replaced = 0;
    for (const WordStretch& st : stretches) {
        RnnReading part;
        part.has_line = true;
        part.language = reading.language;
        part.words.assign(reading.words.begin() + long(st.readFrom), reading.words.begin() + long(st.readTo));
        spell_from_words(part);
        const std::u16string under = joined(classic, st.classicFrom, st.classicTo);
        const std::u16string following = st.classicTo < classic.size() ? classic[st.classicTo] : s.following;
        // A number and its unit the reader runs together over classic words parted ("907mm" over
        // "90,7 mm") part, and get their classic mark back, as a whole line's reading does.
        RuleInput rules = span_rules(s, part, nullptr);
        rules.classic = &under, rules.following = &following, rules.blobColumns = &blobColumns, rules.originX = ox;
        run_rules(RuleStage::Stretch, rules);
        if (loses_edge_characters(under, part.text) || doubles_a_character(under, part.text)
            || unpairs_brackets(under, part.text))
            continue;
        const int before = st.classicFrom == 0 ? s.before : ids[st.classicFrom - 1];
        const int after = st.classicTo == ids.size() ? s.after : ids[st.classicTo];
        int first;
        {
            std::unique_lock<std::shared_mutex> lock(resultsMutex_);
            first = link_reading_into_line(
                { lines_, words_, blobs_ }, *map_, part, ox, oy, before, after, s.line, s.reverse, &made_);
        }
        if (first < 0)
            continue;
        if (debug_)
            debug_->print_replaced_words(s.line, first, under, part.text);
        log_replacement(false, under, part.text);
        replaced += int(st.classicTo - st.classicFrom);
    }
    return replaced;
}

std::vector<std::vector<std::pair<int, int>>> PosprocessWithROVIV::span_blob_columns(const Span& s)
{
    std::vector<std::vector<std::pair<int, int>>> out;
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    int guard = words_.slots() + 1;
    for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        out.emplace_back();
        int bguard = blobs_.slots() + 1;
        for (int b = words_[w].leftmost_blob; blobs_.live(b) && bguard-- > 0; b = blobs_[b].right_in_word)
            out.back().emplace_back(blobs_[b].rect.x0, blobs_[b].rect.x1);
    }
    return out;
}


namespace
{



} // namespace


namespace
{



} // namespace


void settle_reread_marks_by_ink(RnnReading& reading, const LineImage& image, const std::u16string& following)
{
    RuleInput in;
    in.reading = &reading, in.image = &image, in.following = &following;
    run_rules(RuleStage::MarksByInk, in);
}

RuleInput PosprocessWithROVIV::span_rules(const Span& s, RnnReading& reading, const LineImage* image)
{
    RuleInput in;
    in.step = this, in.span = &s, in.reading = &reading, in.image = image;
    in.classic = &s.classic, in.following = &s.following;
    return in;
}

// What the reading is mended of before it is judged: its marks by their ink, its look-alikes, case and
// rings by the lexicon and the classic text.
void PosprocessWithROVIV::settle_reading_before_judgement(const Span& s, RnnReading& reading, const LineImage* image)
{
    RuleInput in = span_rules(s, reading, image);
    run_rules(RuleStage::Unfold, in);
    if (image)
        run_rules(RuleStage::MarksByInk, in);
    run_rules(RuleStage::BeforeJudgement, in);
}

AcceptanceInput PosprocessWithROVIV::judged_input(
    const Span& s, const RnnReading& reading, const LineImage* image, bool readAgain, bool& pointJoined)
{
    AcceptanceInput in;
    in.classic = s.classic;
    in.recurrent = reading.text;
    in.reference = alphabet_reference(s);
    in.page = page_alphabet();
    in.averageWeight = s.averageWeight;
    in.marksOfLetters = s.marksOfLetters;
    in.needsKnown = s.needsKnown;
    in.readAgain = readAgain;
    in.mean_proba = reading.mean_proba;
    in.min_proba = reading.min_proba;
    in.leastReadOtherwise = least_proba_read_otherwise(reading, s.classic);
    // The figures given back after the reading is taken ask no confidence of the reader; those
    // read alone are read only where the least character could refuse the reading (under the
    // floors accept_rereading asks).
    {
        constexpr double FIGURE_LOOK_LEAST = 0.6;
        const RuleSwitches& switches = RuleSwitches::process();
        RnnReading figured = reading;
        int given = switches.on("keep_classic_raised_figures")
            ? respelled(figured, keep_classic_raised_figures(figured, s.classic, image))
            : 0;
        if (image && reading.min_proba < FIGURE_LOOK_LEAST && switches.on("read_raised_figures_alone")) {
            const BorrowedReader reader(*this);
            given += respelled(figured, read_raised_figures_alone(figured, *image, *reader));
        }
        if (given > 0) {
            const ReaderConfidence sure = confidence_beside_given_figures(reading, figured);
            in.min_proba = sure.least, in.mean_proba = sure.mean;
            in.leastReadOtherwise = least_proba_read_otherwise(figured, s.classic);
        }
    }
    in.classicWords = s.classicWords;
    in.cameraPicture = param_ && param_->context && param_->context->camera_picture;
    in.receiptPrint = counts_.receiptPrintLook;
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        const std::u16string classicJoined = classic_pieces_joined(s.classic, reading.text,
            [&](const std::u16string& word) { return lexicon && in_lexicon(error_, lexicon, word); });
        in.classicLex = lexicon_count(error_, lexicon, words_of_alphabet(classicJoined, in.reference, in.page));
        in.recurrentLex = lexicon_count(error_, lexicon, words_of_alphabet(reading.text, in.reference, in.page));
        in.languages = lexicon_languages(lexicon);
        // (A long compound of known parts counts: "Prozeſſausführungſumgebung".)
        in.mendsGarbledWords = mends_garbled_words(s.classic, reading.text, [&](const std::u16string& word) {
            return lexicon_count(error_, lexicon, word).known > 0
                || (lexicon && long_s_compound(word, [&](const std::u16string& w) { return in_lexicon(error_, lexicon, w); }));
        });
    }
    // A point joined to its figure leaves the same characters, which the lexicon counts as other
    // words ("2 .x-style": "x", "style"): it judges neither, the ink does (below).
    pointJoined = joins_point_to_figure(s.classic, reading.text);
    if (pointJoined)
        in.classicLex = in.recurrentLex;
    in.mendsCapitalPieces = mends_capital_pieces(s.classic, reading.text);
    in.readsTwinsTheInkTells = image && reads_twins_the_ink_tells(reading, *image, s.classic);
    in.marksTheInkLacks = image ? marks_the_ink_lacks(reading, *image, s.classic) : 0;
    in.colonsTheInkLacks = image ? colons_the_ink_lacks(reading, *image, s.classic) : 0;
    in.readsSmallTwinsBelowFigures = image && reads_small_twins_below_figures(reading, *image, s.classic);
    in.readsClassicUnknowns = reads_classic_unknowns(s.classic, reading, UNKNOWN_PLACE_LEAST);
    {
        std::lock_guard<std::mutex> lock(lexiconMutex_);
        const void* lexicon = lexicon_set();
        in.readsCompoundApart = reads_known_compound_apart(s.classic, reading.text,
            [&](const std::u16string& word) { return lexicon && in_lexicon(error_, lexicon, word); });
        in.readsLatinTwins = reads_latin_twins(s.classic, reading.text,
            [&](const std::u16string& word) { return lexicon && in_lexicon(error_, lexicon, word); });
        in.dropsStrayMarks = drops_stray_marks(s.classic, reading.text, [&](const std::u16string& word) {
            return has_period_split_twin(error_, lexicon, word) || has_hyphen_split_twin(error_, lexicon, word);
        });
        in.readsUnknownLettersOtherwise = reads_unknown_letters_otherwise(s.classic, reading.text,
            [&](const std::u16string& word) { return lexicon_count(error_, lexicon, word).known > 0; });
    }
    return in;
}

PosprocessWithROVIV::LineOpening PosprocessWithROVIV::line_opening(const Span& s)
{
    // The reading's first word opens a sentence: the line or the word before it ends one, or the
    // line opens its block.
    bool firstOpensSentence = false;
    // A reading from the line's start after a line broken in a word opens with the word's tail.
    bool tailFirst = false;
    {
        if (s.before == -1) {
            std::shared_lock<std::shared_mutex> results(resultsMutex_);
            if (lines_.live(s.line) && lines_.live(lines_[s.line].prev_in_parent)) {
                const int end = lines_[lines_[s.line].prev_in_parent].rightmost_word();
                const std::u16string t = words_.live(end) ? word_text(end) : std::u16string();
                tailFirst = ends_broken_at_line_end(t);
                firstOpensSentence = ends_sentence(t);
            } else
                firstOpensSentence = lines_.live(s.line);
        } else {
            std::shared_lock<std::shared_mutex> results(resultsMutex_);
            firstOpensSentence = words_.live(s.before) && ends_sentence(word_text(s.before));
        }
    }
    return { firstOpensSentence, tailFirst };
}

void PosprocessWithROVIV::note_word_ending_s(const Span& s, const RnnReading& reading, const WordEndingS& ending)
{
    std::lock_guard<std::mutex> lock(countsMutex_);
    pageEndingS_.stems += ending.stems, pageEndingS_.round += ending.round;
    for (const auto& [n, at] : ending.undecided)
        finalStems_.push_back({ s.line, reading.words[n].text(), at });
}

int PosprocessWithROVIV::line_pitch(int l)
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    return lines_.live(l) ? lines_[l].pitch : 0;
}

bool PosprocessWithROVIV::take_reading(
    const Span& s, RnnReading& reading, int ox, int oy, const LineImage* image, bool readAgain)
{
    settle_reading_before_judgement(s, reading, image);
    bool pointJoined = false;
    AcceptanceInput in = judged_input(s, reading, image, readAgain, pointJoined);
    // A quote set apart from its word, a number from the word after it, or a dash, where the ink
    // shows the gap: the lexicon, which knows the word either way, cannot know more of it, so a span
    // read for its unknown words asks it not.
    const bool quotesApart
        = ((sets_quotes_apart(in.classic, in.recurrent) || sets_number_apart(in.classic, in.recurrent))
              && reader_spacing_fits_ink(span_blob_columns(s), reader_spaces(reading, ox)))
        || (sets_dash_apart(in.classic, in.recurrent)
            && parted_gaps_fit_ink(span_blob_columns(s), reader_spaces(reading, ox)));
    if (quotesApart)
        in.needsKnown = false;
    const bool respaced = respaces_into_known_words_by_ink(in, span_blob_columns(s), reader_spaces(reading, ox))
        || quotesApart
        || (pointJoined && joined_gaps_fit_ink(span_blob_columns(s), reader_spaces(reading, ox)));
    const bool accepted = (!same_text(in.classic, in.recurrent) || respaced) && accept_rereading(in);
    if (debug_ && image && !s.debugFolder.empty())
        debug_->print_reading(s.debugFolder, *image, in, accepted, { ox, oy, image_.width, image_.height });
    if (!accepted)
        return false;
    const std::vector<ClassicWordBox> classicBoxes = classic_word_boxes(s.first, s.stop, ox, oy);
    RuleInput rules = span_rules(s, reading, image);
    rules.judged = &in, rules.classicBoxes = &classicBoxes, rules.originX = ox;
    run_rules(RuleStage::AfterJudgement, rules);
    // A reading that differs from the classic text only by the raised figures it is given back
    // still brings the reader's spaces ("Gruppenname sein3." for "G ruppenname sei n3."): it is
    // judged below on its text before them.
    const std::u16string beforeFigures = reading.text;
    run_rules(RuleStage::FiguresAndCapitals, rules);
    const int figuresGiven = rules.figuresGiven;
    run_rules(RuleStage::NumbersAndSigns, rules);
    const RnnReading read = reading;
    rules.taken = &read;
    run_rules(RuleStage::LanguageLetters, rules);
    const LineOpening opening = line_opening(s);
    rules.opensSentence = opening.opensSentence, rules.tailFirst = opening.tailFirst;
    run_rules(RuleStage::LettersAndMarks, rules);
    run_rules(RuleStage::Lexicon, rules);
    run_rules(RuleStage::LongSByInk, rules);
    if (image)
        note_word_ending_s(s, reading, rules.endingS);
    run_rules(RuleStage::LongS, rules);
    rules.pitch = line_pitch(s.line);
    run_rules(RuleStage::LastMarks, rules);
    // The text the line would take, the classic marks and letters put back, is judged as the
    // reading was: the reader's other readings of marks ("traitement," for "traitement.") hid
    // that it had only lost an edge's letter ("as de nouveau" for "Pas de nouveau") or doubled
    // a character. Mended back to the classic text, it has nothing to give.
    if (loses_edge_characters(s.classic, reading.text) || doubles_a_character(s.classic, reading.text)
        || unpairs_brackets(s.classic, reading.text)
        || (same_text(s.classic, reading.text) && (figuresGiven == 0 || same_text(s.classic, beforeFigures))
            && !respaced)
        || (!s.isLine && changes_only_context_marks(s.classic, reading.text, s.leftContext, s.rightContext)))
        return false;
    // After the judgement: the classic pairs its quotations so too, and a reading that differs from
    // it only by its quotes still brings the reader's spaces.
    run_rules(RuleStage::Taken, rules);
    return write_reading(s, reading, ox, oy);
}

bool PosprocessWithROVIV::write_reading(const Span& s, const RnnReading& reading, int ox, int oy)
{
    int first;
    {
        std::unique_lock<std::shared_mutex> lock(resultsMutex_);
        first = link_reading_into_line({lines_, words_, blobs_}, *map_, reading, ox, oy, s.before, s.after, s.line,
                                       s.reverse, &made_);
    }
    if (first < 0)
        return false;
    if (debug_) {
        if (s.isLine)
            debug_->print_replaced_lines(s.line, s.classic, reading.text);
        else
            debug_->print_replaced_words(s.line, s.first, s.classic, reading.text);
    }
    log_replacement(s.isLine, s.classic, reading.text);
    return true;
}

// Whatever its weights, a line is in doubt where its classic text shows letters lost or broken,
// which the weights, as sure of pieces as of letters, never tell.
bool PosprocessWithROVIV::read_again_whatever_weights(
    int l, const std::u16string& text, int pageLineHeight, const void* lexicon, bool& marksOfLetters)
{
    int height = 0;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        height = tallest_word_height(l);
    }
    marksOfLetters = marks_of_letter_height(text, height, pageLineHeight);
    bool again = marksOfLetters;
    // Three words or more whose letters marks break ("mol:en", "l:r/:,ouder"): the classic
    // templates read a face they never saw as letters and pieces, each piece as sure as a
    // letter, and the known words between them keep the line from being mostly unknown.
    if (garbled_words(text) >= GARBLED_LINE_WORDS)
        again = true;
    // Letters the classic engine set in no line, or ink joined to a neighbour line, inside
    // the line's words: those letters are missing from its reading ("[s riva" for "(skriva",
    // the k joined to a g above), however sure its weights are of the rest.
    if (holds_lost_ink(l))
        again = true;
    // A mark the decision could not read among a word's letters or digits ("\x1Fou", "41.9\x1F"):
    // the word is missing a letter however sure the weights are of the rest of the line.
    if (holds_unread_letter(text))
        again = true;
    // A currency sign cut into a mark and a letter ("V :E77"), as sure as the line's letters.
    if (holds_currency_pieces(text))
        again = true;
    // Words mostly unknown to the lexicon: a line read wrong throughout.
    if (lexicon) {
        LexiconCount lex;
        {
            std::lock_guard<std::mutex> lock(lexiconMutex_);
            lex = lexicon_count(error_, lexicon, text);
        }
        if (mostly_unknown(lex))
            again = true;
    }
    return again;
}

bool PosprocessWithROVIV::opens_with_drop_capital(int l)
{
    int first = -1;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        first = lines_[l].leftmost_word();
    }
    return holds_drop_capital(first);
}

PosprocessWithROVIV::Span PosprocessWithROVIV::span_of_line(
    const TextElemConfidenceInfos& r, bool marksOfLetters, int classicWords, bool lowQuoteOpen)
{
    Span s;
    s.line = r.order;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        s.first = lines_[s.line].leftmost_word();
        s.reverse = lines_[s.line].inverted == 1;
    }
    s.classic = with_periods_for_ellipses(with_plain_powers(r.vekString));
    s.following = first_word_after_line(s.line);
    s.averageWeight = r.averageWeight;
    s.marksOfLetters = marksOfLetters;
    s.classicWords = classicWords;
    s.isLine = true;
    s.lowQuoteOpen = lowQuoteOpen;
    if (debug_) {
        boost::filesystem::path folder;
        debug_->set_rnn_debug_dir_for_line(s.line, folder);
        s.debugFolder = folder.string();
    }
    return s;
}

// The progress is reported as each line is handed to the readers, as when every line was handed
// on as soon as it was chosen.
void PosprocessWithROVIV::post_chosen_lines(
    const std::vector<Span>& spans, const std::vector<size_t>& chosenAt, size_t n, common::ProgressMonitor& monitor)
{
    for (size_t i = 0, next = 0; i < n; ++i) {
        monitor.report_percent(double(next) * 100.0 / double(n));
        if (next < spans.size() && chosenAt[next] == i) {
            const Span& s = spans[next++];
            post([this, s] { reread_span(s); });
        }
    }
}

void PosprocessWithROVIV::reprocess_full_lines(std::vector<int>& leftLines, common::ProgressMonitor& monitor)
{
    std::vector<std::shared_ptr<TextElemConfidenceInfos>> records;
    std::vector<int> wordCounts;
    // Lines whose classic words are mostly unknown to the lexicon are read again whatever their
    // weights and the depth: the classic weights can be confident about a line read wrong
    // throughout (letters of another alphabet, a face the dictionary never saw), and the
    // acceptance test still keeps the classic reading unless the recurrent one is more probable.
    // So are lines read as marks whose ink is as tall as letters, and they are in doubt.
    std::unordered_set<int> unknownLines, marksLines;
    const void* lexicon = lexicon_set();
    const int pageLineHeight = pageWordHeight_;
    // The lines a quotation opened with „ runs into, from the classic text of the zone's lines in
    // their order: the reading of one line cannot see where its quotation opened.
    const bool lowQuotes = low_quotation_marks();
    std::unordered_set<int> quotedLines;
    int quoteZone = -1;
    bool quoteOpen = false;
    lines_of_text_zones([&](int z, int l) {
        double r1 = 0, r2 = 0, average = 0;
        std::u16string text;
        int n = 0;
        bool candidate = score_line(l, r1, r2, average, text, n);
        if (lowQuotes) {
            if (z != quoteZone)
                quoteZone = z, quoteOpen = false;
            if (quoteOpen)
                quotedLines.insert(l);
            quoteOpen = low_quotation_left_open(text, quoteOpen);
        }
        bool marksOfLetters = false;
        if (read_again_whatever_weights(l, text, pageLineHeight, lexicon, marksOfLetters)) {
            unknownLines.insert(l);
            candidate = true;
        }
        if (marksOfLetters)
            marksLines.insert(l);
        records.push_back(std::make_shared<TextElemConfidenceInfos>(l, z, l, candidate, r1, r2, average, text));
        wordCounts.push_back(n);
    });
    counts_.lines = int(records.size());
    if (debug_)
        debug_->print_debug_information_about_lines(records);
    std::unordered_map<int, int> wordsOf;
    for (size_t i = 0; i < records.size(); ++i)
        wordsOf[records[i]->order] = wordCounts[i];
    common::quick_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return a->greater_than(*b);
    });
    const size_t N = records.size();
    const bool camera = param_ && param_->context && param_->context->camera_picture;
    std::vector<double> doubts; // of the lines in doubt
    for (const auto& r : records)
        if (r->reprocessWholeElement)
            doubts.push_back(r->totalScoreDivScoreThreshold);
    const bool throughout = depthRatio_ > 0 && misread_throughout(N, doubts);
    const auto spanOf = [&](const TextElemConfidenceInfos& R) {
        return span_of_line(
            R, marksLines.count(R.order) > 0, std::max(1, wordsOf[R.order]), quotedLines.count(R.order) > 0);
    };
    size_t c = 0;
    // The lines chosen are read once the page's widening is known.
    std::vector<Span> spans;
    std::vector<size_t> chosenAt; // the record of each span
    for (size_t i = 0; i < N; ++i) {
        const TextElemConfidenceInfos& R = *records[i];
        const bool pastDepth = double(c) / double(N) >= depthRatio_;
        // Lines mostly unknown to the lexicon are read again whatever the depth. A camera's
        // picture: the classic templates misread its small soft letters throughout, and are as
        // sure of a short line read wrong ("it i:.", a heading) as of one read right, so every
        // line is read again; the acceptance test keeps the classic reading where it stands.
        const bool beyondDepth = depthRatio_ > 0 && unknownLines.count(R.order) > 0;
        const bool everyLine = reprocessAll_ || (camera && depthRatio_ > 0);
        const bool chosen = everyLine || (R.reprocessWholeElement && (!pastDepth || beyondDepth || throughout));
        // A line whose first word holds a drop capital is never read whole: its picture would hold
        // the capital, lines tall, which no picture takes. Its words after the capital are read in
        // groups, as a sure line's are ("ohne fu*ihrende" beside a "D" three lines tall).
        if (chosen && !opens_with_drop_capital(R.order)) {
            spans.push_back(spanOf(R));
            chosenAt.push_back(i);
            ++c;
        } else {
            leftLines.push_back(R.order);
        }
    }
    // The look is told over every line, not the lines the classic engine doubts: those
    // change with each small change of zoning, and the look with them.
    std::vector<Span> pageLines;
    if (reader_.models() >= 2 && reader_.chooses_by_print_look())
        for (const auto& R : records)
            if (!opens_with_drop_capital(R->order))
                pageLines.push_back(spanOf(*R));
    choose_page_model(spans, pageLines);
    if (counts_.receiptPrintLook)
        read_every_line_whole(records, spans, chosenAt, leftLines, spanOf);
    widening_ = page_widening(spans);
    post_chosen_lines(spans, chosenAt, N, monitor);
}

void PosprocessWithROVIV::read_every_line_whole(const std::vector<std::shared_ptr<TextElemConfidenceInfos>>& records,
    std::vector<Span>& spans, std::vector<size_t>& chosenAt, std::vector<int>& leftLines,
    const std::function<Span(const TextElemConfidenceInfos&)>& spanOf)
{
    std::vector<Span> every;
    std::vector<size_t> everyAt;
    std::vector<int> left;
    for (size_t i = 0, next = 0; i < records.size(); ++i) {
        if (next < spans.size() && chosenAt[next] == i) {
            every.push_back(std::move(spans[next++]));
        } else if (!opens_with_drop_capital(records[i]->order)) {
            every.push_back(spanOf(*records[i]));
        } else {
            left.push_back(records[i]->order);
            continue;
        }
        every.back().receiptRoad = true;
        everyAt.push_back(i);
    }
    spans = std::move(every);
    chosenAt = std::move(everyAt);
    leftLines = std::move(left);
}

namespace
{

// Lines read both ways to choose the page's widening, and how much a condensed face's line is
// widened: a narrow face's letters (Liberation Sans Narrow, Nimbus Sans Narrow, a face set
// tight) reach the reader narrower than any it learnt, and it loses the r of "ri" and "rr".
constexpr size_t WIDENING_SAMPLE_LINES = 6;

constexpr double CONDENSED_WIDENING = 1.3;

// The page is widened when the reader is surer of its widened readings of nearly every sample
// line (a blackletter face, narrow too, gains on some lines and loses on others), and on the mean
// by this much at least.
constexpr double WIDENING_SURER = 0.01;

// Only a page whose doubtful lines' classic words give a letter less than this share of their
// height on the median line is sampled (a common face's letters take about 0.44 to 0.5 of it, a
// narrow face's 0.33 to 0.38, a blackletter's 0.43): the sample costs twelve line readings, which
// a common face's page would pay for nothing.
constexpr double NARROW_LETTERS = 0.42;

} // namespace

double PosprocessWithROVIV::letter_width_share(const Span& s)
{
    std::shared_lock<std::shared_mutex> lock(resultsMutex_);
    int width = 0, height = 0;
    size_t letters = 0;
    int guard = words_.slots() + 1;
    for (int w = s.first; w != s.stop && words_.live(w) && guard-- > 0; w = words_[w].right_in_line) {
        // Words of marks alone (a table of contents' leader dots, dashes) are no letters: their
        // many narrow marks would make any face's page look condensed.
        const std::u16string text = word_text(w);
        if (std::none_of(text.begin(), text.end(), [](char16_t c) { return is_letter(c) || is_ascii_digit(c); }))
            continue;
        const vek_rect& r = words_[w].rect;
        width += r.x1 - r.x0;
        height = std::max(height, int(r.y1 - r.y0));
        letters += size_t(std::count_if(text.begin(), text.end(), [](char16_t c) { return c != u' '; }));
    }
    return letters > 0 && height > 0 ? double(width) / double(letters) / height : 0;
}

bool sample_reads_condensed(const std::vector<double>& asIs, const std::vector<int>& columns,
    const std::function<std::optional<double>(size_t)>& widened)
{
    // Once too many lines read no surer widened the rest of the sample would not change the
    // answer: the lines with least room to be read surer for the columns a reading costs go
    // first (a short line read sure as it is).
    const size_t n = asIs.size();
    std::vector<double> room(n);
    for (size_t i = 0; i < n; ++i)
        room[i] = double(i < columns.size() ? columns[i] : 0) * (1.0 - asIs[i]);
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return room[a] < room[b]; });
    const size_t mostNotSurer = n - (n * 4 + 4) / 5;
    std::vector<double> gains(n, 0.0);
    size_t notSurer = 0;
    for (const size_t i : order) {
        const std::optional<double> mean = widened(i);
        if (!mean)
            return false;
        gains[i] = *mean - asIs[i];
        notSurer += !(*mean > asIs[i]);
        if (notSurer > mostNotSurer)
            return false;
    }
    double gain = 0;
    for (const double g : gains) // in the lines' order
        gain += g;
    return n > 0 && (n - notSurer) * 5 >= n * 4 && gain >= WIDENING_SURER * double(n);
}

double PosprocessWithROVIV::page_widening(const std::vector<Span>& spans)
{
    std::vector<double> shares;
    for (const Span& s : spans)
        if (const double share = letter_width_share(s); share > 0)
            shares.push_back(share);
    if (shares.empty())
        return 1.0;
    // A page with fewer doubtful lines than the sample reads well as it is, and they are too few
    // to judge by.
    if (median_of(shares) >= NARROW_LETTERS || spans.size() < WIDENING_SAMPLE_LINES)
        return 1.0;
    // Every sample line must be read both ways, and nearly all read surer widened. Each line is
    // read as it is first: the page's lines are read so later unless it is widened, and these
    // readings are kept for then.
    std::array<LineImage, WIDENING_SAMPLE_LINES> pictures;
    std::vector<double> asIsMean(WIDENING_SAMPLE_LINES);
    std::vector<int> columns(WIDENING_SAMPLE_LINES);
    for (size_t i = 0; i < WIDENING_SAMPLE_LINES; ++i) {
        RnnReading asIs;
        if (!sample_reading(spans[i], 1.0, pictures[i], asIs) || !asIs.has_line)
            return 1.0;
        asIsMean[i] = asIs.mean_proba;
        columns[i] = pictures[i].width;
    }
    const bool condensed = sample_reads_condensed(asIsMean, columns, [&](size_t i) -> std::optional<double> {
        RnnReading widened;
        if (!sample_reading(spans[i], CONDENSED_WIDENING, pictures[i], widened) || !widened.has_line)
            return std::nullopt;
        return widened.mean_proba;
    });
    return condensed ? CONDENSED_WIDENING : 1.0;
}

namespace
{

// The lines chosen for reading again that both models read to choose the page's: spread over
// them, as many as the widening's sample; with fewer read by both, the general model reads.
constexpr size_t MODEL_SAMPLE_LINES = 6;
constexpr int LEAST_MODEL_SAMPLE_LINES = 3;
// The receipt model reads the page where it is surer of most of the sample's lines, and on the
// mean by this much a line. Its confidence alone does not tell receipt print from book print:
// it is surer of most lines on a sixth of the page sweep's book pages, on some of them (dot
// leaders, OCR faces) by 0.11 a line, and reads them worse. Receipts are mostly chosen by their
// print's look before this; at this gain the drawn receipts read as at 0.08 and no page of the
// sweep is read with the receipt model by its confidence.
constexpr double RECEIPT_MODEL_SURER = 0.12;

} // namespace

bool PosprocessWithROVIV::tell_print_look(const std::vector<Span>& everyLine)
{
    std::vector<double> lookOdds;
    std::vector<PrintLookLine> looked;
    for (const Span& s : everyLine) {
        LineImage picture;
        int ox = 0, oy = 0;
        ReceiptPrintFeatures f{};
        if (make_image(s, picture, ox, oy, 0) &&
            receipt_print_features(picture.bits.data(), picture.width, picture.height, picture.bytes_per_row, f)) {
            lookOdds.push_back(receipt_print_log_odds(f));
            looked.push_back({ox, ox + picture.width, picture.height});
        }
    }
    counts_.printLookLines = int(lookOdds.size());
    counts_.printLookLogOdds = lines_print_look(lookOdds);
    counts_.printLookSpan = page_span_in_line_heights(looked);
    return page_is_receipt_print(lookOdds, counts_.printLookSpan);
}

void PosprocessWithROVIV::choose_page_model(const std::vector<Span>& spans, const std::vector<Span>& everyLine)
{
    if (reader_.models() < 2)
        return;
    reader_.use_model(0);
    // A page whose classic reading doubts too few lines reads well as it is: neither its look
    // nor a sample of its lines read twice takes it from the general model.
    const size_t n = std::min(spans.size(), MODEL_SAMPLE_LINES);
    if (n < size_t(LEAST_MODEL_SAMPLE_LINES))
        return;
    // A page of receipt print's look is read with the receipt model at once, its lines never
    // read by both models.
    if (reader_.chooses_by_print_look() && tell_print_look(everyLine)) {
        counts_.receiptPrintLook = counts_.receiptModel = true;
        reader_.use_model(1);
        return;
    }
    std::vector<LineImage> pictures(n);
    std::vector<bool> made(n, false);
    for (size_t k = 0; k < n; ++k) {
        int ox = 0, oy = 0;
        made[k] = make_image(spans[k * spans.size() / n], pictures[k], ox, oy, 0);
    }
    int read = 0, surer = 0;
    double gain = 0;
    for (size_t k = 0; k < n; ++k) {
        // Once the receipt model could no longer be surer of most lines read, whatever the rest
        // read, the rest are not read (a book page's sample mostly ends half way).
        if (2 * surer - read + int(n - k) <= 0)
            break;
        if (!made[k])
            continue;
        const LineImage& img = pictures[k];
        RnnReading general, receipt;
        int statusGeneral = -1, statusReceipt = -1;
        {
            // Each reading is kept with its output: the chosen model's is the line's first reading.
            const BorrowedReader reader(*this);
            const auto keep = [&](int model, int status, const RnnReading& reading) {
                if (status != 0 || debug_)
                    return;
                LineActivations view;
                if (!reader->activations(view))
                    view = LineActivations();
                modelSampleReadings_.keep(img, reading, model, &view);
            };
            statusGeneral = reader->read_with(0, img, general);
            keep(0, statusGeneral, general);
            statusReceipt = reader->read_with(1, img, receipt);
            keep(1, statusReceipt, receipt);
        }
        if (statusGeneral != 0 || statusReceipt != 0 || !general.has_line || !receipt.has_line)
            continue;
        ++read;
        surer += receipt.mean_proba > general.mean_proba;
        gain += receipt.mean_proba - general.mean_proba;
    }
    counts_.modelSample = read;
    counts_.modelSampleSurer = surer;
    counts_.modelSampleGain = read > 0 ? gain / read : 0;
    counts_.receiptModel = read >= LEAST_MODEL_SAMPLE_LINES && 2 * surer > read &&
                           counts_.modelSampleGain > RECEIPT_MODEL_SURER;
    if (counts_.receiptModel)
        reader_.use_model(1);
}

bool PosprocessWithROVIV::sample_reading(const Span& s, double widening, LineImage& img, RnnReading& reading)
{
    int ox = 0, oy = 0;
    if (img.bits.empty() && !make_image(s, img, ox, oy, 0))
        return false;
    int status = -1;
    img.widening = widening;
    if (!debug_ && modelSampleReadings_.take(img, reading, reader_.model_in_use())) {
        status = 0;
    } else {
        const BorrowedReader reader(*this);
        status = reader->read(img, reading);
    }
    // The line is read again later at the page's widening: this may be that reading.
    if (!debug_ && status == 0)
        sampleReadings_.keep(img, reading);
    return status == 0;
}

namespace
{

using WordRecord = std::shared_ptr<TextElemConfidenceInfos>;

// Selection: the most doubtful words up to `depthRatio` of `wordCount`, at least one, those a
// rule found doubtful first (a word the classic weights are sure of, "55H", ties with every
// trusted word by its ratios); the kept ones back in page order. Words past the depth are no
// longer to be read again.
void keep_most_doubtful(std::vector<WordRecord>& records, int wordCount, double depthRatio)
{
    common::quick_sort(records.begin(), records.end(), [](const WordRecord& a, const WordRecord& b) {
        if (a->reprocessWholeElement != b->reprocessWholeElement)
            return a->reprocessWholeElement;
        return a->greater_than(*b);
    });
    std::vector<WordRecord> anyDepth;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const WordRecord& r) {
                                     if (!r->reprocessWholeElement || !r->anyDepth)
                                         return false;
                                     anyDepth.push_back(r);
                                     return true;
                                 }),
                  records.end());
    size_t keep = size_t(double(wordCount) * depthRatio);
    if (keep == 0)
        keep = 1;
    for (size_t i = keep; i < records.size(); ++i)
        records[i]->reprocessWholeElement = false;
    if (records.size() > keep)
        records.resize(keep);
    records.insert(records.end(), anyDepth.begin(), anyDepth.end());
    common::quick_sort(records.begin(), records.end(), [](const WordRecord& a, const WordRecord& b) {
        return std::pair(a->parentId, a->order) < std::pair(b->parentId, b->order);
    });
}

// The words to read again, grouped along each line's chain: doubtful words at most two
// trusted words apart are read as one group, the words between them included. A trusted word
// right after a doubtful one that `piece` (by word id) calls a piece of the word joins the group.
std::vector<TextElemConfidenceInfos> group_doubtful_words(
    const std::vector<WordRecord>& records, const std::function<bool(int)>& piece)
{
    std::vector<TextElemConfidenceInfos> groups;
    for (const WordRecord& R : records) {
        if (!R->reprocessWholeElement)
            continue;
        TextElemConfidenceInfos gap;
        int j = 3;
        for (WordRecord r = R; r; r = r->nextElement) {
            if (r->reprocessWholeElement) {
                if (j > 2) {
                    groups.push_back(*r);
                    groups.back().nextElement.reset();
                } else {
                    groups.back().merge(gap);
                    groups.back().merge(*r);
                    groups.back().nextElement.reset();
                }
                gap = TextElemConfidenceInfos();
                j = 0;
            } else if (j == 0 && r->ids.size() == 1 && piece(r->ids.front())) {
                groups.back().merge(*r);
                groups.back().nextElement.reset();
            } else {
                gap.merge(*r);
                ++j;
            }
            r->reprocessWholeElement = false;
        }
    }
    return groups;
}

} // namespace

std::shared_ptr<TextElemConfidenceInfos> PosprocessWithROVIV::word_doubt(int w, int l, int k,
                                                                         const stt_lexenv* lexicon)
{
    const stt_segocr* ctx = param_ ? param_->context : nullptr;
    const word& Wd = words_[w];
    const std::u16string text = with_periods_for_ellipses(word_text(w));
    uint8_t weight = 255;
    if (lexicon) {
        std::vector<uint16_t> units(text.begin(), text.end());
        units.push_back(0);
        uint8_t language = 0;
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        if (vek_dtw_string_lex(error_, lexicon, units.data(), &language, &weight) != 0)
            weight = 255;
    }
    bool twin = false;
    if (lexicon) {
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        twin = has_accented_twin(error_, lexicon, text) || has_split_letter_twin(error_, lexicon, text)
            || has_touching_pair_twin(error_, lexicon, text)
            || has_period_split_twin(error_, lexicon, text) || has_hyphen_split_twin(error_, lexicon, text)
            || has_swapped_accent_twin(error_, lexicon, text)
            || has_lookalike_letter_twin(error_, lexicon, text) || has_number_stroke_twin(error_, lexicon, text)
            || (is_lone_stroke(text) && vek_lex_master_language(lexicon) == LEX_ENGLISH);
    }
    // The word after it, on its line or first on the next one.
    std::u16string next;
    if (words_.live(Wd.right_in_line))
        next = word_text(Wd.right_in_line);
    else
        next = first_word_after_line(l);
    twin = twin || period_before_small_letter(text, next) || has_guillemet_lookalike(text) || is_bracket_run(text)
        || is_stem_run(text)
        || opens_with_stray_mark(text)
        || closes_with_stray_mark(text)
        || hyphen_before_long_word(text, words_.live(Wd.right_in_line) ? next : std::u16string())
        || opens_with_point_after_figure(
            words_.live(Wd.left_in_line) ? word_text(Wd.left_in_line) : std::u16string(), text)
        || is_option_name(text)
        || has_plural_s_twin(text) || has_tilde_for_hyphen(text)
        || text.find(char16_t(DEC_REJECT)) != std::u16string::npos;
    bool capital = false;
    if (lexicon && !twin) {
        const std::u16string previous = words_.live(Wd.left_in_line) ? word_text(Wd.left_in_line) : std::u16string();
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        twin = has_comma_split_twin(error_, lexicon, text, next) || has_exclamation_split_twin(error_, lexicon, text, next)
            || has_stroke_split_twin(error_, lexicon, previous, text, next)
            || is_digit_for_letter_word(error_, lexicon, previous, text, next);
        // A line's first word follows the last word of the line before it in its zone.
        std::u16string before = previous;
        if (k == 0 && lines_.live(lines_[l].prev_in_parent)) {
            const int end = lines_[lines_[l].prev_in_parent].rightmost_word();
            before = words_.live(end) ? word_text(end) : std::u16string();
        }
        capital = capital_inside_sentence(error_, lexicon, before, text);
        twin = twin || capital;
        // A word broken at a line's end is judged with its tail, and the tail with its head.
        if (!words_.live(Wd.right_in_line))
            twin = twin || breaks_unknown_word(error_, lexicon, text, next);
        if (k == 0)
            twin = twin || breaks_unknown_word(error_, lexicon, before, text);
    }
    if (!twin) {
        const std::u16string previous = words_.live(Wd.left_in_line) ? word_text(Wd.left_in_line) : std::u16string();
        // An abbreviation the lexicon knows is known by its small letters ("IO" as io).
        twin = is_stroke_after_capitals(previous, text) || is_split_capitals_word(previous, text, next)
            || (weight != 255 && is_round_capital_abbreviation(previous, text, next));
    }
    // So is a b the lexicon would have an h, which the classic shapes are as sure of ("sbort"):
    // read whatever the depth too, few words holding one.
    bool openLeg = false;
    if (lexicon) {
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        openLeg = has_h_read_as_b_twin(error_, lexicon, text);
    }
    const bool lookalike = holds_square_bracket_by_letters(text) || openLeg;
    twin = twin || lookalike;
    // A known word is trusted unless the classic weights doubt it where it has a known look-alike
    // twin or ends in an apostrophe.
    bool knownTwin = false, apostrophe = false;
    if (is_consistent_word(text) && weight != 255 && !twin) {
        std::lock_guard<std::mutex> lx(lexiconMutex_);
        knownTwin = lexicon && has_known_lookalike_twin(error_, lexicon, text);
        apostrophe = closes_with_apostrophe(text);
        if (!knownTwin && !apostrophe)
            return std::make_shared<TextElemConfidenceInfos>(w, l, k, false, 0, 0, 0, text);
    }
    int sum = 0, worst = 0;
    vek_dtw_stringweight(error_, ctx ? ctx->shapes : nullptr, ctx ? ctx->classifier : nullptr, lexicon,
                         ctx ? ctx->allowed : nullptr, &Wd, blobs_, &sum, &worst);
    if (vek_dtw_string_inter(error_, &Wd, blobs_) != 0)
        sum = worst = 0;
    const double L = double(text.size());
    const double r1 = double(sum) / std::floor(5.6 * L);
    const double r2 = double(worst) / (0.7 * 24);
    // Of a twin's reading only the twin's letter is taken, whatever the depth, as few such words
    // are (lookalike_twin_read); an apostrophe's word is read as any doubtful word.
    if (knownTwin || apostrophe) {
        auto record = std::make_shared<TextElemConfidenceInfos>(w, l, k, r1 > 1 || r2 > 1, r1, r2, L > 0 ? sum / L : 0, text);
        record->twinOnly = record->anyDepth = record->reprocessWholeElement && !apostrophe;
        record->alone = apostrophe;
        return record;
    }
    // An unknown word mixing letters and digits ("opci6n", "DATEl1") is doubtful however
    // confident its characters: the classic weights do not tell a 6 from a ó of a face they never
    // saw. Marks between letters ("n,'lmn", "t:inicas") are how the classic engine breaks letters
    // it does not know; its weights are confident about the pieces.
    if (r1 > 1 || r2 > 1 || Wd.rect.y1 - Wd.rect.y0 <= 4 || mixes_letters_and_digits(text)
        || marks_between_letters(text) || quotes_between_letters(text)
        || (lexicon && weight == 255 && (has_latin_diacritic(text) || capital_between_small(text))) || twin) {
        auto doubtful = std::make_shared<TextElemConfidenceInfos>(w, l, k, true, r1, r2, L > 0 ? sum / L : 0, text);
        doubtful->anyDepth = lookalike;
        doubtful->capitalInside = capital;
        return doubtful;
    }
    auto record = std::make_shared<TextElemConfidenceInfos>(w, l, k, false, 0, 0, 0, text);
    // The first word after a line that ends in a hyphen is a word's tail ("tions"), which no
    // lexicon holds: the lexicon would take any word the reader makes of it ("fions").
    bool tail = false;
    if (k == 0 && lines_.live(lines_[l].prev_in_parent)) {
        const int end = lines_[lines_[l].prev_in_parent].rightmost_word();
        const std::u16string t = words_.live(end) ? word_text(end) : std::u16string();
        tail = ends_broken_at_line_end(t);
    }
    if (lexicon && weight == 255 && !tail && is_plain_small_word(text))
        record->reprocessWholeElement = record->unknownOnly = true;
    return record;
}

PosprocessWithROVIV::Span PosprocessWithROVIV::span_of_group(const TextElemConfidenceInfos& g,
                                                             std::unordered_map<int, std::u16string>& wordTexts,
                                                             bool reverse)
{
    Span s;
    s.line = g.parentId;
    s.reverse = reverse;
    const int first = g.ids.front(), last = g.ids.back();
    // The word before is the group's context unless it holds a drop capital ("Den" of a "D"
    // three lines tall): the group is then read from its own first word.
    const int before = previous_word_id(first);
    const int left = holds_drop_capital(before) ? -1 : before, right = next_word_id(last);
    s.first = left == -1 ? first : left;
    s.stop = right == -1 ? -1 : next_word_id(right);
    std::u16string text;
    if (left != -1)
        text = wordTexts[left] + u' ';
    text += g.vekString;
    if (right != -1)
        text += u' ' + wordTexts[right];
    s.classic = with_periods_for_ellipses(with_plain_powers(text));
    if (s.stop == -1)
        s.following = first_word_after_line(s.line);
    else if (const auto it = wordTexts.find(s.stop); it != wordTexts.end())
        s.following = it->second;
    s.before = left == -1 ? before : previous_word_id(left);
    s.after = right == -1 ? -1 : next_word_id(right);
    s.leftContext = left != -1;
    s.rightContext = right != -1;
    s.averageWeight = g.averageWeight;
    s.classicWords = int(g.ids.size());
    s.isLine = false;
    if (debug_) {
        boost::filesystem::path folder;
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        debug_->set_rnn_debug_dir_for_word(first, folder);
        s.debugFolder = folder.string();
    }
    return s;
}

void PosprocessWithROVIV::reprocess_words(const std::vector<int>& leftLines)
{
    if (leftLines.empty())
        return;
    const stt_segocr* ctx = param_ ? param_->context : nullptr;
    const auto* lexicon = ctx ? static_cast<const stt_lexenv*>(ctx->lexicon_set) : nullptr;
    // Each line's words as a chain of records behind a head record of its own.
    std::vector<WordRecord> records;
    std::unordered_map<int, std::u16string> wordTexts;
    wordTexts.max_load_factor(1.0);
    std::unordered_map<int, bool> reverseOf;
    int wordCount = 0;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        for (int l : leftLines) {
            if (!lines_.live(l))
                continue;
            reverseOf[l] = lines_[l].inverted == 1;
            WordRecord previous = std::make_shared<TextElemConfidenceInfos>();
            records.push_back(previous);
            int k = 0;
            int guard = words_.slots() + 1;
            for (int w = lines_[l].leftmost_word(); words_.live(w) && guard-- > 0; w = words_[w].right_in_line, ++k) {
                WordRecord r = word_doubt(w, l, k, lexicon);
                previous->nextElement = r;
                records.push_back(r);
                previous = r;
                wordTexts[w] = r->vekString;
                ++wordCount;
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(countsMutex_);
        counts_.words = wordCount;
    }
    // A word holding a drop capital is in no doubt: no picture takes it, and a group holding it
    // would keep its doubtful neighbours from being read.
    for (const WordRecord& r : records)
        if (r->reprocessWholeElement && !r->ids.empty() && holds_drop_capital(r->ids.front()))
            r->reprocessWholeElement = false;
    keep_most_doubtful(records, wordCount, depthRatio_);
    if (debug_)
        debug_->print_debug_information_about_words(records);
    // A letter alone after a doubtful word, as close to the word after it as to the doubtful one,
    // is a piece of one word with both that the classic cuts set apart ("mocl i fier" for
    // "modifier"): read with the group, so that the picture reaches the word after it and the
    // whole word is read. Nearer the doubtful word, it is that word's end ("specificera, d").
    const auto piece = [&](int w) {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        if (!words_.live(w) || !words_.live(words_[w].left_in_line) || !words_.live(words_[w].right_in_line))
            return false;
        const std::u16string& t = wordTexts[w];
        if (t.size() != 1 || !is_letter(t[0]))
            return false;
        const int before = words_[w].rect.x0 - words_[words_[w].left_in_line].rect.x1;
        const int after = words_[words_[w].right_in_line].rect.x0 - words_[w].rect.x1;
        return after <= before;
    };
    // Words in doubt only as unknown to the lexicon are read alone, outside the groups: a group
    // they widened took the reader's other changes to trusted words with it. So are the known
    // words the weights doubt for a twin or an apostrophe.
    std::vector<WordRecord> unknownOnly;
    for (const WordRecord& r : records)
        if (r->reprocessWholeElement && (r->unknownOnly || r->twinOnly || r->alone))
            unknownOnly.push_back(r), r->reprocessWholeElement = false;
    std::unordered_set<int> grouped, capitals;
    for (const WordRecord& r : records)
        if (r->reprocessWholeElement && r->capitalInside)
            capitals.insert(r->ids.front());
    // So is a letter alone just before a group, as near it as to the word before it, where that
    // word is one character too ("1 i bre" for "libre"): the picture then reaches the word's first
    // stroke as well. A letter after a word of its own is a word (the Greek article η).
    const auto take_piece_before = [&](TextElemConfidenceInfos& g) {
        const int left = previous_word_id(g.ids.front()), before = previous_word_id(left);
        const bool lone = before != -1 && wordTexts[before].size() == 1;
        if (left != -1 && lone && !grouped.count(left) && piece(left)) {
            g.ids.insert(g.ids.begin(), left);
            g.vekString = wordTexts[left] + u' ' + g.vekString;
        }
    };
    for (TextElemConfidenceInfos g : group_doubtful_words(records, piece)) {
        if (g.ids.empty())
            continue;
        take_piece_before(g);
        grouped.insert(g.ids.begin(), g.ids.end());
        Span s = span_of_group(g, wordTexts, reverseOf[g.parentId]);
        if (g.ids.size() == 1 && capitals.count(g.ids.front()))
            s.capitalWord = g.ids.front();
        post([this, s] { reread_span(s); });
    }
    for (const WordRecord& r : unknownOnly) {
        if (grouped.count(r->ids.front()))
            continue;
        TextElemConfidenceInfos g = *r;
        g.nextElement.reset();
        if (!r->twinOnly)
            take_piece_before(g);
        Span s = span_of_group(g, wordTexts, reverseOf[g.parentId]);
        s.needsKnown = r->unknownOnly;
        s.twinWord = r->twinOnly ? r->ids.front() : -1;
        post([this, s] { reread_span(s); });
    }
}

std::vector<int> match_zone_lines(const std::vector<WordBoxes>& classic, const std::vector<WordBoxes>& model)
{
    // More than half the words of `a` have their middle inside a word of `b`.
    const auto mostly_within = [](const WordBoxes& a, const WordBoxes& b) {
        int inside = 0;
        for (const vek_rect& w : a) {
            const int x = (w.x0 + w.x1) / 2, y = (w.y0 + w.y1) / 2;
            inside += std::any_of(b.begin(), b.end(), [&](const vek_rect& o) {
                return o.valid() && x >= o.x0 && x < o.x1 && y >= o.y0 && y < o.y1;
            });
        }
        return 2 * inside > int(a.size());
    };
    // A line that shares its words, one way or both, with two lines of the other reading is cut
    // otherwise: it stands for none.
    std::vector<int> partnerOfModel(model.size(), -1), partnersOfModel(model.size(), 0);
    std::vector<int> partnersOfClassic(classic.size(), 0);
    for (size_t m = 0; m < model.size(); ++m)
        for (size_t c = 0; c < classic.size(); ++c) {
            const bool modelIn = mostly_within(model[m], classic[c]), classicIn = mostly_within(classic[c], model[m]);
            if (modelIn && classicIn)
                partnerOfModel[m] = int(c);
            if (modelIn || classicIn)
                ++partnersOfModel[m], ++partnersOfClassic[c];
        }
    for (size_t m = 0; m < model.size(); ++m)
        if (partnerOfModel[m] < 0 || partnersOfModel[m] != 1 || partnersOfClassic[size_t(partnerOfModel[m])] != 1)
            partnerOfModel[m] = -1;
    return partnerOfModel;
}

bool cut_from_classic_text(const std::u16string& classic, const std::u16string& model)
{
    const std::u16string c = without_spaces(classic), m = without_spaces(model);
    return !m.empty() && m.size() < c.size() && c.find(m) != std::u16string::npos;
}

bool PosprocessWithROVIV::whole_line_span(int l, Span& s)
{
    double r1 = 0, r2 = 0, average = 0;
    int n = 0;
    s = Span{};
    score_line(l, r1, r2, average, s.classic, n);
    if (n == 0)
        return false;
    s.line = l;
    {
        std::shared_lock<std::shared_mutex> lock(resultsMutex_);
        s.first = lines_[l].leftmost_word();
        s.reverse = lines_[l].inverted == 1;
    }
    s.following = first_word_after_line(l);
    s.averageWeight = average;
    s.classicWords = n;
    s.isLine = true;
    return true;
}

void PosprocessWithROVIV::choose_zone_readings()
{
    int zguard = zones_.slots() + 1;
    for (int z = zones_.first; z >= 0 && zguard-- > 0; z = zones_.next(z)) {
        const stt_zone& Z = zones_[z];
        if (Z.type != ZONE_TEXT || Z.first_child == -1)
            continue;
        std::vector<int> classic;
        std::vector<WordBoxes> classicBoxes;
        std::vector<vek_rect> wanted;
        int lguard = lines_.slots() + 1;
        for (int l = Z.first_child; lines_.live(l) && lguard-- > 0; l = lines_[l].next_in_parent) {
            // Reversed lines are read by the line phase, which draws them dark on light; a line
            // the phases re-read keeps the reading they found more probable, as on the default road.
            if (lines_[l].inverted == 1 || rereadLines_.count(l))
                continue;
            classic.push_back(l);
            WordBoxes& boxes = classicBoxes.emplace_back();
            int wguard = words_.slots() + 1;
            for (int w = lines_[l].leftmost_word(); words_.live(w) && wguard-- > 0; w = words_[w].right_in_line)
                boxes.push_back(words_[w].rect);
            wanted.insert(wanted.end(), boxes.begin(), boxes.end());
        }
        // A model line stands for a classic line only by sharing its words' places: with no
        // classic word to share, no line of the zone is worth the model's reading.
        std::vector<ZoneLine> model;
        if (wanted.empty() || zoneReader_->read(z, wanted, model) != 0)
            continue;
        const auto s16 = [](int v) { return int16_t(std::clamp(v, -32768, 32767)); };
        std::vector<WordBoxes> modelBoxes;
        for (const ZoneLine& m : model) {
            WordBoxes& boxes = modelBoxes.emplace_back();
            for (const RnnWord& w : m.reading.words)
                boxes.push_back({s16(w.box.left), s16(w.box.right), s16(w.box.top), s16(w.box.bottom)});
        }
        const std::vector<int> partner = match_zone_lines(classicBoxes, modelBoxes);
        for (size_t m = 0; m < model.size(); ++m) {
            Span s;
            if (partner[m] < 0 || !model[m].reading.has_line || !whole_line_span(classic[size_t(partner[m])], s))
                continue;
            ++counts_.zoneLines;
            // Compared letter for letter once its look-alikes are those of its alphabet, as the
            // acceptance test compares it.
            RuleInput rules;
            rules.reading = &model[m].reading;
            run_rules(RuleStage::ZoneLine, rules);
            if (cut_from_classic_text(s.classic, model[m].reading.text))
                continue;
            if (take_reading(s, model[m].reading, 0, 0, nullptr)) {
                // The line's box is the model's: its segmentor found the line on a straightened
                // zone, where the classic box of a turned line runs over its neighbours' rows.
                {
                    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
                    lines_[s.line].rect = model[m].rect;
                }
                ++counts_.zoneLinesReplaced;
            }
        }
    }
}

int PosprocessWithROVIV::run(common::ProgressMonitor& monitor)
{
    monitor.report_percent(0);
    std::vector<int> leftLines;
    build_blob_properties();
    RuleInput pageRules;
    pageRules.step = this;
    run_rules(RuleStage::PageFirst, pageRules);
    note_joined_ink();
    note_first_words();
    pageWordHeight_ = median_tallest_word_height();
    pageStops_ = page_stops();
    common::SubProgressMonitor sub(&monitor);
    sub.start_new_phase(85);
    sub.report_percent(0);
    std::exception_ptr failure;
    try {
        // The zone road at a work depth of 0 runs its choice alone.
        const bool phases = !zoneReader_ || reprocessAll_ || depthRatio_ > 0;
        // A picture of one line read whole needs neither phase, nor the zone road's lines.
        if (!phases || !reread_line_picture()) {
            if (phases) {
                reprocess_full_lines(leftLines, sub);
                sub.start_new_phase(15);
                sub.report_percent(0);
                reprocess_words(leftLines);
            }
            // The zone road's lines go against the classic lines the phases kept, once every
            // task has ended.
            if (zoneReader_) {
                if (pool_)
                    if (std::exception_ptr task = pool_->wait())
                        std::rethrow_exception(task);
                choose_zone_readings();
            }
        }
    } catch (...) {
        failure = std::current_exception();
        // A stop ends the step as soon as the reads under way are done.
        if (pool_)
            pool_->drop_waiting();
    }
    if (pool_) {
        std::exception_ptr task = pool_->wait();
        if (!failure)
            failure = task;
    }
    if (failure)
        std::rethrow_exception(failure);
    run_rules(RuleStage::PageLast, pageRules);
    // Every task has ended: the new blobs get their prototypes here, in page order, since the
    // shape library may learn one for each; then the new records take their place in the lists'
    // order, whatever order the threads linked them in.
    {
        std::unique_lock<std::shared_mutex> lock(resultsMutex_);
        ClassicShapes classic;
        classic.shapes = param_ && param_->context ? param_->context->shapes : nullptr;
        classic.bits = image_.data;
        classic.rows = image_.height;
        classic.bytes_per_row = image_.bytes_per_row;
        give_prototype_keys({lines_, words_, blobs_}, *map_, made_.blobs, classic);
        settle_new_records({lines_, words_, blobs_}, made_);
        made_ = NewRecords{};
        hyphens_at_line_ends({lines_, words_, blobs_});
    }
    finish();
    monitor.report_percent(100);
    return 0;
}

void PosprocessWithROVIV::finish()
{
    {
        std::lock_guard<std::mutex> lock(g_lastMutex);
        g_last = counts_;
    }
    if (error_)
        error_->logging(OWNER, 160, CODE_SUMMARY,
                        "re-reading: lines " + std::to_string(counts_.lines) + " read " +
                            std::to_string(counts_.linesRead) + " replaced " + std::to_string(counts_.linesReplaced) +
                            "; words " + std::to_string(counts_.words) + " read " + std::to_string(counts_.wordsRead) +
                            " replaced " + std::to_string(counts_.wordsReplaced) + "; second views " +
                            std::to_string(counts_.secondViews) + " won " + std::to_string(counts_.secondViewsWon) + " taken " +
                            std::to_string(counts_.secondViewsTaken) +
                            (counts_.receiptPrintLook ? "; lines read sure " + std::to_string(counts_.linesSure)
                                                      : std::string()) +
                            (zoneReader_ ? "; zone lines " + std::to_string(counts_.zoneLines) + " taken " +
                                               std::to_string(counts_.zoneLinesReplaced)
                                         : std::string()) +
                            (reader_.models() > 1 ? std::string("; receipt model surer on ") +
                                                        std::to_string(counts_.modelSampleSurer) + " of " +
                                                        std::to_string(counts_.modelSample) + " (" +
                                                        std::to_string(counts_.modelSampleGain) + ")" +
                                                        (counts_.receiptModel ? ", read with it" : ", not used") +
                                                        "; receipt print look " +
                                                        std::to_string(counts_.printLookLogOdds) + " on " +
                                                        std::to_string(counts_.printLookLines) + " lines spanning " +
                                                        std::to_string(counts_.printLookSpan) + " line heights" +
                                                        (counts_.receiptPrintLook ? ", read with the receipt model"
                                                                                  : "")
                                                  : std::string()));
}

RereadingCounts reread_page(const VekError* error, LineReader& reader, stt_param* param, stt_image* image,
                            stt_imcolor* grey, ZoneList* zones, CellList* cells, LineList* lines, WordList* words,
                            BlobList* blobs, int workDepth, common::ProgressMonitor* monitor, int threads)
{
    if (!image || !grey || !zones || !cells || !lines || !words || !blobs)
        throw common::KitError("roviv reprocessing has no page");
    common::DummyProgressMonitor quiet;
    PosprocessWithROVIV step(error, reader, param, *image, *grey, *zones, *cells, *lines, *words, *blobs, workDepth,
                             threads);
    step.run(monitor ? *monitor : quiet);
    return step.counts();
}

RereadingCounts choose_zone_lines(const VekError* error, LineReader& reader, ZoneReader& zoneReader, stt_param* param,
                                  stt_image* image, stt_imcolor* grey, ZoneList* zones, CellList* cells,
                                  LineList* lines, WordList* words, BlobList* blobs, int workDepth,
                                  common::ProgressMonitor* monitor, int threads)
{
    if (!image || !grey || !zones || !cells || !lines || !words || !blobs)
        throw common::KitError("roviv zone reading has no page");
    common::DummyProgressMonitor quiet;
    PosprocessWithROVIV step(error, reader, param, *image, *grey, *zones, *cells, *lines, *words, *blobs, workDepth,
                             threads);
    step.read_zones_first(&zoneReader);
    step.run(monitor ? *monitor : quiet);
    return step.counts();
}

RereadingCounts last_counts()
{
    std::lock_guard<std::mutex> lock(g_lastMutex);
    return g_last;
}

} // namespace rereading
