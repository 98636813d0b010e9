// Engine context, options, zone entries, result delivery, progress monitors and timers.
#include "base/basic_exception.h"
#include "engine.h"
#include "progress.h"
#include "step_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

struct CtxDeleter {
    void operator()(dtct_handle* c) const { dtct_destroy_handle(c); }
};
using Ctx = std::unique_ptr<dtct_handle, CtxDeleter>;

TEST(EngineContext, OptionRules)
{
    Ctx ctx(dtct_initialize());
    ASSERT_TRUE(ctx);
    struct Case {
        uint32_t id;
        intptr_t value;
        int status;
        uint32_t read_id;
        int read_value;
    };
    const Case cases[] = {
        {3, 600, 0, 3, 600},     {101, 150, 0, 1, 300},     {3, 200, 0, 3, 200},  {101, 150, 0, 1, 100},
        {25, -1, 0, 25, 2147483647}, {28, 8, 0, 28, 8},     {28, 255, 0, 28, 127}, {3, 0, -2, 3, 200},
        {4, -5, -2, 4, 300},     {12, 4, -2, 12, 0},        {41, 1, -2, 41, -2},   {103, 1, -2, 103, -2},
        {34, 5, 0, 34, -2},      {26, 77, 0, 26, 77},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dtct_set_option(ctx.get(), c.id, c.value), c.status) << c.id;
        EXPECT_EQ(dtct_get_option(ctx.get(), c.read_id), c.read_value) << c.id;
    }
}

TEST(EngineContext, ImageSizesBeyondSixteenBitsAreRefused)
{
    Ctx ctx(dtct_initialize());
    std::vector<uint8_t> px(8 * 40000);
    struct Case {
        int w, h, lb, res, status;
    };
    const Case cases[] = {
        {64, 64, 8, 300, 0}, {40000, 1, 5000, 300, -2}, {8, 40000, 1, 300, -2}, {64, 8, 40000, 300, -2},
        {64, 8, 4, 300, -2}, {-1, 8, 8, 300, -2},       {64, 8, 8, 0, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dtct_set_image(ctx.get(), px.data(), c.w, c.h, c.lb, c.res), c.status) << c.w << "x" << c.h;
    // a refused resolution keeps option 4
    EXPECT_EQ(dtct_get_option(ctx.get(), 4), 300);
    EXPECT_EQ(dtct_set_image(nullptr, px.data(), 8, 8, 1, 300), 0);
}

TEST(EngineContext, LogIsWrittenOnlyInsideTheDiagnosticsFolder)
{
    const auto dir = std::filesystem::temp_directory_path() / ("qbc_log_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    {
        Ctx ctx(dtct_initialize());
        EXPECT_EQ(dtct_set_log_filename(ctx.get(), "engine.log"), 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "engine.log")) << "no folder set: nothing written";
        const auto diag = dir / "diag";
        std::filesystem::create_directories(diag);
        ASSERT_EQ(dtct_set_diagnostics_folder(ctx.get(), diag.c_str()), 0);
        EXPECT_EQ(dtct_set_log_filename(ctx.get(), "../../escape.log"), 0);
        EXPECT_TRUE(std::filesystem::exists(diag / "escape.log"));
        EXPECT_FALSE(std::filesystem::exists(dir / "escape.log"));
    }
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}

TEST(ZoneEntries, EntriesHandedOutAgainStartClean)
{
    Ctx ctx(dtct_initialize());
    dtct_handle* c = ctx.get();
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(qbc::new_entry(c, 2), i);
    qbc::set_zone(c, 600, 50, 60, 20, 30);
    qbc::entry_at(c, 600)->hmain.push_back({1, 2, 3, 4, 5});
    qbc::destroy_later_entries(c, 500); // inside the first block: it stays
    EXPECT_EQ(c->entries->count, 500);
    EXPECT_NE(c->entries->blocks[0], nullptr);
    for (int i = 500; i < 1100; ++i)
        ASSERT_EQ(qbc::new_entry(c, 2), i);
    const qbc::ZoneEntry* e = qbc::entry_at(c, 600);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cx, 0);
    EXPECT_TRUE(e->hmain.empty());
    ASSERT_NE(e->results, nullptr);
    EXPECT_EQ(e->results->used, 0);
    qbc::destroy_later_entries(c, 0);
    EXPECT_EQ(c->entries, nullptr);
}

