#include "dec_page.h"

#include "dec_bold.h"
#include "dec_break.h"
#include "dec_heights.h"
#include "dec_inter.h"
#include "dec_merge.h"
#include "dec_numbers.h"
#include "dec_post.h"
#include "dec_selflearn.h"
#include "vek_logger.h"
#include "vek_stages.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace {

constexpr int HAND_PRINT_TEXT_TYPES[] = {8, 9}; // light typography weights
constexpr int LIGHT_TYPO = 8;

VekLogger* dump_logger(const VekError* error, int bits)
{
    VekLogger* log = error ? error->logger() : nullptr;
    return log && (log->dumpFlags() & bits) ? log : nullptr;
}

void dump(const VekError* error, int bits, const std::string& text)
{
    if (VekLogger* log = dump_logger(error, bits)) {
        log->stream() << text;
        log->flushSS(DEC_OWNER, vek::SEV_DUMP, 0);
    }
}

void no_memory(const VekError* error, int code)
{
    if (error)
        error->logging(DEC_OWNER, vek::SEV_ERROR, code, "Cannot allocate memory.");
}

// A line job's logger: the page's filters, each record handed to the page's logger under one
// lock, so that the jobs of a pool and the calling thread never write to it at once. Each user
// has its own, and with it its own text stream.
class SerialLogger final : public VekLogger {
public:
    SerialLogger(VekLogger& target, std::mutex& mutex)
        : VekLogger(target.severityFilter(), target.dumpFlags(), target.verbosityLevel()), target_(target),
          mutex_(mutex)
    {
    }
    std::shared_ptr<VekLogger> clone() const override { return target_.clone(); }
    int callback(int owner, int severity, int code, const std::string& text) override
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        return target_.callback(owner, severity, code, text);
    }

private:
    VekLogger& target_;
    std::mutex& mutex_;
};

// The error context of one user of a shared page logger (none without a page logger).
struct SerialError {
    SerialError(const VekError* page, std::mutex& mutex)
    {
        if (page && page->logger())
            error = std::make_unique<VekError>(std::make_shared<SerialLogger>(*page->logger(), mutex));
    }
    const VekError* get() const { return error.get(); }
    std::unique_ptr<VekError> error;
};

// The line jobs of one iteration: a fixed set of threads fed through a bounded queue. Jobs
// still queued are dropped on request; the threads finish the jobs they run and are joined.
class LinePool {
public:
    explicit LinePool(int threads) : capacity_(size_t(std::max(1, threads)) * 2)
    {
        for (int i = 0; i < threads; ++i) {
            try {
                workers_.emplace_back([this] { work(); });
            } catch (...) {
                break; // fewer threads than asked: the queue is served by those there are
            }
        }
    }
    ~LinePool()
    {
        drop();
        finish();
    }
    LinePool(const LinePool&) = delete;
    LinePool& operator=(const LinePool&) = delete;

    bool running() const { return !workers_.empty(); }

    // Queues a job, waiting while the queue is full (the threads are taking jobs off it).
    void post(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return queue_.size() < capacity_; });
        queue_.push_back(std::move(job));
        lock.unlock();
        ready_.notify_one();
    }
    void drop()
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        queue_.clear();
        room_.notify_all();
    }
    // No more work: the queued jobs are run, then the threads end and are joined.
    void finish()
    {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            closing_ = true;
        }
        ready_.notify_all();
        for (std::thread& t : workers_)
            if (t.joinable())
                t.join();
        workers_.clear();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [&] { return closing_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            job();
        }
    }

    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::function<void()>> queue_;
    bool closing_ = false;
    std::vector<std::thread> workers_;
};

int count_lines(const LineList& lines, int first)
{
    int n = 0, guard = lines.slots();
    for (int l = first; lines.live(l) && guard-- > 0; l = lines[l].next_in_parent)
        ++n;
    return n;
}

