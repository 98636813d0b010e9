#include "visualizer/Snapshot.h"

#include "tool_run.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <thread>

namespace fs = std::filesystem;
using namespace visualizer;

namespace {

// A still whose pixel at (x, y) (rows from the top) holds x in blue and y in green.
preview::FramePtr codedStill(int w, int h)
{
    auto f = std::make_shared<preview::Frame>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f->row(y) + 4 * x;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = 0, p[3] = 255;
        }
    return f;
}

preview::FramePtr solid(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255)
{
    auto f = std::make_shared<preview::Frame>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = f->row(y) + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = a;
        }
    return f;
}

// Pixel at column x and row y counted from the top.
cv::Vec4b at(const preview::FramePtr& f, int x, int y)
{
    const uint8_t* p = f->row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(SnapshotComposition, ZoomCropAndTurn)
{
    struct Case {
        int stillW, stillH, liveW, liveH;
        float zoom;
        int64_t rotate;
        int outW, outH;
        // Expected source coordinates (of the coded still) of the output's top-left pixel.
        int srcX, srcY;
    };
    const Case cases[] = {
        {40, 20, 40, 20, 1.0f, 0, 40, 20, 0, 0},   // the whole still
        {60, 30, 40, 20, 1.0f, 0, 40, 20, 10, 5},  // a larger still: its centre
        {40, 20, 40, 20, 1.0f, 5, 40, 20, 39, 0},  // mirrored left to right
        {40, 20, 40, 20, 1.0f, 4, 40, 20, 0, 19},  // upside down
        {40, 20, 40, 20, 1.0f, 2, 40, 20, 39, 19}, // half turn
        {40, 20, 40, 20, 1.0f, 1, 20, 40, 0, 19},  // quarter turn clockwise: the bottom-left comes to the top-left
        {40, 20, 40, 20, 1.0f, 3, 20, 40, 39, 0},  // anticlockwise: the top-right comes to the top-left
    };
    for (const auto& c : cases) {
        SnapshotGeometry g;
        g.liveWidth = c.liveW, g.liveHeight = c.liveH, g.zoom = c.zoom, g.rotateIndex = c.rotate;
        std::string why;
        auto picture = composeSnapshot(codedStill(c.stillW, c.stillH), nullptr, nullptr, g, &why);
        ASSERT_TRUE(picture) << why;
        auto f = picture->render();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->width(), c.outW) << c.rotate;
        EXPECT_EQ(f->height(), c.outH) << c.rotate;
        auto p = at(f, 0, 0);
        EXPECT_NEAR(p[0], c.srcX, 1) << "rotate " << c.rotate << " still " << c.stillW;
        EXPECT_NEAR(p[1], c.srcY, 1) << "rotate " << c.rotate << " still " << c.stillW;
    }
    // Zoom 2 keeps the centre window: the output's top-left comes from (10, 5) of a 40 x 20 still.
    SnapshotGeometry g;
    g.liveWidth = 40, g.liveHeight = 20, g.zoom = 2.0f;
    auto z = composeSnapshot(codedStill(40, 20), nullptr, nullptr, g)->render();
    EXPECT_EQ(z->width(), 40);
    EXPECT_NEAR(at(z, 0, 0)[0], 10, 1);
    EXPECT_NEAR(at(z, 0, 0)[1], 5, 1);
}

TEST(SnapshotComposition, PictureInPictureCorners)
{
    EXPECT_EQ(snapshotPipSize(1920, 1080), (preview::SizeI{480, 270}));
    struct Case {
        int position;
        int64_t rotate;
        bool top, right; // where the PIP must sit on screen
    };
    const Case cases[] = {{1, 0, false, false}, {2, 0, true, false}, {3, 0, true, true}, {4, 0, false, true},
                          {0, 0, false, false}, {5, 0, false, false}, {3, 1, true, true}};
    for (const auto& c : cases) {
        SnapshotGeometry g;
        g.liveWidth = 64, g.liveHeight = 32, g.mergePip = true, g.mergePosition = c.position, g.rotateIndex = c.rotate;
        auto f = composeSnapshot(solid(64, 32, 0, 0, 0), solid(10, 10, 0, 0, 255), nullptr, g)->render();
        const int w = f->width(), h = f->height();
        // The PIP is 16 x 8 (a quarter of the live height, the live aspect), flush in the corner.
        // Its edge pixels are blended by the stretch: look one pixel inside and two outside.
        const int x = c.right ? w - 2 : 1, y = c.top ? 1 : h - 2;
        EXPECT_GT(at(f, x, y)[2], 200) << "position " << c.position;
        const int innerX = c.right ? w - 15 : 14, innerY = c.top ? 6 : h - 7;
        EXPECT_GT(at(f, innerX, innerY)[2], 200) << "position " << c.position;
        const int outX = c.right ? w - 19 : 18, outY = c.top ? 10 : h - 11;
        EXPECT_LT(at(f, outX, y)[2], 50) << "position " << c.position;
        EXPECT_LT(at(f, x, outY)[2], 50) << "position " << c.position;
    }
}

