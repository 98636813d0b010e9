#include "preview/DocumentTracker.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

using namespace preview;

namespace {

class ScriptedDetector final : public RectangleDetector {
public:
    std::vector<std::vector<RectangleObservation>> script;
    size_t next = 0;
    std::vector<RectangleObservation> detect(const Frame&, bool) override
    {
        return next < script.size() ? script[next++] : std::vector<RectangleObservation>{};
    }
};

struct Counts {
    int enabled = 0, disabled = 0, redraws = 0;
    DocumentTrackingActions actions()
    {
        return {[this] { ++enabled; }, [this] { ++disabled; }, [this] { ++redraws; }};
    }
};

} // namespace

TEST(DocumentTracker, PlacesRectanglesAndClearsAfterFiveMisses)
{
    auto detector = std::make_shared<ScriptedDetector>();
    const RectangleObservation quarter{{0.25, 0.75}, {0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}};
    detector->script = {{quarter}};
    DocumentTracker tracker(detector);
    Frame display(1280, 720);
    DocumentFrameInputs in;
    in.renderRect = {60, 0, 1280, 720};
    Counts c;
    tracker.onFrame(display, in, c.actions());
    auto st = tracker.state();
    ASSERT_EQ(st.withPrevOffset.size(), 1u);
    EXPECT_EQ(st.withPrevOffset[0].topLeft, (PointD{380, 540}));
    EXPECT_EQ(st.withPrevOffset[0].bottomLeft, (PointD{380, 180}));
    EXPECT_EQ(st.withPrevOffset[0].bottomRight, (PointD{1020, 180}));
    EXPECT_EQ(c.enabled, 1);

    for (int i = 0; i < 5; ++i)
        tracker.onFrame(display, in, c.actions());
    EXPECT_EQ(tracker.state().withPrevOffset.size(), 1u); // five misses keep the rectangle
    EXPECT_EQ(c.disabled, 0);
    tracker.onFrame(display, in, c.actions());
    EXPECT_TRUE(tracker.state().withPrevOffset.empty()); // the sixth clears it
    EXPECT_EQ(c.disabled, 1);
}

TEST(DocumentTracker, ManualCornersFollowThePresentation)
{
    DocumentTracker tracker(std::make_shared<ScriptedDetector>());
    tracker.setManualCrop(true, {PointD{100, 50}, PointD{200, 50}, PointD{200, 150}, PointD{100, 150}}, 1);
    Frame display(8, 8);
    DocumentFrameInputs in;
    in.previewStatus = 0;
    in.fitScale = 0.5f;
    in.fitDiffX = 20;
    in.fitDiffY = 10;
    Counts c;
    tracker.onFrame(display, in, c.actions());
    EXPECT_EQ(tracker.state().manualCorners[0], (PointD{70, 35}));
    in.previewStatus = 1;
    tracker.onFrame(display, in, c.actions());
    EXPECT_EQ(tracker.state().manualCorners[0], (PointD{100, 50}));
    EXPECT_EQ(c.enabled, 2);
    in.multiPageSaving = true; // never re-enabled while a multi-page scan is saved
    tracker.onFrame(display, in, c.actions());
    EXPECT_EQ(c.enabled, 2);
}

// A grey desk in a 640 x 480 frame, with or without a light page on it.
static void paintDesk(Frame& picture, bool withPage)
{
    cv::Mat m(480, 640, CV_8UC4, picture.data(), picture.stride());
    m.setTo(cv::Scalar(60, 60, 60, 255));
    if (withPage) {
        const std::vector<cv::Point> page = {{200, 80}, {460, 100}, {440, 420}, {180, 400}};
        cv::fillConvexPoly(m, page, cv::Scalar(240, 240, 240, 255));
    }
}