// Visits the lines of the text zones and of the table zones' cells in order with their zone's
// skew, writing the ZONE, CELL and LINE elements of the decision's log; a visit's non-zero
// answer ends the walk with it.
template <class Visit>
int walk_lines(const VekError* log, const ZoneList& zones, const CellList& cells, const LineList& lines,
               const WordList& words, Visit visit)
{
    const bool logged = dump_logger(log, DEC_LOG_PAGE) != nullptr;
    const auto lines_of = [&](int first, int skew) {
        int guard = lines.slots();
        for (int l = first; lines.live(l) && guard-- > 0; l = lines[l].next_in_parent) {
            if (logged)
                dump(log, DEC_LOG_PAGE,
                     "<LINE ID=\"" + std::to_string(l) + "\" NbCilds=\"" +
                         std::to_string(vek_dec_line_words(lines, l, words).size()) + "\">\n");
            const int r = visit(l, skew);
            if (logged)
                dump(log, DEC_LOG_PAGE, "</LINE>\n");
            if (r != 0)
                return r;
        }
        return 0;
    };
    int guard = zones.slots();
    for (int z = zones.first; zones.live(z) && guard-- > 0; z = zones.next(z)) {
        const stt_zone& Z = zones[z];
        if (Z.type != ZONE_TEXT && Z.type != ZONE_TABLE)
            continue;
        int children = 0;
        if (Z.type == ZONE_TEXT) {
            children = count_lines(lines, Z.first_child);
        } else {
            int cg = cells.slots();
            for (int c = Z.first_child; cells.live(c) && cg-- > 0; c = cells[c].right_in_zone)
                ++children;
        }
        if (logged)
            dump(log, DEC_LOG_PAGE,
                 "<ZONE ID=\"" + std::to_string(z) + "\" Type=\"" + std::to_string(Z.type) + "\" NbCilds=\"" +
                     std::to_string(children) + "\">\n");
        int r = 0;
        if (Z.type == ZONE_TEXT) {
            r = lines_of(Z.first_child, Z.skew);
        } else {
            int cg = cells.slots();
            for (int c = Z.first_child; cells.live(c) && cg-- > 0 && r == 0; c = cells[c].right_in_zone) {
                if (logged)
                    dump(log, DEC_LOG_PAGE,
                         "<CELL ID=\"" + std::to_string(c) + "\" NbChilds=\"" +
                             std::to_string(count_lines(lines, cells[c].first_line)) + "\">\n");
                r = lines_of(cells[c].first_line, Z.skew);
                if (logged)
                    dump(log, DEC_LOG_PAGE, "</CELL>\n");
            }
        }
        if (logged)
            dump(log, DEC_LOG_PAGE, "</ZONE>\n");
        if (r != 0)
            return r;
    }
    return 0;
}

bool begins_with_dot(const sblob& b) { return b.alternatives[0] == u'.'; }

// Confirms the "." or ".." reading of a shape without a confirmed reading, the last such
// reading of its list.
void confirm_dot(const VekError* error, stt_al* shapes, int key)
{
    const VekStages& st = vek_stages();
    int confirmed = 0, n = 0;
    if (key < 0 || st.alproalt_get_confirmed(error, shapes, key, &confirmed) < 0 || confirmed != -1 ||
        st.alproaltn(error, shapes, key, &n) < 0)
        return;
    for (int k = std::min(n, BLOB_MAX_ALTERNATIVES) - 1; k >= 0; --k) {
        uint16_t text[DEC_MAX_NODE_TEXT + 1 + BLOB_ALTERNATIVE_UNITS] = {};
        uint8_t weight = 0;
        if (st.alproalt(error, shapes, key, k, text, &weight) < 0)
            continue;
        if (text[0] == u'.' && (text[1] == 0 || (text[1] == u'.' && text[2] == 0))) {
            st.alproalt_set_confirmed(error, shapes, key, k);
            return;
        }
    }
}

} // namespace

std::u16string vek_dec_blob_text(const sblob& b)
{
    std::u16string t;
    for (int i = 0; i < BLOB_ALTERNATIVE_UNITS && b.alternatives[i] != 0; ++i)
        t += char16_t(b.alternatives[i]);
    return t;
}

std::vector<DecBlobAlternative> vek_dec_blob_alternatives(const sblob& b)
{
    std::vector<DecBlobAlternative> out;
    int at = 0;
    const int count = std::max<int>(b.nb_alternatives, b.alternatives[0] ? 1 : 0);
    for (int k = 0; k < count && k < BLOB_MAX_ALTERNATIVES && at < BLOB_ALTERNATIVE_UNITS; ++k) {
        DecBlobAlternative a;
        while (at < BLOB_ALTERNATIVE_UNITS && b.alternatives[at] != 0)
            a.text += char16_t(b.alternatives[at++]);
        ++at;
        a.ocr = b.weight_ocr[k], a.lic = b.weight_lic[k], a.typ = b.weight_typ[k];
        out.push_back(std::move(a));
    }
    return out;
}