TEST(SnapshotComposition, AnnotationLayerAndSoftwareInterpolation)
{
    SnapshotGeometry g;
    g.liveWidth = 32, g.liveHeight = 16;
    // A fully transparent layer leaves the picture unchanged.
    auto plain = composeSnapshot(solid(32, 16, 10, 20, 30), nullptr, solid(32, 16, 0, 0, 0, 0), g)->render();
    EXPECT_EQ(at(plain, 5, 5), cv::Vec4b(10, 20, 30, 255));
    // An opaque stroke in the layer is drawn over it.
    auto layer = std::make_shared<preview::Frame>(32, 16);
    std::fill(layer->data(), layer->data() + layer->byteSize(), 0);
    uint8_t* p = layer->row(3) + 4 * 4;
    p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;
    auto drawn = composeSnapshot(solid(32, 16, 10, 20, 30), nullptr, layer, g)->render();
    EXPECT_EQ(at(drawn, 4, 3), cv::Vec4b(0, 255, 0, 255));
    // Offered at twice the camera's size: scaled by 2 in both directions.
    g.swInterpolation = true, g.formatWidth = 64, g.formatHeight = 32, g.dependWidth = 32, g.dependHeight = 16;
    std::string log;
    auto up = composeSnapshot(solid(32, 16, 10, 20, 30), nullptr, nullptr, g, nullptr,
                              [&](const std::string& line) { log += line; })->render();
    EXPECT_EQ(up->width(), 64);
    EXPECT_EQ(up->height(), 32);
    EXPECT_EQ(log, "< Snapshot: Capture4Main with Zoom/Crop/Rotate/Move >\n< Snapshot: Capture4Main with Combine PIP >\n"
                   "< Snapshot: Capture4Main with Combine Annotations >\n< Snapshot: Capture4Main with SWInt. Final >\n");
}

