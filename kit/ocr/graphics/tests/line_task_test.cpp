#include "line_task.h"

#include "vek_logger.h"
#include "vek_stages.h"

#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Fake segmentation: one blob per box of the run, in the run's window at scale `scale`
// (k >= 1 reduced by k, k < 1 enlarged by -k), its shape entry the box's index.
struct FakeSeg {
    int scale = 1;
    int fail_at_box = -1; // a run holding this box fails
    std::vector<blk> runs;
    std::mutex m;
    std::atomic<int> hmean_calls{0};
};
FakeSeg* seg = nullptr;
std::vector<int> rejected;
std::mutex rejected_lock;

int fake_blobs_blk(const VekError*, stt_param*, stt_segocr*, boost::mutex*, boost::shared_mutex*, int, const uint8_t*,
                   const uint8_t*, int, blk* run, BoxList& boxes, BlobList& blobs, int* first, int* scale,
                   stt_score* score)
{
    {
        std::lock_guard<std::mutex> hold(seg->m);
        seg->runs.push_back(*run);
    }
    if (run->nb_boxes <= 0)
        return -1;
    int b = run->first_box;
    run->x0 = run->y0 = 32767, run->x1 = run->y1 = -32767;
    for (int i = 0; i < run->nb_boxes; ++i, b = boxes[b].next_in_line) {
        if (b == seg->fail_at_box)
            return -2;
        const vek_rect& r = boxes[b].rect;
        run->x0 = std::min(run->x0, r.x0), run->x1 = std::max(run->x1, r.x1);
        run->y0 = std::min(run->y0, r.y0), run->y1 = std::max(run->y1, r.y1);
    }
    const int k = seg->scale, left = run->x0 - run->x0 % 32;
    auto win = [k](int v) { return k >= 1 ? v / k : v * -k; };
    // Blobs come left to right; a one-pixel box stays one pixel wide in an enlarged window.
    std::vector<int> order;
    b = run->first_box;
    for (int i = 0; i < run->nb_boxes; ++i, b = boxes[b].next_in_line)
        order.push_back(b);
    std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return boxes[p].rect.x0 < boxes[q].rect.x0; });
    *first = -1;
    for (int bx : order) {
        const int n = blobs.insert(-2);
        blobs[n] = sblob{};
        const vek_rect& r = boxes[bx].rect;
        blobs[n].rect = {int16_t(win(r.x0 - left)), int16_t(win(r.x1 - left)), int16_t(win(r.y0 - run->y0)),
                         int16_t(win(r.y1 - run->y0))};
        if (k < 0 && r.x1 - r.x0 == 1)
            blobs[n].rect.x1 = int16_t(blobs[n].rect.x0 + 1);
        blobs[n].shape = bx;
        blobs[n].alternatives[0] = 'x';
        if (*first < 0)
            *first = n;
    }
    *scale = k;
    score->weight = 10 * run->nb_boxes;
    score->nb_chars = run->nb_boxes;
    return 0;
}
int fake_sort(const VekError*, line* l, BlobList& blobs)
{
    std::vector<int> order;
    for (int b = l->first_box; b >= 0; b = blobs[b].next_in_line)
        order.push_back(b);
    std::stable_sort(order.begin(), order.end(), [&](int a, int c) { return blobs[a].rect.x0 < blobs[c].rect.x0; });
    l->first_box = order.empty() ? -1 : order[0];
    for (size_t i = 0; i < order.size(); ++i)
        blobs[order[i]].next_in_line = i + 1 < order.size() ? order[i + 1] : -1;
    return 0;
}
void fake_hmean(int, line*, BlobList&) { ++seg->hmean_calls; }
int fake_condition(const VekError*, stt_al*, int, int, int entry) { return entry % 2; }
// The reading "x" is the third alternative of every shape.
int fake_match(const VekError*, stt_al*, int, const uint16_t* text, int* index)
{
    *index = text[0] == 'x' && text[1] == 0 ? 2 : -1;
    return 0;
}
void fake_reject(const VekError*, stt_al*, int entry)
{
    std::lock_guard<std::mutex> hold(rejected_lock);
    rejected.push_back(entry);
}

