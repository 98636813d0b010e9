// Stop motion: the frames of the film as numbered JPEG files in the frame folder, the strip's
// list of them, the capture of a new frame and the export of the film as a movie.
#pragma once

#include "visualizer/MovieWriter.h"
#include "visualizer/OutputNaming.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace visualizer {

struct StopMotionThumbObj {
    std::filesystem::path stringOfFile; // full path
    std::string strFilename;            // name in the folder
    bool isSelected = false;
};

// "%08ld.jpg" of a frame index.
std::string stopMotionFrameName(size_t index);
// The counter text "%@ / %ld".
std::string stopMotionCounterText(const std::string& position, size_t count);

// The film in film order. Belongs to the main thread. Every change keeps the rule that the
// file of the frame at index i is named "%08ld.jpg" of i, and no change replaces a file.
class StopMotionStrip {
public:
    explicit StopMotionStrip(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& folder() const { return folder_; }
    const std::vector<StopMotionThumbObj>& frames() const { return frames_; }
    size_t count() const { return frames_.size(); }
    std::optional<size_t> firstSelected() const;
    std::optional<size_t> lastSelected() const;

    // Reads the folder: its ".jpg" files in plain name order, the last one selected. Gives the
    // pixel size of the last picture (0 x 0 for an empty folder).
    cv::Size funcFindFilesIn_SharedPublicStopMotion();

    // Selection as the strip's click makes it: every other frame is deselected.
    void select(size_t index);
    void deselect(size_t index);

    // Renames files from `from` on so that their names follow their places again: order 1
    // after a removal (rising), order 2 after an insertion (falling). A name held by a file that
    // is not this frame's is never replaced; such a frame keeps its file name (and is logged).
    void resortData_CollectionView_StopMotionThumbList(size_t from, int order);

    // The context-menu operations. Each returns the counter position to show ("0" when empty),
    // or nothing when it did nothing.
    std::optional<std::string> rightClick_StopMotionThumbList_DeleteFrame();
    std::optional<std::string> rightClick_StopMotionThumbList_DuplicateFrame();
    std::optional<std::string> rightClick_StopMotionThumbList_ClearAll();

    // A captured frame (a file already in the folder under any name) is inserted after the
    // reference frame, or appended, or put in place of the reference frame (whose old file is
    // deleted). The reference frame is the last selected one, or the first when none is.
    // Returns the counter position.
    std::string addCapturedFrame(const std::filesystem::path& file, bool insert);

    // Moves every frame file to a folder beside the frame folder ("StopMotion_<date time>")
    // and empties the strip (frames of a size the camera cannot take).
    std::optional<std::filesystem::path> moveFramesAside(const std::string& stamp);

    // Copies the selected frame, or every frame in film order, to a place the user chose;
    // an existing file is never replaced (false then).
    bool saveSelected(const std::filesystem::path& target) const;
    size_t saveAll(const std::filesystem::path& folder) const;

private:
    bool renameFrame(size_t index);

    std::filesystem::path folder_;
    std::vector<StopMotionThumbObj> frames_;
};

// The still brought to the preview's zoom and orientation: centre of the picture enlarged by
// z (size kept), then turned by the rotation index (1 clockwise, 2 half, 3 anticlockwise,
// 4 upside down, 5 mirrored).
cv::Mat processStopMotionStill(const cv::Mat& bgr, float zoom, int64_t rotateIndex);

// Reads a still JPEG, processes it and writes it as a new frame file with quality 95 under a
// fresh name in the folder. Nothing when the still is missing or unreadable.
std::optional<std::filesystem::path> storeStopMotionStill(const std::filesystem::path& still,
                                                         const std::filesystem::path& folder, float zoom,
                                                         int64_t rotateIndex);

// Export.
int stopMotionFramesPerSecond(int64_t fpsIndex); // 1 2 3 4 5 6 8 9 10 12 24, any other 30

struct StopMotionExportRequest {
    std::string outputFormat = "1"; // "0" .mov, "1" .mp4
    std::string videoQuality = "1";
    std::string prefix;
    std::string namedBy = "0";
    std::filesystem::path outputFolder;
    int formatWidth = 0; // the selected camera format
    int formatHeight = 0;
    int64_t rotateIndex = 0;
    int64_t fpsIndex = 11;
};

struct StopMotionExportResult {
    bool saved = false;
    std::filesystem::path path;
    std::string message; // for the user when not saved
    size_t framesWritten = 0;
    size_t framesMissing = 0; // unreadable frame files (the previous picture stands in)
};

// Writes the frames in order, frame i shown at i / fps, into a movie in the output folder.
// `progress` is called with the number of frames done. On failure nothing is published and
// the frame files are left as they are.
StopMotionExportResult exportStopMotion(const std::vector<StopMotionThumbObj>& frames, const StopMotionExportRequest& request,
                                        const std::function<void(size_t)>& progress = {});

} // namespace visualizer