void vek_dec_blob_write_alternatives(sblob& b, const std::vector<DecBlobAlternative>& list)
{
    constexpr int WEIGHT_LIMIT = 0xFFFF;
    uint16_t units[BLOB_ALTERNATIVE_UNITS] = {};
    int at = 0, n = 0;
    for (const DecBlobAlternative& a : list) {
        if (n >= BLOB_MAX_ALTERNATIVES || at + int(a.text.size()) + 1 > BLOB_ALTERNATIVE_UNITS)
            break;
        std::copy(a.text.begin(), a.text.end(), units + at);
        at += int(a.text.size()) + 1;
        b.weight_ocr[n] = uint16_t(std::clamp(a.ocr, 0, WEIGHT_LIMIT));
        b.weight_lic[n] = uint16_t(std::clamp(a.lic, 0, WEIGHT_LIMIT));
        b.weight_typ[n] = uint16_t(std::clamp(a.typ, 0, WEIGHT_LIMIT));
        ++n;
    }
    // Slots past the kept ones are cleared, so no stale weight outlives its text.
    for (int k = n; k < BLOB_MAX_ALTERNATIVES; ++k)
        b.weight_ocr[k] = b.weight_lic[k] = b.weight_typ[k] = 0;
    std::copy(std::begin(units), std::end(units), b.alternatives);
    b.nb_alternatives = uint8_t(n);
}

std::vector<int> vek_dec_line_words(const LineList& lines, int l, const WordList& words)
{
    std::vector<int> out;
    int guard = words.slots();
    for (int w = lines.live(l) ? lines[l].leftmost_word() : -1; words.live(w) && guard-- > 0; w = words[w].right_in_line)
        out.push_back(w);
    return out;
}

std::vector<int> vek_dec_word_blob_list(const WordList& words, int w, const BlobList& blobs)
{
    std::vector<int> out;
    int guard = blobs.slots();
    for (int b = words.live(w) ? words[w].leftmost_blob : -1; blobs.live(b) && guard-- > 0; b = blobs[b].right_in_word)
        out.push_back(b);
    return out;
}

std::vector<int> vek_dec_page_lines(const ZoneList& zones, const CellList& cells, const LineList& lines)
{
    std::vector<int> out;
    const auto add = [&](int first) {
        int guard = lines.slots();
        for (int l = first; lines.live(l) && guard-- > 0; l = lines[l].next_in_parent)
            out.push_back(l);
    };
    int guard = zones.slots();
    for (int z = zones.first; zones.live(z) && guard-- > 0; z = zones.next(z)) {
        if (zones[z].type == ZONE_TEXT) {
            add(zones[z].first_child);
        } else if (zones[z].type == ZONE_TABLE) {
            int cellGuard = cells.slots();
            for (int c = zones[z].first_child; cells.live(c) && cellGuard-- > 0; c = cells[c].right_in_zone)
                add(cells[c].first_line);
        }
    }
    return out;
}

DecWeights vek_dec_weights(int flags, int textType)
{
    DecWeights w;
    w.margin = dec_alternative_margin(flags);
    if (std::find(std::begin(HAND_PRINT_TEXT_TYPES), std::end(HAND_PRINT_TEXT_TYPES), textType) !=
        std::end(HAND_PRINT_TEXT_TYPES))
        w.typo = LIGHT_TYPO;
    return w;
}

int vek_dec_confirm_leaders(const VekError* error, stt_al* shapes, const ZoneList& zones, const LineList& lines,
                            const WordList& words, const BlobList& blobs)
{
    constexpr size_t LONGEST_PLAIN_RUN = 5;
    const VekStages& st = vek_stages();
    if (!shapes || !st.alproalt_get_confirmed || !st.alproalt_set_confirmed || !st.alproaltn || !st.alproalt)
        return 0;
    int guard = zones.slots();
    for (int z = zones.first; zones.live(z) && guard-- > 0; z = zones.next(z)) {
        if (zones[z].type != ZONE_TEXT)
            continue;
        int lg = lines.slots();
        for (int l = zones[z].first_child; lines.live(l) && lg-- > 0; l = lines[l].next_in_parent)
            for (int w : vek_dec_line_words(lines, l, words)) {
                const std::vector<int> members = vek_dec_word_blob_list(words, w, blobs);
                if (members.size() <= LONGEST_PLAIN_RUN)
                    continue;
                size_t run = 0;
                for (size_t k = 0; k < members.size(); ++k) {
                    if (begins_with_dot(blobs[members[k]])) {
                        ++run;
                        continue;
                    }
                    // A run that another blob ends: leader dots before a page number and the like.
                    if (run > LONGEST_PLAIN_RUN)
                        for (size_t j = k; j-- > k - run;)
                            confirm_dot(error, shapes, blobs[members[j]].shape);
                    run = 0;
                }
            }
    }
    return 0;
}

