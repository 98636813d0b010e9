#include "container_writer.h"
#include "fake_stages.h"
#include "log_capture.h"
#include "quneocr.h"
#include "vek_driver_steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
int capture(void* ctx, int owner, int severity, int code, const char* text)
{
    return LogCapture::deliver(ctx, owner, severity, code, text);
}
} // namespace

TEST(Environment, DefaultsAndClones)
{
    fakes::Installed stages;
    EXPECT_EQ(vekE_create_vek(nullptr), nullptr);
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    vekE_logger_set_level(logger, 160);
    stt_infos* env = vekE_create_vek(logger);
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->input_resolution, 300);
    EXPECT_EQ(env->work_depth, 40);
    EXPECT_EQ(env->barcode_masks[0], 0xFFFFFFFFu);
    EXPECT_EQ(env->allowed['A'], 1);
    EXPECT_EQ(env->allowed[200], 1);
    EXPECT_EQ(vek_lockinfos(env), nullptr);
    EXPECT_EQ(vek_lock_layouts(env), 0);

    vek_set_resolution(env, 200);
    vek_set_work_depth(env, 70);
    std::vector<uint8_t> bitmap(size_t(4) * 10, 0);
    vek_set_image(env, bitmap.data(), 10, 10, 4);
    void* out = nullptr;
    vek_set_output_retn(env, &out);

    // A clone without its own logger shares the source's; it keeps settings, not page work.
    stt_infos* clone = vekD_clone_vek(env, nullptr, nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->error, env->error);
    EXPECT_EQ(clone->bitmap, nullptr);
    EXPECT_EQ(clone->output, nullptr);
    EXPECT_EQ(clone->work_depth, 70);
    EXPECT_EQ(clone->input_resolution, clone->resolution);
    EXPECT_NE(clone->zones, env->zones);

    stt_infos* sub = vekE_create_vek_clone_for_subengines(env, logger);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->work_depth, 40);
    EXPECT_EQ(sub->subengine, 1);
    log.records.clear();
    vekD_destroy_vek(sub);
    EXPECT_FALSE(log.has(0, "Start to delete VEK environment."));

    vekD_destroy_vek(env); // the clone's shared logger stays alive
    log.records.clear();
    EXPECT_EQ(vekD_destroy_vek(clone), 0);
    EXPECT_TRUE(log.has(0, "Finish to delete VEK environment."));
    EXPECT_EQ(vekD_destroy_vek(nullptr), -3);
    vekE_logger_destroy(logger);
}

