#include "preview/CaptureSource.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <condition_variable>

using namespace preview;

TEST(SyntheticCapture, NumberedMovingPattern)
{
    FramePtr a = SyntheticCaptureSource::makeFrame(640, 480, 41);
    FramePtr b = SyntheticCaptureSource::makeFrame(640, 480, 42);
    EXPECT_EQ(SyntheticCaptureSource::readNumber(*a), 41);
    EXPECT_EQ(SyntheticCaptureSource::readNumber(*b), 42);
    EXPECT_NE(std::memcmp(a->data(), b->data(), a->byteSize()), 0); // it moves
    EXPECT_EQ(a->data()[3], 255); // opaque
}

TEST(SyntheticCapture, DeliversFramesInOrderUntilStopped)
{
    SyntheticCaptureSource source;
    ASSERT_TRUE(source.setFormat({320, 240, uint32_t(CaptureFourCC::YUYV), 60}));
    std::mutex m;
    std::condition_variable cv;
    std::vector<int64_t> numbers;
    source.setFrameHandler([&](FramePtr f) {
        std::lock_guard l(m);
        numbers.push_back(SyntheticCaptureSource::readNumber(*f));
        cv.notify_all();
    });
    ASSERT_TRUE(source.startRunning());
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(10), [&] { return numbers.size() >= 3; }));
    }
    source.stopRunning();
    EXPECT_FALSE(source.isRunning());
    std::lock_guard l(m);
    for (size_t i = 0; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], int64_t(i + 1));
}

TEST(CaptureConversion, FormatsAndBrokenBuffers)
{
    // A grey YUYV picture, the same as NV12, and as JPEG.
    const int w = 64, h = 32;
    std::vector<uint8_t> yuyv(size_t(w * h * 2));
    for (size_t i = 0; i < yuyv.size(); i += 2)
        yuyv[i] = 128, yuyv[i + 1] = 128;
    std::vector<uint8_t> nv12(size_t(w * h * 3 / 2), 128);
    cv::Mat grey(h, w, CV_8UC3, cv::Scalar(128, 128, 128));
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", grey, jpeg);

    struct Case {
        CaptureFourCC fourcc;
        std::vector<uint8_t> data;
        bool ok;
    } cases[] = {
        {CaptureFourCC::YUYV, yuyv, true},
        {CaptureFourCC::YUYV, std::vector<uint8_t>(yuyv.begin(), yuyv.begin() + 100), false}, // truncated
        {CaptureFourCC::NV12, nv12, true},
        {CaptureFourCC::NV12, std::vector<uint8_t>(w * h, 128), false},
        {CaptureFourCC::MJPEG, jpeg, true},
        {CaptureFourCC::MJPEG, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), false},
        {CaptureFourCC::MJPEG, std::vector<uint8_t>(500, 0xff), false},
    };
    for (const auto& c : cases) {
        FramePtr f = convertCapturedImage(c.data.data(), c.data.size(), {w, h, uint32_t(c.fourcc), 30});
        ASSERT_EQ(f != nullptr, c.ok) << uint32_t(c.fourcc) << " " << c.data.size();
        if (f) {
            const uint8_t* p = f->row(h / 2) + 4 * (w / 2);
            EXPECT_NEAR(p[0], 128, 6);
            EXPECT_NEAR(p[1], 128, 6);
            EXPECT_NEAR(p[2], 128, 6);
            EXPECT_EQ(p[3], 255);
        }
    }
}

TEST(CaptureConversion, YuyvOfOddWidthIsNoFrame)
{
    // YUYV carries pixels in pairs; an odd width is no YUYV frame, however many bytes come.
    const struct {
        int width, height;
        bool ok;
    } cases[] = {{1, 1, false}, {3, 4, false}, {51, 2, false}, {2, 1, true}, {52, 2, true}};
    for (const auto& c : cases) {
        std::vector<uint8_t> data(size_t(c.width + 1) * 2 * size_t(c.height), 128);
        FramePtr f = convertCapturedImage(data.data(), data.size(), {c.width, c.height, uint32_t(CaptureFourCC::YUYV), 30});
        EXPECT_EQ(f != nullptr, c.ok) << c.width << "x" << c.height;
    }
}

TEST(V4l2Capture, MissingDeviceIsAClearError)
{
    V4l2CaptureSource source("/nonexistent/video99");
    EXPECT_FALSE(source.setFormat({640, 480, uint32_t(CaptureFourCC::YUYV), 30}));
    EXPECT_FALSE(source.startRunning());
    EXPECT_NE(source.lastError().find("/nonexistent/video99"), std::string::npos);
    EXPECT_TRUE(V4l2CaptureSource::listFormats("/nonexistent/video99").empty());
}

// A still photo from an MJPEG stream is the camera's data only when it is a JPEG file of its own:
// with Huffman tables before the scan.
TEST(StillPhoto, HuffmanTablesBeforeTheScan)
{
    std::vector<uint8_t> whole;
    ASSERT_TRUE(cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)), whole));
    // The same data with every DHT segment cut out, as many UVC cameras send their frames.
    std::vector<uint8_t> stripped(whole.begin(), whole.begin() + 2);
    for (size_t at = 2; at + 4 <= whole.size();) {
        const size_t length = size_t(whole[at + 2]) << 8 | whole[at + 3];
        if (whole[at + 1] == 0xDA) {
            stripped.insert(stripped.end(), whole.begin() + long(at), whole.end());
            break;
        }
        if (whole[at + 1] != 0xC4)
            stripped.insert(stripped.end(), whole.begin() + long(at), whole.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    ASSERT_LT(stripped.size(), whole.size());
    const std::vector<uint8_t> garbage = {0xFF, 0xD8, 0x12, 0x34, 0x56};
    const struct {
        const char* name;
        const std::vector<uint8_t>& data;
        size_t bytes;
        bool tables;
    } cases[] = {
        {"whole JPEG", whole, whole.size(), true},
        {"tables cut out", stripped, stripped.size(), false},
        {"truncated before the tables", whole, 20, false},
        {"no marker after the start", garbage, garbage.size(), false},
        {"empty", garbage, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(preview::jpegHasHuffmanTables(c.data.data(), c.bytes), c.tables) << c.name;
}