int LineDecision::calculate_italic_weight_with_history(int history, int score)
{
    constexpr int NEAR_UPRIGHT = 30;
    if (history == 0)
        return score;
    if (history > 0)
        return score >= 0 && score <= NEAR_UPRIGHT && score <= history ? history : score;
    return score >= -NEAR_UPRIGHT && score <= 0 && score >= history ? history : score;
}

int LineDecision::calculate_sketchy_italic_weight(int w) const
{
    const VekStages& st = vek_stages();
    const std::vector<int> members = vek_dec_word_blob_list(*words, w, *blobs);
    stt_al* shapes = param && param->context ? param->context->shapes : nullptr;
    if (members.empty() || !shapes || !st.alproaltn || !st.alproalt_get_witalic)
        return 0;
    long sum = 0;
    for (int b : members) {
        const int key = (*blobs)[b].shape;
        int n = 0, italic = 0;
        if (key >= 0 && st.alproaltn(error, shapes, key, &n) == 0 && n > 0 &&
            st.alproalt_get_witalic(error, shapes, key, 0, &italic) == 0)
            sum += italic;
    }
    return int(sum / long(members.size()));
}

std::vector<int> vek_dec_page_small_heights(
    const ZoneList& zones, const CellList& cells, const LineList& lines, const WordList& words, const BlobList& blobs)
{
    const std::vector<int> page = vek_dec_page_lines(zones, cells, lines);
    std::vector<int> own(size_t(lines.slots()), 0);
    for (int l : page)
        own[size_t(l)] = vek_dec_line_small_height(lines, l, words, blobs);
    const auto of = [&](int l) { return lines.live(l) ? own[size_t(l)] : 0; };
    std::vector<int> out = own;
    for (int l : page)
        if (out[size_t(l)] == 0)
            out[size_t(l)]
                = of(lines[l].prev_in_parent) > 0 ? of(lines[l].prev_in_parent) : of(lines[l].next_in_parent);
    return out;
}

int LineDecision::small_height_of(int l) const
{
    if (small_heights && l >= 0 && size_t(l) < small_heights->size())
        return (*small_heights)[size_t(l)];
    return vek_dec_line_small_height(*lines, l, *words, *blobs);
}

int LineDecision::refine_break_value_between_words(int l) const
{
    return lines->live(l) ? vek_dec_refine_break(*lines, l, *words, *blobs) : 0;
}

DecLineParameters LineDecision::calculate_line_parameters(int l, int skew) const
{
    DecLineParameters p;
    p.skew = skew;
    if (iteration == 2) {
        const uint8_t* charset = param && param->context ? param->context->allowed : nullptr;
        const DecLineHeights h = vek_dec_line_parameters(error, *lines, l, *words, *blobs, charset, skew);
        p.capheight = h.capheight;
        p.xheight = h.xheight;
        p.reliable = h.reliable;
        p.digit_height = h.digit_height;
        p.baseline = h.baseline;
        p.skew = h.skew;
    }
    p.refined_break = refine_break_value_between_words(l);
    return p;
}

int LineDecision::decide(int w, int continuation, std::u16string* text, int* italic, const DecWeights& lineWeights,
                         const DecSpaces* spaces)
{
    const stt_segocr* context = param ? param->context : nullptr;
    DecWordCall call;
    call.continuation = continuation;
    call.budget = max_paths;
    call.mode = iteration;
    call.spaces = spaces;
    call.text = text;
    call.italic = italic;
    int weight = 0;
    call.path_weight = &weight;
    const stt_lexenv* env = context ? static_cast<const stt_lexenv*>(context->lexicon_set) : nullptr;
    if (vek_dec_word(error, context ? context->shapes : nullptr, context ? context->classifier : nullptr, env,
                     context ? context->allowed : nullptr, *words, w, *blobs, lineWeights, param ? param->tuning : 0,
                     call) < 0) {
        errorpath(error, DEC_OWNER, vek::SEV_ERROR, DEC_CODE_WORD);
        status = -1;
        return -1;
    }
    return 0;
}

