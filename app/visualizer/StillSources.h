// Where a still picture of the camera comes from: the ring of recent preview pictures (at
// once, from memory) or the camera's photo output (a new photo, waited for with a bound).
// Each writes a JPEG at the caller's path and tells whether it did.
#pragma once

#include "preview/Frame.h"
#include "preview/Picture.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace visualizer {

// A camera's photo output: takes one photo and hands the encoded JPEG (or an error) to the
// callback, on any thread. One request at a time.
class PhotoOutput {
public:
    virtual ~PhotoOutput() = default;
    virtual void capturePhoto(std::function<void(std::vector<uint8_t> jpeg, std::string error)> done) = 0;
};

// What the stills read of the preview: the live picture, the ring (slots 1..15) and its index.
struct StillPreview {
    std::function<preview::PicturePtr()> live;
    std::function<preview::PicturePtr(int slot)> ring;
    std::function<int64_t()> ringIndex;
};

// Ring slot read for a given index: the frame stored just before the newest one (1 -> 15,
// k -> k-1), 0 for the live picture.
int ringSlotBefore(int64_t nIdx);

// Writes a rendered picture as JPEG (quality 100); false for an empty picture or a failed write.
bool writePictureAsJpeg(const preview::PicturePtr& picture, const std::filesystem::path& path);
bool writeFrameAsJpeg(const preview::FramePtr& frame, const std::filesystem::path& path, int quality = 100);

class StillSources {
public:
    StillSources(StillPreview preview, std::shared_ptr<PhotoOutput> mainPhoto, std::shared_ptr<PhotoOutput> pipPhoto)
        : preview_(std::move(preview)), mainPhoto_(std::move(mainPhoto)), pipPhoto_(std::move(pipPhoto))
    {
    }

    // The bound of a photo wait; a camera that does not answer in time gives no still.
    void setPhotoTimeout(std::chrono::milliseconds t) { photoTimeout_ = t; }
    // App / USB_Main_Cap_New: a non-zero integer chooses the ring for the main camera.
    void setUseRing(bool ring) { useRing_.store(ring); }

    bool funcCapturePhotoOutput_Visualizer(const std::filesystem::path& path);
    bool funcCapturePhotoOutput_VisualizerPIP(const std::filesystem::path& path);
    bool funcUSBCaptureNew_Visualizer(const std::filesystem::path& path, int64_t nIdx);
    bool funcWiFiCaptureNew_Visualizer(const std::filesystem::path& path, int64_t nIdx);
    // The live picture as it is now (Wi-Fi without the ring).
    bool captureLivePicture(const std::filesystem::path& path);
    int64_t currentRingIndex() const { return preview_.ringIndex ? preview_.ringIndex() : 0; }
    bool useRing() const { return useRing_.load(); }

private:
    bool ringStill(const std::filesystem::path& path, int64_t nIdx, const char* who);
    bool photo(PhotoOutput* output, const std::filesystem::path& path, const char* who);

    StillPreview preview_;
    std::shared_ptr<PhotoOutput> mainPhoto_, pipPhoto_;
    std::chrono::milliseconds photoTimeout_{5000};
    std::atomic<bool> useRing_{false};
};

} // namespace visualizer