TEST(DocumentTracker, DetectorsFindAPageOnADeskAndNothingOnAnEmptyDesk)
{
    struct Case {
        const char* name;
        std::shared_ptr<RectangleDetector> detector;
    };
    const Case cases[] = {
        {"opencv", std::make_shared<OpenCvRectangleDetector>()},
        {"corner search", std::make_shared<ImpRectangleDetector>()},
        {"corner search alone", std::make_shared<ImpRectangleDetector>(nullptr)},
        {"document crop", makeDocumentRectangleDetector()},
    };
    Frame page(640, 480), empty(640, 480);
    paintDesk(page, true);
    paintDesk(empty, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = c.detector->detect(page, false);
        ASSERT_EQ(found.size(), 1u);
        // Top left of the page at (200, 80) in rows: normalised with y up.
        EXPECT_NEAR(found[0].topLeft.x, 200.0 / 640, 0.02);
        EXPECT_NEAR(found[0].topLeft.y, 1 - 80.0 / 480, 0.02);
        EXPECT_NEAR(found[0].bottomRight.x, 440.0 / 640, 0.02);
        EXPECT_NEAR(found[0].bottomRight.y, 1 - 420.0 / 480, 0.02);
        EXPECT_NEAR(found[0].bottomLeft.x, 180.0 / 640, 0.02);
        EXPECT_NEAR(found[0].topRight.y, 1 - 100.0 / 480, 0.02);
        EXPECT_TRUE(c.detector->detect(empty, false).empty());
    }
}

// A till slip six times longer than wide, lying askew on a desk of nearly its grey, is a document
// to every detector (the outline limit is the corner search's own, seven times).
TEST(DocumentTracker, DetectorsFindANarrowSlip)
{
    Frame slip(720, 1280);
    cv::Mat m(1280, 720, CV_8UC4, slip.data(), slip.stride());
    m.setTo(cv::Scalar(150, 150, 150, 255));
    const std::vector<cv::Point> paper = {{300, 100}, {460, 112}, {420, 1140}, {260, 1128}};
    cv::fillConvexPoly(m, paper, cv::Scalar(225, 225, 225, 255));
    for (const auto& detector : std::vector<std::shared_ptr<RectangleDetector>>{
             std::make_shared<OpenCvRectangleDetector>(), std::make_shared<ImpRectangleDetector>(nullptr)}) {
        const auto found = detector->detect(slip, false);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(found[0].topLeft.x, 300.0 / 720, 0.02);
        EXPECT_NEAR(found[0].topLeft.y, 1 - 100.0 / 1280, 0.02);
        EXPECT_NEAR(found[0].bottomRight.x, 420.0 / 720, 0.02);
        EXPECT_NEAR(found[0].bottomRight.y, 1 - 1140.0 / 1280, 0.02);
    }
}

TEST(DocumentTracker, WithoutTheModuleTheFallbackAnswers)
{
    EXPECT_TRUE(ImpRectangleDetector().moduleLoaded());
    Frame page(640, 480);
    paintDesk(page, true);
    for (const char* path : {"/nonexistent/libquneimp.so", "libquneimp.so", ""}) {
        SCOPED_TRACE(path);
        ImpRectangleDetector missing(std::make_shared<OpenCvRectangleDetector>(), path);
        EXPECT_FALSE(missing.moduleLoaded());
        const auto found = missing.detect(page, false);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_NEAR(found[0].topLeft.x, 200.0 / 640, 0.02);
        EXPECT_TRUE(ImpRectangleDetector(nullptr, path).detect(page, false).empty());
    }
}

TEST(DocumentTracker, CornerSearchLeavesSeveralPagesAndMissesToItsFallback)
{
    auto fallback = std::make_shared<ScriptedDetector>();
    const RectangleObservation scripted{{0.1, 0.9}, {0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, 0.5f};
    fallback->script = {{scripted}, {scripted, scripted}};
    ImpRectangleDetector detector(fallback);
    Frame page(640, 480), empty(640, 480);
    paintDesk(page, true);
    paintDesk(empty, false);
    EXPECT_EQ(detector.detect(empty, false), std::vector<RectangleObservation>{scripted});
    EXPECT_EQ(detector.detect(page, true).size(), 2u);
    // A page the search finds needs no fallback.
    const auto found = detector.detect(page, false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0], scripted);
    EXPECT_EQ(fallback->next, 2u);
}