int LineDecision::do_decision_all_words_on_a_line_thread_safe(int l, int skew)
{
    if (!lines || !words || !blobs || !lines->live(l))
        return 0;
    try {
        const DecLineParameters p = calculate_line_parameters(l, skew);
        ::line& L = (*lines)[l];
        if (iteration == 2) {
            L.xheight = int16_t(p.reliable ? p.xheight : 0);
            L.capheight = int16_t(p.reliable ? 0 : p.capheight);
            L.digit_height = int16_t(p.digit_height);
            L.baseline = int16_t(p.baseline);
            L.skew = int16_t(p.skew);
        }
        L.refined_break = int16_t(p.refined_break);
        DecWeights lineWeights = weights;
        lineWeights.small_height = small_height_of(l);
        {
            const DecCaseHeights own = vek_dec_line_case_heights(*lines, l, *words, *blobs);
            lineWeights.own_small_height = own.small;
            lineWeights.capital_height = own.capital;
        }
        lineWeights.lean_known = vek_dec_line_lean(*lines, l, *words, *blobs, param && param->context ? param->context->shapes : nullptr,
                                                   &lineWeights.line_lean);
        // The second iteration may read spaces the segmentation missed inside a word.
        DecSpaces spaces;
        spaces.sure_gap = L.break_value;
        spaces.scale = p.refined_break;
        const DecSpaces* inside = iteration == 2 ? &spaces : nullptr;
        const std::vector<int> list = vek_dec_line_words(*lines, l, *words);
        int history = 0;
        std::u16string text;
        for (size_t i = 0; i < list.size(); ++i) {
            const int w = list[i];
            (*words)[w].hyphen_mark = DEC_NOT_HYPHENATED;
            const int score =
                i == 0 ? (list.size() > 1 ? calculate_sketchy_italic_weight(list[1]) : 0) : history;
            const int count = int(vek_dec_word_blob_list(*words, w, *blobs).size());
            if (count > max_paths) {
                try {
                    text.reserve(size_t(count) * BLOB_ALTERNATIVE_UNITS);
                } catch (const std::bad_alloc&) {
                    no_memory(error, DEC_CODE_NO_MEMORY_GROWN);
                    status = -1;
                    return -1;
                }
                max_paths = count;
            }
            int italic = 0;
            lineWeights.word_italic = score;
            if (decide(w, -1, &text, &italic, lineWeights, inside) < 0)
                return -1;
            if (i + 1 == list.size() && lines->live(L.next_in_parent) && text.size() > 1 && text.back() == u'-')
                (*words)[w].hyphen_mark = int16_t(score);
            history = calculate_italic_weight_with_history(history, italic);
        }
        return 0;
    } catch (const std::bad_alloc&) {
        no_memory(error, DEC_CODE_NO_MEMORY);
    } catch (...) {
        errorpath(error, DEC_OWNER, vek::SEV_ERROR, DEC_CODE_WORD);
    }
    status = -1;
    return -1;
}

int LineDecision::do_decision_post_processing_on_a_line_for_thread_safe(int l, int)
{
    if (!lines || !words || !blobs || !lines->live(l))
        return 0;
    try {
        const std::vector<int> list = vek_dec_line_words(*lines, l, *words);
        if (list.empty() || (*words)[list.back()].hyphen_mark == DEC_NOT_HYPHENATED)
            return 0;
        const int next = (*lines)[l].next_in_parent;
        const int v = lines->live(next) ? (*lines)[next].leftmost_word() : -1;
        if (!words->live(v))
            return 0;
        DecWeights lineWeights = weights;
        lineWeights.small_height = small_height_of(l);
        {
            const DecCaseHeights own = vek_dec_line_case_heights(*lines, l, *words, *blobs);
            lineWeights.own_small_height = own.small;
            lineWeights.capital_height = own.capital;
        }
        lineWeights.lean_known = vek_dec_line_lean(*lines, l, *words, *blobs, param && param->context ? param->context->shapes : nullptr,
                                                   &lineWeights.line_lean);
        // The pair leans as the first half's line did when it was decided.
        lineWeights.word_italic = (*words)[list.back()].hyphen_mark;
        std::u16string text;
        int italic = 0;
        return decide(list.back(), v, &text, &italic, lineWeights, nullptr);
    } catch (const std::bad_alloc&) {
        no_memory(error, DEC_CODE_NO_MEMORY);
    } catch (...) {
        errorpath(error, DEC_OWNER, vek::SEV_ERROR, DEC_CODE_WORD);
    }
    status = -1;
    return -1;
}