TEST(Settings, ValuesAndRefusals)
{
    fakes::Installed stages;
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    stt_infos* env = vekE_create_vek(logger);
    ASSERT_NE(env, nullptr);
    vek_set_contrast(env, 5);
    EXPECT_EQ(env->contrast_derived, 0);
    vek_set_contrast(env, 200);
    EXPECT_EQ(env->contrast_derived, 192);
    vek_set_brightness(env, 255);
    EXPECT_EQ(env->brightness_derived, 191);
    EXPECT_EQ(vek_set_spacing(env, 0, 10), 0);
    EXPECT_EQ(env->spacing, 240);
    EXPECT_EQ(vek_set_spacing(env, 0, 256), -3);
    EXPECT_TRUE(log.has(0x400, "Invalid parameters. pitch"));
    EXPECT_EQ(vek_set_spacing(env, 3, 0), -3);
    EXPECT_EQ(vek_set_work_depth(env, 1000), 0);
    EXPECT_EQ(vek_set_work_depth(env, 999), -3);
    EXPECT_EQ(vek_set_work_depth(env, uint64_t(-1)), -3); // negative counts as too large
    EXPECT_EQ(vek_set_roviv_reprocessing(env, 1), 0);
    EXPECT_EQ(vek_set_best_accuracy(env, 1), -3);
    EXPECT_EQ(vek_set_best_accuracy(env, 2), 0);
    // The camera flag reaches the run's context, where the re-reading judges by it.
    stt_segocr context;
    vek_fill_segocr(env, context, false);
    EXPECT_EQ(context.camera_picture, 0);
    EXPECT_EQ(vek_set_camera_picture(env, 1), 0);
    vek_fill_segocr(env, context, false);
    EXPECT_EQ(context.camera_picture, 1);
    EXPECT_EQ(context.camera_cut_page, 0) << "no page yet";
    // A cut page is a camera's black and white page with its grey beside; grey alone is not,
    // nor a scan's faint letters cut alike (setting 2), which keep the page's shape library.
    {
        std::vector<uint8_t> bits(4 * 10, 0);
        const auto white = [](void*, int, unsigned char* row) { return std::memset(row, 255, 10), 0; };
        struct PageCase {
            bool bitmap, grey;
            uint8_t camera, cut;
            bool binarized = false; // a grey page the engine binarized itself
        };
        for (const PageCase c : {PageCase{true, true, 1, 1}, PageCase{true, false, 1, 0},
                                 PageCase{false, true, 1, 0}, PageCase{true, true, 0, 0},
                                 PageCase{false, true, 1, 0, true}, PageCase{true, true, 2, 0}}) {
            SCOPED_TRACE(std::to_string(c.bitmap) + std::to_string(c.grey) + std::to_string(c.camera) +
                         std::to_string(c.binarized));
            ASSERT_EQ(vek_set_camera_picture(env, c.camera), 0);
            if (c.bitmap) {
                ASSERT_EQ(vek_set_image(env, bits.data(), 10, 10, 4), 0);
                if (c.grey) {
                    ASSERT_EQ(vek_set_image_add_grey(env, white, nullptr), 0);
                }
            } else {
                ASSERT_EQ(vek_set_image_grey(env, white, nullptr, 10, 10), 0);
            }
            if (c.binarized)
                env->bitmap = bits.data(), env->bitmap_owned = 1; // as the engine's binarization leaves it
            vek_fill_segocr(env, context, false);
            EXPECT_EQ(context.camera_cut_page, c.cut);
            EXPECT_EQ(context.camera_picture, c.camera) << "the re-reading reads either camera setting as a camera's";
            if (c.binarized)
                env->bitmap = nullptr, env->bitmap_owned = 0; // the test's rows are not the engine's to free
        }
        ASSERT_EQ(vek_set_camera_picture(env, 1), 0);
        vek_set_image(env, nullptr, 0, 0, 0); // the test's rows go with this scope
    }
    // The lines of a capture's picture are read with no blob cut apart only where the re-reading
    // reads each of them again: with its engine, on, to some depth, on neither the best-accuracy
    // nor the zone road; never a scan's faint letters.
    {
        struct RereadCase {
            uint8_t camera;
            bool engine, on;
            int depth, accuracy;
            uint8_t expected;
        };
        int fakeEngine = 0;
        const auto on = env->roviv_reprocessing, depth = env->work_depth, accuracy = env->best_accuracy;
        for (const RereadCase c : {RereadCase{1, true, true, 40, 0, 1}, RereadCase{1, true, true, 1000, 0, 1},
                                   RereadCase{0, true, true, 40, 0, 0}, RereadCase{2, true, true, 40, 0, 0},
                                   RereadCase{1, false, true, 40, 0, 0}, RereadCase{1, true, false, 40, 0, 0},
                                   RereadCase{1, true, true, 0, 0, 0}, RereadCase{1, true, true, 40, 1, 0},
                                   RereadCase{1, true, true, 40, 2, 0}}) {
            SCOPED_TRACE("camera " + std::to_string(c.camera) + (c.engine ? ", engine" : "") + (c.on ? ", on" : "") +
                         ", depth " + std::to_string(c.depth) + ", accuracy " + std::to_string(c.accuracy));
            ASSERT_EQ(vek_set_camera_picture(env, c.camera), 0);
            env->roviv = c.engine ? reinterpret_cast<roviv_engine*>(&fakeEngine) : nullptr;
            env->roviv_reprocessing = c.on;
            env->work_depth = int16_t(c.depth);
            env->best_accuracy = int16_t(c.accuracy);
            vek_fill_segocr(env, context, false);
            EXPECT_EQ(context.camera_lines_reread, c.expected);
        }
        env->roviv = nullptr; // not the environment's to close
        env->roviv_reprocessing = on, env->work_depth = depth, env->best_accuracy = accuracy;
        ASSERT_EQ(vek_set_camera_picture(env, 1), 0);
    }
    EXPECT_EQ(vek_set_camera_picture(env, 3), -3);
    EXPECT_EQ(env->camera_picture, 1);
    EXPECT_EQ(vek_set_camera_picture(nullptr, 1), -3);
    EXPECT_EQ(vek_set_soft_letters(env, 1), 0);
    EXPECT_EQ(env->soft_letters, 1);
    EXPECT_EQ(vek_set_soft_letters(env, 2), -3);
    EXPECT_EQ(env->soft_letters, 1);
    EXPECT_EQ(vek_set_soft_letters(nullptr, 1), -3);
    const uint16_t list[] = {u'x', 10144, 0};
    EXPECT_EQ(vek_set_limit_charset(env, list), 0);
    EXPECT_EQ(env->allowed['x'], 1);
    EXPECT_EQ(env->allowed['A'], 0);
    EXPECT_EQ(vek_set_full_charset(env), 0);
    EXPECT_EQ(env->allowed[65], 1);
    std::string longPath(300, 'p');
    EXPECT_EQ(vek_set_debug_directory(env, longPath.c_str()), -3);
    EXPECT_EQ(vek_set_debug_directory(env, "/tmp/dbg"), 0);
    EXPECT_STREQ(env->debug_directory.data(), "/tmp/dbg");
    vekD_destroy_vek(env);
    vekE_logger_destroy(logger);
}