TEST(ZoneEntries, BlocksAndResults)
{
    Ctx ctx(dtct_initialize());
    dtct_handle* c = ctx.get();
    for (int i = 0; i < 1025; ++i)
        ASSERT_EQ(qbc::new_entry(c, 2), i);
    EXPECT_NE(c->entries->blocks[1], nullptr);
    qbc::destroy_later_entries(c, 1024);
    EXPECT_EQ(c->entries->count, 1024);
    EXPECT_EQ(c->entries->blocks[1], nullptr);
    EXPECT_EQ(qbc::new_entry(c, 2), 1024);
    qbc::set_zone(c, 0, 10, 10, 7, 9);
    EXPECT_EQ(qbc::entry_at(c, 0)->left, 3);
    EXPECT_EQ(qbc::entry_at(c, 0)->up, 4);
    EXPECT_EQ(qbc::preload_detection_zone_results(c, 0, 0, 1, 2, 3), -1);
    EXPECT_EQ(qbc::set_zone_property(c, 1, 4, 0), -2);
    ASSERT_EQ(qbc::set_zone_property(c, 1, 2, 70000), 0);
    EXPECT_EQ(qbc::zone_number_of_results(c, 1), 0);
    // a kind-21 record with 10 units read with a capacity of 4
    qbc::ZoneResult r;
    r.kind = 21;
    r.text_length = 10;
    r.text = new uint32_t[10];
    for (uint32_t i = 0; i < 10; ++i)
        r.text[i] = 'a' + i;
    ASSERT_TRUE(qbc::push_zone_result(qbc::entry_at(c, 2), r));
    uint32_t out[4];
    int kind, len = 4, x0, y0, x1, y1;
    qbc::get_barcode_zone_results_4(c, 2, 0, &kind, out, &len, &x0, &y0, &x1, &y1, nullptr, nullptr);
    EXPECT_EQ(len, 4);
    EXPECT_EQ(out[3], uint32_t('d'));
    ASSERT_TRUE(qbc::push_zone_result(qbc::entry_at(c, 2), qbc::ZoneResult{}));
    EXPECT_FALSE(qbc::push_zone_result(qbc::entry_at(c, 2), qbc::ZoneResult{})) << "capacity 2";
    dtct_destroy_entries(c);
    EXPECT_EQ(c->entries, nullptr);
}

struct Delivered {
    std::vector<uint8_t> bytes;
    int length = -1, slot = -1, orientation = -1;
    int calls = 0;
};

int32_t typed_cb(void* user, const void* text, int32_t length, int32_t slot, int32_t, int32_t, int32_t, int32_t,
                 int32_t orientation)
{
    auto* d = static_cast<Delivered*>(user);
    d->calls++;
    d->length = length;
    d->slot = slot;
    d->orientation = orientation;
    d->bytes.assign(static_cast<const uint8_t*>(text), static_cast<const uint8_t*>(text) + std::min(64, 4 * length));
    return 0;
}

int32_t plain_cb(void* user, const char* text, int32_t slot, int32_t, int32_t, int32_t, int32_t)
{
    auto* d = static_cast<Delivered*>(user);
    d->calls++;
    d->slot = slot;
    d->bytes.assign(text, text + std::strlen(text) + 1);
    return 0;
}

TEST(ResultDelivery, TextForms)
{
    Ctx ctx(dtct_initialize());
    Delivered d;
    dtct_set_barcode_callback(ctx.get(), reinterpret_cast<void*>(typed_cb));
    dtct_set_handle_barcode_callback(ctx.get(), &d);
    dtct_set_option(ctx.get(), 37, 3);

    const uint32_t smile[] = {0x41, 0x1F600, 0x20000};
    dtct_set_option(ctx.get(), 40, 4);
    qbc::call_cb(ctx.get(), smile, 3, 2, 1, 0, 0, 1, 1, 90);
    ASSERT_EQ(d.length, 3);
    uint16_t u16[3];
    std::memcpy(u16, d.bytes.data(), 6);
    EXPECT_EQ(u16[0], 0x41);
    EXPECT_EQ(u16[1], 0xD83D);
    EXPECT_EQ(u16[2], 0xDE00);
    EXPECT_EQ(d.orientation, 90);

    const uint32_t latin[] = {0xE9, 0x800};
    dtct_set_option(ctx.get(), 40, 3);
    qbc::call_cb(ctx.get(), latin, 2, 2, 0, 0, 0, 1, 1, 0);
    ASSERT_EQ(d.length, 5);
    EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin(), d.bytes.begin() + 5),
              (std::vector<uint8_t>{0xC3, 0xA9, 0xE0, 0xA0, 0x80}));

    dtct_set_option(ctx.get(), 40, 0);
    qbc::call_cb(ctx.get(), latin, 2, 2, 0, 0, 0, 1, 1, 0);
    EXPECT_EQ(d.length, 2);

    const int before = d.calls;
    std::vector<uint32_t> too_long(7090, 'a');
    EXPECT_EQ(qbc::call_cb(ctx.get(), too_long.data(), 7090, 2, 0, 0, 0, 1, 1, 0), -1);
    EXPECT_EQ(d.calls, before);

    // mode 2 without result callback: the plain callback gets low bytes
    Ctx ctx2(dtct_initialize());
    Delivered p;
    ctx2->plain_callback = plain_cb;
    ctx2->plain_user = &p;
    dtct_set_option(ctx2.get(), 37, 2);
    const uint32_t units[] = {0x41, 0x142};
    qbc::call_cb(ctx2.get(), units, 2, 2, 4, 0, 0, 1, 1, 0);
    EXPECT_EQ(p.bytes, (std::vector<uint8_t>{0x41, 0x42, 0}));
    EXPECT_EQ(p.slot, 4);
}