int vek_dec_lines_post_processing_for_thread_safe(const VekError* error, stt_param* param, ZoneList* zones,
                                                  CellList* cells, LineList* lines, WordList* words, BlobList* blobs,
                                                  int budget, int iteration, const DecWeights& weights)
{
    LineDecision record;
    record.max_paths = budget;
    record.iteration = iteration;
    record.weights = weights;
    record.error = error;
    record.param = param;
    record.lines = lines;
    record.words = words;
    record.blobs = blobs;
    const std::vector<int> smallHeights = vek_dec_page_small_heights(*zones, *cells, *lines, *words, *blobs);
    record.small_heights = &smallHeights;
    // A pair whose decision fails keeps the readings its two words were given on their own lines.
    walk_lines(nullptr, *zones, *cells, *lines, *words, [&](int l, int skew) {
        record.do_decision_post_processing_on_a_line_for_thread_safe(l, skew);
        return 0;
    });
    return 0;
}

int vek_dec_lines_one_iteration(const VekError* error, stt_param* param, ZoneList* zones, CellList* cells,
                                LineList* lines, WordList* words, BlobList* blobs, int budget, int iteration)
{
    if (!param || !zones || !cells || !lines || !words || !blobs)
        return -1;
    const stt_segocr* context = param->context;
    const int flags = param->tuning;
    if (dec_alternative_margin(flags) == 0)
        return -1;
    LineDecision record;
    record.max_paths = budget;
    record.iteration = iteration;
    record.weights = vek_dec_weights(flags, context ? context->text_type : 0);
    record.error = error;
    record.param = param;
    record.lines = lines;
    record.words = words;
    record.blobs = blobs;
    const std::vector<int> smallHeights = vek_dec_page_small_heights(*zones, *cells, *lines, *words, *blobs);
    record.small_heights = &smallHeights;

    const int lineCount = int(vek_dec_page_lines(*zones, *cells, *lines).size());
    const int threads = std::min(context ? context->threads_decision : 1, lineCount);
    std::atomic<bool> failed{false};
    std::mutex logMutex;
    std::unique_ptr<SerialError> walkError;
    std::unique_ptr<LinePool> pool;
    if (threads >= 2) {
        pool = std::make_unique<LinePool>(threads);
        if (!pool->running())
            pool.reset();
        else
            walkError = std::make_unique<SerialError>(error, logMutex);
    }
    const VekError* log = walkError ? walkError->get() : error;
    stt_advance* progress = param->progress;
    const int r = walk_lines(log, *zones, *cells, *lines, *words, [&](int l, int skew) {
        if (vek_advance(progress) < 0)
            return 1;
        if (progress)
            ++progress->current;
        if (!pool)
            return record.do_decision_all_words_on_a_line_thread_safe(l, skew) < 0 ? -1 : 0;
        pool->post([&, l, skew] {
            try {
                LineDecision job = record;
                const SerialError jobError(error, logMutex);
                job.error = jobError.get();
                if (job.do_decision_all_words_on_a_line_thread_safe(l, skew) < 0)
                    failed = true;
            } catch (...) {
                failed = true;
            }
        });
        return 0;
    });
    if (pool) {
        if (r != 0)
            pool->drop();
        pool->finish();
        pool.reset();
    }
    if (r != 0)
        return r;
    if (failed)
        return -1;
    return vek_dec_lines_post_processing_for_thread_safe(error, param, zones, cells, lines, words, blobs, budget,
                                                         iteration, record.weights);
}