TEST(UserZones, AddReadClearAndReuse)
{
    fakes::Installed stages;
    LogCapture log;
    VekLogger* logger = vekE_logger_create(capture, &log);
    stt_infos* env = vekE_create_vek(logger);
    uint16_t a, b;
    EXPECT_EQ(vek_set_add_zone(env, 4, 0, &a), -3);
    EXPECT_TRUE(log.has(0x400, "Invalid parameters: type."));
    EXPECT_EQ(vek_set_add_zone(env, 0, 32768, &a), -1);
    EXPECT_TRUE(log.has(0x401, "Internal Error: 0x1800,192,0x0401"));
    ASSERT_EQ(vek_set_add_zone(env, 0, 3, &a), 0);
    ASSERT_EQ(vek_set_add_zone(env, 2, 4, &b), 0);
    EXPECT_EQ(vek_set_add_side(env, a, 5, 1, 32768), -1);
    ASSERT_EQ(vek_set_add_side(env, a, 5, 1, 9), 0);
    ASSERT_EQ(vek_set_add_side(env, a, 15, 1, 9), 0);
    uint16_t y, x0, x1;
    ASSERT_EQ(vek_get_first_side(env, a, &y, &x0, &x1), 0);
    EXPECT_EQ(y, 5);
    ASSERT_EQ(vek_get_next_side(env, a, &y, &x0, &x1), 0);
    EXPECT_EQ(y, 15);
    EXPECT_EQ(vek_get_next_side(env, a, &y, &x0, &x1), -1);
    uint16_t line;
    ASSERT_EQ(vek_set_add_line_in_zone(env, a, &line), 0);
    EXPECT_EQ(vek_set_add_box_in_line(env, line, 1, 4, 5, 15, 2), -3);
    ASSERT_EQ(vek_set_add_box_in_line(env, line, 1, 4, 5, 15, 1), 0);
    ASSERT_EQ(vek_set_add_gshape(env, 1, 0, 10, 10, 50, 12, 11, 40, 49, 41), 0);
    EXPECT_EQ(vek_set_add_gshape(env, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0), -3);

    ASSERT_EQ(vek_set_clear_one_zone(env, a), 0);
    uint16_t count, ox0, ox1, oy0, oy1, order, sides;
    uint64_t type;
    ASSERT_EQ(vek_get_nb_zones(env, &count), 0);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(vek_get_zone(env, a, &ox0, &ox1, &oy0, &oy1, &order, &sides, &type), 0);
    EXPECT_EQ(order, 0xFFFF);
    EXPECT_EQ(sides, 0);
    uint16_t c;
    ASSERT_EQ(vek_set_add_zone(env, 0, 7, &c), 0);
    EXPECT_EQ(c, a); // the freed slot is reused
    ASSERT_EQ(vek_set_clear_all_zones(env), 0);
    uint16_t shapes;
    ASSERT_EQ(vek_get_nb_gshapes(env, &shapes), 0);
    EXPECT_EQ(shapes, 0);
    vekD_destroy_vek(env);
    vekE_logger_destroy(logger);
}