std::vector<int> g_reports;
int32_t record(void*, int32_t p)
{
    g_reports.push_back(p);
    return 0;
}

TEST(ProgressMonitors, PhasesAndInterruption)
{
    g_reports.clear();
    auto* sub = qbc::new_sub_progress_monitor(record, nullptr);
    for (int i = 0; i < 4; ++i)
        sub->start_new_phase(4);
    sub->report_percent(50);
    sub->report_percent(150);
    EXPECT_EQ(g_reports, (std::vector<int>{0, 4, 8, 12, 14, 16}));
    qbc::delete_progress_monitor(sub);

    std::unique_ptr<common_zbcode::ProgressMonitor> stop(qbc::new_interrupting_progress_monitor(3));
    EXPECT_EQ(stop->report_percent(1), 0);
    EXPECT_EQ(stop->report_percent(1), 0);
    EXPECT_EQ(stop->report_percent(1), 0);
    EXPECT_EQ(stop->report_percent(1), -2);

    common_zbcode::InterruptingProgressMonitor always(1);
    common_zbcode::DelayExceptionProgressMonitor delay(always);
    EXPECT_EQ(delay.report_percent(1), 0);
    delay.start_exception_unsafe_block();
    EXPECT_EQ(delay.report_percent(1), -2);
    try {
        delay.end_exception_unsafe_block();
        ADD_FAILURE() << "nothing thrown";
    } catch (const common::KitError& e) {
        EXPECT_STREQ(e.what(), "progress monitor reported STATUS_INTERRUPT");
    }
    EXPECT_EQ(delay.report_percent(1), -2) << "outside a block the answer only comes back";
}

TEST(StepTimers, AccumulateAndCount)
{
    qbc::timeval64 a{0, 900000}, b{0, 200000}, out;
    qbc::timeval_add(a, b, &out);
    EXPECT_EQ(out.sec, 1);
    EXPECT_EQ(out.usec, 100000);
    qbc::timeval_sub(qbc::timeval64{2, 100}, qbc::timeval64{1, 200}, &out);
    EXPECT_EQ(out.sec, 0);
    EXPECT_EQ(out.usec, 999900);
    const int base = qbc::timer_active_count();
    qbc::timer_init(64);
    EXPECT_EQ(qbc::timer_active_count(), base);
    qbc::timer_init(1);
    qbc::timer_init(2);
    qbc::timer_start(1);
    qbc::timer_stop(1);
    qbc::timer_exit(1);
    EXPECT_EQ(qbc::timer_active_count(), base + 1);
    qbc::timer_exit(2);
    EXPECT_EQ(qbc::timer_active_count(), base);
}

TEST(DecoderHandle, SettersAndQueries)
{
    find_ha_barcode_handle* h = find_ha_barcode_handle_new(3);
    ASSERT_TRUE(h);
    EXPECT_EQ(find_ha_barcode_set_type(h, 0, 16), 0);
    EXPECT_EQ(find_ha_barcode_set_type(h, 1, 3), -32);
    EXPECT_EQ(find_ha_barcode_get_type(h, 1), 3);
    EXPECT_EQ(find_ha_barcode_set_type(h, 3, 16), -1);
    EXPECT_EQ(find_ha_barcode_set_lengths(h, 0, 2, 0), 0);
    EXPECT_EQ(h->slots[0].max_length, 1073741823);
    find_ha_barcode_set_work_depth(h, 130);
    EXPECT_EQ(h->h.work_level, 14);
    find_ha_barcode_set_work_depth(h, -20);
    EXPECT_EQ(h->h.work_level, 0);
    const int confidences[][2] = {{0, 0}, {1, 6}, {3, 20}, {323, 93}, {324, 100}};
    for (auto& c : confidences)
        EXPECT_EQ(qbc::confidence_of_work_count(c[0]), c[1]);
    EXPECT_EQ(find_ha_barcode_any_horizontal(h), 1);
    EXPECT_EQ(find_ha_barcode_any_slanted_horizontal(h), 0);
    find_ha_barcode_set_orientation(h, 2, 2 | 8);
    EXPECT_EQ(find_ha_barcode_any_horizontal(h), 0);
    EXPECT_EQ(find_ha_barcode_any_slanted_vertical(h), 8);
    h->slots[0].orientation_found = 90;
    find_ha_barcode_snapshot* snap = find_ha_barcode_snapshot_new(h, 0);
    h->slots[0].orientation_found = 0;
    find_ha_barcode_snapshot_set(h, snap);
    EXPECT_EQ(find_ha_barcode_get_orientation(h, 0), 90);
    find_ha_barcode_snapshot_set(h, nullptr);
    find_ha_barcode_snapshot_destroy(snap);
    EXPECT_EQ(find_ha_barcode_reset_flags(h, 3), -1);
    find_ha_barcode_handle_destroy(h);
}

} // namespace