// A page of lines made of boxes, with the stages faked.
class LineTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = vek_stages();
        VekStages& st = vek_stages();
        st.vek_sg_blobs_blk = fake_blobs_blk;
        st.vek_sg_blobs_sort = fake_sort;
        st.vek_sg_line_hmean = fake_hmean;
        st.alproreject_condition = fake_condition;
        st.alproreject_do = fake_reject;
        st.alproalt_get_match_index = fake_match;
        seg = &fake_;
        rejected.clear();
        settings_.resolution = 300;
        param_.context = &context_;
        param_.settings = &settings_;
    }
    void TearDown() override
    {
        vek_stages_install(saved_);
        seg = nullptr;
    }
    struct Box {
        int x0, x1, y0, y1;
        uint8_t kind = 0, dropcap = 0, inverted = 0;
    };
    int add_line(const std::vector<Box>& spec, int16_t mean = 20, int16_t pitch = 0)
    {
        const int l = lines_.insert(-2);
        lines_[l] = line{};
        lines_[l].mean_box_height = mean;
        lines_[l].pitch = pitch;
        int prev = -1;
        for (const Box& s : spec) {
            const int b = boxes_.insert(-2);
            boxes_[b] = stt_box{};
            boxes_[b].rect = {int16_t(s.x0), int16_t(s.x1), int16_t(s.y0), int16_t(s.y1)};
            boxes_[b].kind = s.kind, boxes_[b].dropcap = s.dropcap, boxes_[b].inverted = s.inverted;
            boxes_[b].line = l;
            if (prev < 0)
                lines_[l].first_box = b;
            else
                boxes_[prev].next_in_line = b;
            prev = b;
            ++lines_[l].nb_items;
        }
        lines_[l].last_box = prev;
        return l;
    }
    LineRecognition task(VekError* e = nullptr, bool locks = false)
    {
        return LineRecognition(e, &param_, bitmap_, nullptr, 4, &lines_, &boxes_, locks ? &status_lock_ : nullptr,
                               locks ? &writer_ : nullptr, locks ? &reader_ : nullptr, locks ? &blob_lock_ : nullptr,
                               &blobs_, &status_);
    }
    std::vector<const sblob*> chain(int l)
    {
        std::vector<const sblob*> r;
        for (int b = lines_[l].first_box; b >= 0; b = blobs_[b].next_in_line)
            r.push_back(&blobs_[b]);
        return r;
    }

    VekStages saved_;
    FakeSeg fake_;
    stt_segocr context_;
    stt_segmset settings_;
    stt_param param_;
    uint8_t bitmap_[4]{};
    LineList lines_;
    BoxList boxes_;
    BlobList blobs_;
    int status_ = 0;
    boost::shared_mutex status_lock_, reader_;
    boost::mutex writer_, blob_lock_;
};

struct RunCase {
    const char* name;
    std::vector<uint8_t> kinds;   // 0 text, 6 underscore, 100 inverted text
    std::vector<int> run_lengths; // boxes per run
};

class LineRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(LineRuns, CutsTheChain)
{
    const RunCase& c = GetParam();
    BoxList boxes;
    line l;
    int prev = -1;
    for (size_t i = 0; i < c.kinds.size(); ++i) {
        const int b = boxes.insert(-2);
        boxes[b] = stt_box{};
        boxes[b].rect = {int16_t(10 * i), int16_t(10 * i + 8), 0, 20};
        boxes[b].kind = c.kinds[i] == 100 ? 0 : c.kinds[i];
        boxes[b].inverted = c.kinds[i] == 100;
        (prev < 0 ? l.first_box : boxes[prev].next_in_line) = b;
        prev = b;
    }
    BlkList runs;
    ASSERT_EQ(vek_line_box_runs(boxes, l, runs), 0);
    std::vector<int> got;
    for (int r = runs.first; r >= 0; r = runs.next(r))
        got.push_back(runs[r].nb_boxes);
    EXPECT_EQ(got, c.run_lengths);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LineRuns,
    ::testing::Values(RunCase{"text", {0, 0, 0}, {3}}, RunCase{"underscore_between", {0, 6, 0}, {1, 1, 1}},
                      RunCase{"two_underscores", {6, 6}, {2}}, RunCase{"three_underscores", {6, 6, 6}, {2, 1}},
                      RunCase{"inverted_between", {0, 100, 100, 0}, {1, 2, 1}}, RunCase{"empty", {}, {}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(LineTask, DropCapTakesTheBoxItReachesOver)
{
    // The box before the capital: the capital starts left of and above its centre.
    const int l = add_line({{100, 120, 50, 80}, {90, 140, 20, 100, 0, 1}, {150, 170, 50, 80}, {180, 200, 50, 80}});
    stt_score score;
    ASSERT_EQ(task().recognize(l, 0, 0, &score), 0);
    ASSERT_EQ(fake_.runs.size(), 2u); // the first run lost its only box and is gone
    EXPECT_EQ(fake_.runs[0].first_box, 0);
    EXPECT_EQ(fake_.runs[0].nb_boxes, 2);
    EXPECT_EQ(fake_.runs[0].dropcap, 1);
    EXPECT_EQ(fake_.runs[0].char_height, 80);
    EXPECT_EQ(fake_.runs[1].nb_boxes, 2);
    EXPECT_EQ(score.weight, 40);
    EXPECT_EQ(score.nb_chars, 4);
    const auto blobs = chain(l);
    ASSERT_EQ(blobs.size(), 4u);
    EXPECT_EQ(lines_[l].nb_items, 4);
    // Only the leading run of drop-cap blobs keeps the mark: the first in the line after sorting
    // is the capital (x0 90).
    EXPECT_EQ(blobs[0]->rect.x0, 90);
    EXPECT_TRUE(blobs[0]->style & BLOB_DROPCAP);
    for (size_t i = 1; i < blobs.size(); ++i)
        EXPECT_FALSE(blobs[i]->style & BLOB_DROPCAP) << i;
    EXPECT_EQ(fake_.hmean_calls, 1);
}

TEST_F(LineTask, SingleDropCapBlobLosesTheMark)
{
    const int l = add_line({{90, 140, 20, 100, 0, 1}});
    ASSERT_EQ(task().recognize(l, 0, 0, nullptr), 0);
    const auto blobs = chain(l);
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_FALSE(blobs[0]->style & BLOB_DROPCAP);
}

TEST_F(LineTask, BlobsComeBackToPageCoordinates)
{
    fake_.scale = -2; // the window was enlarged twice
    const int l = add_line({{70, 71, 40, 60}, {80, 90, 40, 60}});
    ASSERT_EQ(task().recognize(l, 0, 0, nullptr), 0);
    const auto blobs = chain(l);
    ASSERT_EQ(blobs.size(), 2u);
    // Run x0 70: translated by 64; a one-pixel blob keeps one pixel.
    EXPECT_EQ(blobs[0]->rect.x0, 70);
    EXPECT_EQ(blobs[0]->rect.x1, 71);
    EXPECT_EQ(blobs[0]->rect.y0, 40);
    EXPECT_EQ(blobs[1]->rect.x0, 80);
    EXPECT_EQ(blobs[1]->rect.x1, 90);
    EXPECT_EQ(blobs[0]->spacing[0], 70); // the first run: distance from 0
    EXPECT_EQ(blobs[0]->line, l);
    // The reading stays the blob's solution (the word grouping reads it) and its place among
    // the shape's alternatives is the blob's alternative index.
    EXPECT_EQ(blobs[0]->alternatives[0], 'x');
    EXPECT_EQ(blobs[0]->alt(), 2);
    EXPECT_EQ(rejected, std::vector<int>{1}); // odd shape entries are rejected
}

TEST_F(LineTask, UnderlinesMarkStartAndEnd)
{
    const int l = add_line({{10, 20, 0, 30, 4}, {22, 32, 0, 30, 4}, {34, 44, 0, 30, 7}, {60, 70, 0, 30, 4},
                            {80, 90, 0, 30, 0}, {100, 110, 0, 30, 0, 0, 1}});
    ASSERT_EQ(task().recognize(l, 0, 0, nullptr), 0);
    const auto b = chain(l);
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[0]->style & 0x302, BLOB_UNDERLINED | BLOB_UNDERLINE_FIRST);
    EXPECT_EQ(b[1]->style & 0x302, BLOB_UNDERLINED);
    EXPECT_EQ(b[2]->style & 0x302, BLOB_UNDERLINED | BLOB_UNDERLINE_LAST);
    EXPECT_EQ(b[3]->style & 0x302, BLOB_UNDERLINED | BLOB_UNDERLINE_FIRST); // a new underline
    EXPECT_EQ(b[4]->style & 0x302, 0);
    EXPECT_TRUE(b[5]->style & BLOB_INVERTED);
    EXPECT_FALSE(b[4]->style & BLOB_INVERTED);
}

TEST_F(LineTask, FailureStopsLaterLines)
{
    const int a = add_line({{10, 20, 0, 30}}), b = add_line({{10, 20, 40, 70}});
    fake_.fail_at_box = 0;
    LineRecognition t = task(nullptr, true);
    EXPECT_EQ(t.recognize(a, 0, 0, nullptr), -1);
    EXPECT_TRUE(t.is_failed());
    const line before = lines_[b];
    EXPECT_EQ(t.recognize(b, 0, 0, nullptr), -1);
    EXPECT_EQ(lines_[b].first_box, before.first_box); // untouched
    EXPECT_EQ(blobs_.count, 0);
    t.abort();
    EXPECT_TRUE(t.is_aborted());
    EXPECT_FALSE(t.is_success());
}

TEST_F(LineTask, EmptyLineGivesNoBlob)
{
    const int l = add_line({});
    ASSERT_EQ(task().recognize(l, 0, 0, nullptr), 0);
    EXPECT_EQ(lines_[l].nb_items, 0);
    EXPECT_EQ(blobs_.count, 0);
    EXPECT_TRUE(fake_.runs.empty());
}

TEST_F(LineTask, PoolTasksAppendWholeLines)
{
    constexpr int LINES = 16, BOXES = 12;
    for (int i = 0; i < LINES; ++i) {
        std::vector<Box> spec;
        for (int j = 0; j < BOXES; ++j)
            spec.push_back({10 * j, 10 * j + 8, 40 * i, 40 * i + 30, uint8_t(j % 5 == 4 ? 6 : 0)});
        add_line(spec);
    }
    context_.partial_reading = 1;
    const LineRecognition shared = task(nullptr, true);
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&, t] {
            LineRecognition mine = shared; // each task works on a copy
            for (int l = t; l < LINES; l += 4)
                mine.recognize_in_thread(l, 0, 0);
        });
    for (auto& th : pool)
        th.join();
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(blobs_.count, LINES * BOXES);
    for (int l = 0; l < LINES; ++l) {
        const line& L = lines_[l];
        EXPECT_EQ(L.nb_items, BOXES);
        EXPECT_EQ(L.done, 1);
        EXPECT_EQ(L.last_box - L.first_box, BOXES - 1); // consecutive elements
        int n = 0;
        for (int b = L.first_box; b >= 0; b = blobs_[b].next_in_line, ++n)
            EXPECT_EQ(blobs_[b].line, l);
        EXPECT_EQ(n, BOXES);
    }
}

class CapturingLogger final : public VekLogger {
public:
    CapturingLogger() : VekLogger(0, 0x20, 9) {}
    std::shared_ptr<VekLogger> clone() const override { return std::make_shared<CapturingLogger>(); }
    int callback(int, int, int, const std::string& text) override
    {
        out += text;
        return 0;
    }
    std::string out;
};

TEST_F(LineTask, LogSectionNamesTheLine)
{
    auto logger = std::make_shared<CapturingLogger>();
    VekError e(logger);
    for (int i = 0; i < 12; ++i)
        add_line({});
    const int l = add_line({{40, 60, 5, 30}});
    lines_[l].rect = {40, 60, 5, 30};
    ASSERT_EQ(task(&e).recognize(l, 0, 0, nullptr), 0);
    EXPECT_NE(logger->out.find("<SG_BLOBS_LINE ID=\"12\" X0=\"0040\" X1=\"0060\" Y0=\"0005\" Y1=\"0030\">"),
              std::string::npos)
        << logger->out;
    EXPECT_NE(logger->out.find("/SG_BLOBS_LINE"), std::string::npos);
}

} // namespace
