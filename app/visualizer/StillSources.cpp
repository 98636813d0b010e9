#include "visualizer/StillSources.h"

#include "visualizer/ResolutionMarks.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace fs = std::filesystem;

namespace visualizer {

int ringSlotBefore(int64_t nIdx)
{
    if (nIdx == 1)
        return 15;
    if (nIdx >= 2 && nIdx <= 15)
        return int(nIdx - 1);
    return 0;
}

bool writeFrameAsJpeg(const preview::FramePtr& frame, const fs::path& path, int quality)
{
    if (!frame || frame->empty())
        return false;
    cv::Mat view(frame->height(), frame->width(), CV_8UC4, const_cast<uint8_t*>(frame->data()), frame->stride());
    cv::Mat bgr;
    cv::cvtColor(view, bgr, frame->format() == preview::PixelFormat::RGBA ? cv::COLOR_RGBA2BGR : cv::COLOR_BGRA2BGR);
    std::vector<uint8_t> bytes;
    if (!cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, quality}))
        return false;
    return writeFileAtomically(path, bytes);
}

bool writePictureAsJpeg(const preview::PicturePtr& picture, const fs::path& path)
{
    if (!picture || picture->width() <= 0 || picture->height() <= 0)
        return false;
    return writeFrameAsJpeg(picture->render(), path);
}

bool StillSources::ringStill(const fs::path& path, int64_t nIdx, const char* who)
{
    std::fprintf(stderr, "< %sCaptureNewMain: nIdx_ciImageV_Stream: %ld, [in]:%ld >\n", who, long(currentRingIndex()),
                 long(nIdx));
    const int slot = ringSlotBefore(nIdx);
    preview::PicturePtr picture;
    if (slot == 0) {
        std::fprintf(stderr, "< Using nIdx:default >\n");
        picture = preview_.live ? preview_.live() : nullptr;
    } else {
        std::fprintf(stderr, "< Using nIdx:%02d >\n", slot);
        picture = preview_.ring ? preview_.ring(slot) : nullptr;
    }
    return writePictureAsJpeg(picture, path);
}

bool StillSources::funcUSBCaptureNew_Visualizer(const fs::path& path, int64_t nIdx) { return ringStill(path, nIdx, "USB"); }
bool StillSources::funcWiFiCaptureNew_Visualizer(const fs::path& path, int64_t nIdx) { return ringStill(path, nIdx, "WiFi"); }

bool StillSources::captureLivePicture(const fs::path& path)
{
    return writePictureAsJpeg(preview_.live ? preview_.live() : nullptr, path);
}

bool StillSources::photo(PhotoOutput* output, const fs::path& path, const char* who)
{
    if (!output)
        return false;
    // The answer comes on the camera's thread; the wait is bounded and holds no lock of the
    // preview. A late answer finds the request abandoned and is dropped.
    struct Request {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        std::vector<uint8_t> jpeg;
        std::string error;
    };
    auto request = std::make_shared<Request>();
    output->capturePhoto([request](std::vector<uint8_t> jpeg, std::string error) {
        std::lock_guard lock(request->mutex);
        request->jpeg = std::move(jpeg);
        request->error = std::move(error);
        request->answered = true;
        request->done.notify_all();
    });
    std::unique_lock lock(request->mutex);
    if (!request->done.wait_for(lock, photoTimeout_, [&] { return request->answered; })) {
        std::fprintf(stderr, "<* CapturePhotoOutput %s: no photo within %ld ms *>\n", who, long(photoTimeout_.count()));
        return false;
    }
    if (!request->error.empty() || request->jpeg.empty()) {
        std::fprintf(stderr, "<* CapturePhotoOutput %s: %s *>\n", who, request->error.c_str());
        return false;
    }
    return writeFileAtomically(path, request->jpeg);
}

bool StillSources::funcCapturePhotoOutput_Visualizer(const fs::path& path)
{
    if (useRing_.load())
        return funcUSBCaptureNew_Visualizer(path, currentRingIndex());
    return photo(mainPhoto_.get(), path, "Visualizer");
}

bool StillSources::funcCapturePhotoOutput_VisualizerPIP(const fs::path& path)
{
    return photo(pipPhoto_.get(), path, "VisualizerPIP");
}

} // namespace visualizer