int vek_dec_lines(const VekError* error, stt_param* param, ZoneList* zones, CellList* cells, LineList* lines,
                  WordList* words, BlobList* blobs)
{
    if (!param || !param->progress || !zones || !cells || !lines || !words || !blobs)
        return -1;
    stt_advance* progress = param->progress;
    const std::vector<int> all = vek_dec_page_lines(*zones, *cells, *lines);
    progress->phase = DEC_PROGRESS_PHASE;
    progress->current = 0;
    progress->total = 2 * int(all.size());
    if (vek_advance(progress) < 0)
        return 1;
    const stt_segocr* context = param->context;
    const stt_lexenv* env = context ? static_cast<const stt_lexenv*>(context->lexicon_set) : nullptr;
    stt_al* shapes = context ? context->shapes : nullptr;
    const uint8_t* charset = context ? context->allowed : nullptr;
    const int flags = param->tuning;

    vek_dec_confirm_leaders(error, shapes, *zones, *lines, *words, *blobs);
    for (int iteration = 1; iteration <= 2; ++iteration) {
        const int budget = dec_path_budget(flags);
        if (budget == 0)
            return -1;
        if (iteration == 2 && shapes &&
            vek_dec_selflearning(error, charset, *lines, all.data(), int(all.size()), *words, *blobs, shapes) < 0)
            return -1;
        const char* name = iteration == 1 ? "FirstIteration" : "SecondIteration";
        dump(error, DEC_LOG_PAGE, std::string("<") + name + ">\n");
        const int r = vek_dec_lines_one_iteration(error, param, zones, cells, lines, words, blobs, budget, iteration);
        if (r != 0)
            return r < 0 ? -1 : 1;
        dump(error, DEC_LOG_PAGE, std::string("</") + name + ">\n");
    }
    if ((flags & DEC_FLAG_SPACES)
        && (vek_dec_space_after_numbering(error, *words, *blobs, *lines, *cells, *zones) < 0
            || vek_dec_break_word(error, *words, *blobs, *lines, *cells, *zones) < 0))
        return -1;

    // The page-wide passes, in the order each relies on the one before.
    dump(error, DEC_LOG_POST, "<PostProcess>\n");
    if ((flags & DEC_FLAG_SPACES) && vek_dec_join_set_apart(env, *words, *blobs, *lines, *cells, *zones, flags) < 0)
        return -1;
    if (vek_dec_marks_of_the_line_below(error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_en_dashes(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_dot_beside_joined_stem(error, *lines, *words, *blobs, *cells, *zones, charset) < 0
        || vek_dec_dot_of_joined_i(error, env, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_stem_at_small_height(error, env, *words, *blobs, *lines, *cells, *zones, charset) < 0)
        return -1;
    const std::vector<bool> numbersRead = vek_dec_number_words(*words, *blobs);
    if (vek_dec_single_blob(error, *words, *blobs, *lines, *cells, *zones, shapes, charset) < 0
        || vek_dec_lone_digits_among_numbers(error, env, *words, *blobs, *lines, *cells, *zones, charset, numbersRead,
                                             shapes)
            < 0
        || vek_dec_listed_capital_figures(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_lone_zeros_drawn_as_o(error, *words, *blobs, *lines, *cells, *zones, charset, numbersRead) < 0
        || vek_dec_lone_small_o(error, *words, *blobs, *lines, *cells, *zones, charset, numbersRead) < 0
        || vek_dec_marks_without_their_ink(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_marks_by_their_ink(error, *words, *blobs, *lines, *cells, *zones, shapes, charset) < 0
        || vek_dec_colons_without_their_dots(error, *words, *blobs, *lines, *cells, *zones, shapes, charset) < 0
        || vek_dec_round_letters_read_as_brackets(error, *words, *blobs, *lines, *cells, *zones, shapes, charset) < 0
        || vek_dec_zeros_in_codes(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_sentence_start_Il(error, env, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_option_stroke(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_twin_words_in_capitals(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_twin_letters_in_capitals(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_twin_lines_at_the_small_height(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_twin_capitals_inside_sentences(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_small_capitals_among_small_letters(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_capitals_lost_mark(error, env, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_inverted_exclamation(error, env, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_raised_strokes_quotation(charset, error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_raised_underscore(charset, error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_convert_quotation(charset, error, env, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_convert_double_quotation(charset, error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_convert_guillemets(charset, error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_dot_read_as_hyphen(charset, error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_unread_bar_as_hyphen(charset, error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_dots_on_the_base_line(charset, error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_specks_read_as_dots(error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_sentence_commas_by_page(error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_decimal_commas_by_page(error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_pair_low_quotation(charset, error, env, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_bracket_read_as_colon(charset, error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_pair_brackets(charset, error, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_right_quotation(error, env, *lines, *words, *blobs, *cells, *zones) < 0
        || vek_dec_post_sscript(charset, error, *words, *blobs, *cells, *lines, *zones) < 0
        || vek_dec_figures_read_as_rings(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_letters_read_as_rings(error, *words, *blobs, *lines, *cells, *zones, charset) < 0)
        return -1;
    if (flags & DEC_FLAG_SPACES) {
        dump(error, DEC_LOG_POST, "<DEC_MERGE_WORD Descrption=\"Logging vek_dec_merge_word() result\">\n");
        if (vek_dec_merge_word(env, DEC_MERGE_GROUP, *words, *blobs, *lines, *cells, *zones, flags) < 0)
            return -1;
        dump(error, DEC_LOG_POST, "</DEC_MERGE_WORD>\n");
    }
    // After the merge: the word merge joins a word's own three periods to it, the glyph it does not.
    if (vek_dec_ellipsis_glyphs(charset, error, *lines, *words, *blobs, *cells, *zones) < 0)
        return -1;
    // After the merge: a word in capitals cut at a letter gap is whole only then.
    if (vek_dec_stroke_before_capitals(error, *words, *blobs, *lines, *cells, *zones, charset) < 0)
        return -1;
    if (vek_dec_bracket_ending_capitals(error, *words, *blobs, *lines, *cells, *zones, charset) < 0)
        return -1;
    if (vek_dec_code_shapes(error, *words, *blobs, *lines, *cells, *zones, shapes, charset) < 0
        || vek_dec_raised_feminine_ordinals(error, *words, *blobs, *lines, *cells, *zones, shapes, charset) < 0
        || vek_dec_codes_and_ordinals(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_small_round_zeros(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_roman_strokes(error, *words, *blobs, *lines, *cells, *zones, charset) < 0
        || vek_dec_currency_signs(error, *words, *blobs, *lines, *cells, *zones, shapes, charset) < 0)
        return -1;
    if (vek_dec_look_alikes_of_word_alphabet(error, *words, *blobs, *lines, *cells, *zones, charset) < 0)
        return -1;
    if (vek_dec_langid(error, env, *cells, *zones, *lines, *words, *blobs) < 0)
        return -1;
    if (flags & DEC_FLAG_BOLD) {
        // The letter heights the second iteration measured, by line.
        DecPageHeights heights(size_t(lines->slots()));
        for (int l : all) {
            const ::line& L = (*lines)[l];
            DecLineHeights& h = heights[size_t(l)];
            h.xheight = L.xheight, h.capheight = L.capheight, h.digit_height = L.digit_height;
            h.baseline = L.baseline, h.skew = L.skew, h.reliable = L.xheight != 0;
        }
        if (vek_dec_bold(*zones, *cells, *lines, *words, *blobs) < 0 ||
            vek_dec_bold_new(*zones, *cells, *lines, *words, *blobs, error, &heights) < 0)
            return -1;
    }
    if (vek_dec_fixed_pitch(*lines, *words, *blobs, *cells, *zones) < 0 ||
        vek_dec_italic_normal(error, shapes, *words, *blobs, *lines, *cells, *zones) < 0)
        return -1;
    dump(error, DEC_LOG_POST, "</PostProcess>\n");

    progress->current = progress->total;
    return vek_advance(progress) < 0 ? 1 : 0;
}

int vek_dec_text(const VekError* error, stt_param* param, int control, void* verifyContext,
                 int (*verify)(void*, stt_decdisplay*, int, void*), ZoneList* zones, CellList* cells, LineList* lines,
                 WordList* words, BlobList* blobs)
{
    try {
        if (!param || !zones || !cells || !lines || !words || !blobs)
            return -1;
        dump(error, DEC_LOG_PAGE, "<DEC_TEXT Description=\"Logging vek_dec_text() result\">\n");
        int r = vek_dec_lines(error, param, zones, cells, lines, words, blobs);
        if (r == 0 && control == 1 && verify) {
            const stt_segocr* context = param->context;
            r = vek_dec_inter(error, context ? context->allowed : nullptr, context ? context->shapes : nullptr,
                              verifyContext, verify, *zones, *cells, *lines, *words, *blobs);
        }
        // Closed on every outcome, so that the log stays well formed.
        dump(error, DEC_LOG_PAGE, "</DEC_TEXT>\n");
        return r < 0 ? -1 : r > 0 ? 1 : 0;
    } catch (const std::bad_alloc&) {
        no_memory(error, DEC_CODE_NO_MEMORY);
    } catch (...) {
    }
    return -1;
}