TEST(SnapshotComposition, NoStillOrNoLivePictureIsAnError)
{
    SnapshotGeometry g;
    std::string why;
    EXPECT_FALSE(composeSnapshot(nullptr, nullptr, nullptr, {64, 32}, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(composeSnapshot(solid(8, 8, 0, 0, 0), nullptr, nullptr, g, &why)); // live picture of zero size
    g.liveWidth = 8, g.liveHeight = 8, g.mergePip = true;
    EXPECT_TRUE(composeSnapshot(solid(8, 8, 0, 0, 0), nullptr, nullptr, g)); // a missing PIP still is left out
}

TEST(StillSources, RingSlotBeforeTheNewest)
{
    const std::pair<int64_t, int> cases[] = {{0, 0}, {1, 15}, {2, 1}, {15, 14}, {16, 0}, {-3, 0}};
    for (auto [idx, slot] : cases)
        EXPECT_EQ(ringSlotBefore(idx), slot) << idx;
}

namespace {

class FakePhoto : public PhotoOutput {
public:
    enum class Mode { Answer, Fail, Silent } mode = Mode::Answer;
    void capturePhoto(std::function<void(std::vector<uint8_t>, std::string)> done) override
    {
        if (mode == Mode::Silent) {
            pending_ = std::move(done); // never answers while the caller waits
            return;
        }
        std::thread([this, done = std::move(done)] {
            if (mode == Mode::Fail)
                return done({}, "the camera is gone");
            cv::Mat m(40, 64, CV_8UC3, cv::Scalar(0, 0, 200));
            std::vector<uint8_t> jpeg;
            cv::imencode(".jpg", m, jpeg);
            done(jpeg, {});
        }).detach();
    }
    ~FakePhoto() override
    {
        if (pending_)
            pending_({}, "late");
    }

private:
    std::function<void(std::vector<uint8_t>, std::string)> pending_;
};

struct Harness {
    capture_test::TempFolder out, temp;
    std::shared_ptr<FakePhoto> photo = std::make_shared<FakePhoto>();
    preview::PicturePtr live = preview::Picture::fromFrame(solid(64, 40, 0, 200, 0));
    StillSources stills{StillPreview{[this] { return live; }, [this](int) { return live; }, [] { return int64_t(3); }},
                        photo, photo};
    std::vector<std::string> calls;
    std::vector<std::string> told;
    SnapshotHooks hooks()
    {
        SnapshotHooks h;
        h.disableComponentWhenSnapshotStart = [this] { calls.push_back("disable"); };
        h.enableComponentWhenSnapshotFinish = [this] { calls.push_back("enable"); };
        h.playCaptureSound = [this] { calls.push_back("sound"); };
        h.updateTableViewOutput = [this] { calls.push_back("refresh"); };
        h.afterAnnotations = [this](bool fit) { calls.push_back(fit ? "fit" : "keep"); };
        h.tellUser = [this](const std::string& m) { told.push_back(m); };
        h.geometry = [] {
            SnapshotGeometry g;
            g.liveWidth = 64, g.liveHeight = 40;
            return g;
        };
        h.fileSettings = [this] { return SnapshotFileSettings{out.path(), "2", "1", "IMG_", "0"}; };
        return h;
    }
};

} // namespace

TEST(SnapshotSequence, WritesThePictureAndRunsTheEndSteps)
{
    for (bool ring : {false, true}) {
        Harness h;
        h.stills.setUseRing(ring);
        SnapshotSequence seq(h.stills, h.hooks(), h.temp.path());
        auto r = seq.threadFunc_Snapshot("20250302_143005");
        ASSERT_EQ(r.status, SnapshotFileResult::Status::Saved) << r.error;
        EXPECT_EQ(r.path, fs::path(h.out.path()) / "IMG_0000.png");
        cv::Mat m = cv::imread(r.path.string());
        EXPECT_EQ(m.size(), cv::Size(64, 40));
        // The photo is red, the ring picture green.
        EXPECT_EQ(m.at<cv::Vec3b>(20, 32)[ring ? 1 : 2] > 150, true);
        EXPECT_TRUE(fs::is_empty(h.temp.path())) << "a temporary still was left";
        EXPECT_EQ(h.calls, (std::vector<std::string>{"disable", "sound", "keep", "refresh", "enable"}));
        EXPECT_TRUE(seq.isSnapshotFinish());
        EXPECT_TRUE(h.told.empty());
    }
}

TEST(SnapshotSequence, ACameraThatDoesNotAnswerEndsTheSnapshotInTime)
{
    for (auto mode : {FakePhoto::Mode::Silent, FakePhoto::Mode::Fail}) {
        Harness h;
        h.photo->mode = mode;
        h.stills.setPhotoTimeout(std::chrono::milliseconds(200));
        SnapshotSequence seq(h.stills, h.hooks(), h.temp.path());
        auto r = seq.threadFunc_Snapshot("20250302_143006");
        EXPECT_EQ(r.status, SnapshotFileResult::Status::Failed);
        ASSERT_EQ(h.told.size(), 1u);
        EXPECT_NE(h.told[0].find("could not be taken"), std::string::npos);
        EXPECT_TRUE(fs::is_empty(h.out.path()));
        EXPECT_EQ(h.calls, (std::vector<std::string>{"disable", "keep", "refresh", "enable"}));
        EXPECT_TRUE(seq.isSnapshotFinish());
    }
}

// A format setting the program does not know writes nothing, and the user learns why.
TEST(SnapshotSequence, AnUnknownFormatIsToldNotPassedOver)
{
    for (const char* format : {"4", "-1", "PNG", ""}) {
        SCOPED_TRACE(format);
        Harness h;
        SnapshotHooks hooks = h.hooks();
        hooks.fileSettings = [&h, format] { return SnapshotFileSettings{h.out.path(), format, "1", "IMG_", "0"}; };
        SnapshotSequence seq(h.stills, hooks, h.temp.path());
        auto r = seq.threadFunc_Snapshot("20250302_143008");
        EXPECT_EQ(r.status, SnapshotFileResult::Status::NoFormat);
        ASSERT_EQ(h.told.size(), 1u);
        EXPECT_NE(h.told[0].find("not saved"), std::string::npos) << h.told[0];
        EXPECT_TRUE(fs::is_empty(h.out.path()));
    }
}

TEST(SnapshotSequence, WifiUsesTheLivePictureWithoutTheRing)
{
    Harness h;
    SnapshotSequence seq(h.stills, h.hooks(), h.temp.path());
    auto r = seq.threadFunc_WifiSnapshot("20250302_143007");
    ASSERT_EQ(r.status, SnapshotFileResult::Status::Saved) << r.error;
    cv::Mat m = cv::imread(r.path.string());
    EXPECT_GT(m.at<cv::Vec3b>(20, 32)[1], 150);
}
