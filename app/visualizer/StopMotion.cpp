#include "visualizer/StopMotion.h"

#include "core/StateCodes.h"
#include "preview/PictureFile.h"
#include "visualizer/Recorder.h"
#include "visualizer/ResolutionMarks.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace visualizer {

std::string stopMotionFrameName(size_t index)
{
    char text[32];
    std::snprintf(text, sizeof text, "%08ld.jpg", long(index));
    return text;
}

std::string stopMotionCounterText(const std::string& position, size_t count)
{
    return position + " / " + std::to_string(count);
}

std::optional<size_t> StopMotionStrip::firstSelected() const
{
    for (size_t i = 0; i < frames_.size(); ++i)
        if (frames_[i].isSelected)
            return i;
    return std::nullopt;
}

std::optional<size_t> StopMotionStrip::lastSelected() const
{
    for (size_t i = frames_.size(); i-- > 0;)
        if (frames_[i].isSelected)
            return i;
    return std::nullopt;
}

cv::Size StopMotionStrip::funcFindFilesIn_SharedPublicStopMotion()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        const std::string name = it->path().filename().string();
        if (name.find(".jpg") != std::string::npos && it->is_regular_file(sec))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    std::fprintf(stderr, "<* FindFiles %ld in StopMotion_Path *>\n", long(names.size()));
    frames_.clear();
    for (size_t i = 0; i < names.size(); ++i)
        frames_.push_back({folder_ / names[i], names[i], i + 1 == names.size()});
    if (frames_.empty())
        return {0, 0};
    const cv::Mat last = preview::readPictureFileBgr(frames_.back().stringOfFile);
    return last.empty() ? cv::Size(0, 0) : last.size();
}

void StopMotionStrip::select(size_t index)
{
    if (index >= frames_.size())
        return;
    for (auto& f : frames_)
        f.isSelected = false;
    frames_[index].isSelected = true;
}

void StopMotionStrip::deselect(size_t index)
{
    if (index < frames_.size())
        frames_[index].isSelected = false;
}

bool StopMotionStrip::renameFrame(size_t i)
{
    StopMotionThumbObj& f = frames_[i];
    const std::string expected = stopMotionFrameName(i);
    if (f.strFilename == expected)
        return true;
    const fs::path target = folder_ / expected;
    int err = renameNoReplace(f.stringOfFile, target);
    if (err == 0) {
        f.stringOfFile = target;
        f.strFilename = expected;
        return true;
    }
    if (err == ENOENT) {
        // The frame's file is gone: nothing to move, the record simply takes its place's name.
        std::error_code ec;
        if (!fs::exists(target, ec)) {
            f.stringOfFile = target;
            f.strFilename = expected;
            return true;
        }
    }
    std::fprintf(stderr, "<* StopMotion: %s stays, %s is taken (%s) *>\n", f.strFilename.c_str(), expected.c_str(),
                 std::strerror(err));
    return false;
}

void StopMotionStrip::resortData_CollectionView_StopMotionThumbList(size_t from, int order)
{
    const size_t n = frames_.size();
    if (n == 0)
        return;
    bool clean = true;
    if (order == 1) {
        for (size_t i = from; i < n; ++i)
            clean = renameFrame(i) && clean;
    } else if (order == 2) {
        for (size_t i = n; i-- > from;)
            clean = renameFrame(i) && clean;
    }
    if (clean)
        return;
    // The names were not in step: move every frame that is out of place to a name of its own
    // first, then to its place. Names held by files outside the film are still never replaced.
    for (size_t i = 0; i < n; ++i) {
        auto& f = frames_[i];
        if (f.strFilename == stopMotionFrameName(i))
            continue;
        const fs::path parked = temporaryPathIn(folder_, ".jpg");
        if (renameNoReplace(f.stringOfFile, parked) == 0) {
            f.stringOfFile = parked;
            f.strFilename = parked.filename().string();
        }
    }
    for (size_t i = 0; i < n; ++i)
        renameFrame(i);
}

std::optional<std::string> StopMotionStrip::rightClick_StopMotionThumbList_DeleteFrame()
{
    auto sel = firstSelected();
    if (frames_.empty() || !sel)
        return std::nullopt;
    const size_t i = *sel;
    std::error_code ec;
    fs::remove(frames_[i].stringOfFile, ec);
    frames_.erase(frames_.begin() + long(i));
    const size_t n = frames_.size();
    if (n == 0)
        return std::string("0");
    size_t position;
    if (i > n - 1) {
        select(n - 1);
        position = n;
    } else {
        select(i);
        position = i + 1;
    }
    resortData_CollectionView_StopMotionThumbList(i, 1);
    return std::to_string(position);
}

std::optional<std::string> StopMotionStrip::rightClick_StopMotionThumbList_DuplicateFrame()
{
    auto sel = firstSelected();
    if (!sel)
        return std::nullopt;
    const size_t k = *sel;
    // The copy is made under a fresh name first; a failed copy changes nothing.
    const fs::path copyPath = temporaryPathIn(folder_, ".jpg");
    std::error_code ec;
    if (!fs::copy_file(frames_[k].stringOfFile, copyPath, fs::copy_options::none, ec) || ec) {
        fs::remove(copyPath, ec);
        std::fprintf(stderr, "<* StopMotion: duplicate of %s failed *>\n", frames_[k].strFilename.c_str());
        return std::nullopt;
    }
    frames_[k].isSelected = false;
    const size_t l = k + 1;
    frames_.insert(frames_.begin() + long(l), StopMotionThumbObj{copyPath, copyPath.filename().string(), true});
    resortData_CollectionView_StopMotionThumbList(l, 2);
    return std::to_string(l + 1);
}

std::optional<std::string> StopMotionStrip::rightClick_StopMotionThumbList_ClearAll()
{
    if (frames_.empty())
        return std::nullopt;
    std::error_code ec;
    for (auto& f : frames_)
        fs::remove(f.stringOfFile, ec);
    frames_.clear();
    return std::string("0");
}

std::string StopMotionStrip::addCapturedFrame(const fs::path& file, bool insert)
{
    size_t r = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
        if (frames_[i].isSelected) {
            frames_[i].isSelected = false;
            r = i;
        }
    }
    StopMotionThumbObj record{file, file.filename().string(), true};
    if (insert || frames_.empty()) {
        size_t at;
        if (frames_.empty() || r == frames_.size() - 1)
            at = frames_.size();
        else
            at = r + 1;
        frames_.insert(frames_.begin() + long(at), record);
        resortData_CollectionView_StopMotionThumbList(at, 2);
        return std::to_string(at + 1);
    }
    // Replace: the replaced picture's file goes, so the folder keeps exactly the film.
    std::error_code ec;
    if (frames_[r].stringOfFile != file)
        fs::remove(frames_[r].stringOfFile, ec);
    frames_[r] = record;
    renameFrame(r);
    return std::to_string(r + 1);
}

std::optional<fs::path> StopMotionStrip::moveFramesAside(const std::string& stamp)
{
    const fs::path parent = folder_.parent_path();
    std::error_code ec;
    for (int i = 1; i < 100; ++i) {
        fs::path aside
            = parent / ("StopMotion_" + stamp + (i == 1 ? std::string() : std::string("_").append(std::to_string(i))));
        if (renameNoReplace(folder_, aside) == 0) {
            fs::create_directories(folder_, ec);
            frames_.clear();
            return aside;
        }
        if (fs::exists(aside, ec))
            continue;
        break;
    }
    return std::nullopt;
}

bool StopMotionStrip::saveSelected(const fs::path& target) const
{
    auto sel = firstSelected();
    if (!sel)
        return false;
    std::error_code ec;
    return fs::copy_file(frames_[*sel].stringOfFile, target, fs::copy_options::none, ec) && !ec;
}

size_t StopMotionStrip::saveAll(const fs::path& folder) const
{
    size_t copied = 0;
    for (auto& f : frames_) {
        std::error_code ec;
        if (fs::copy_file(f.stringOfFile, folder / f.strFilename, fs::copy_options::none, ec) && !ec)
            ++copied;
    }
    return copied;
}

cv::Mat processStopMotionStill(const cv::Mat& bgr, float zoom, int64_t rotateIndex)
{
    cv::Mat out = bgr;
    const int w = bgr.cols, h = bgr.rows;
    const int zw = int(zoom * float(w)), zh = int(zoom * float(h)); // single precision, truncated
    if ((zw != w || zh != h) && zw >= w && zh >= h) {
        cv::Mat big;
        cv::resize(bgr, big, cv::Size(zw, zh), 0, 0, cv::INTER_LINEAR);
        out = big(cv::Rect((zw - w) / 2, (zh - h) / 2, w, h)).clone();
    }
    cv::Mat turned;
    switch (rotateIndex) {
    case kRotateCW: cv::rotate(out, turned, cv::ROTATE_90_CLOCKWISE); return turned;
    case kRotate180: cv::rotate(out, turned, cv::ROTATE_180); return turned;
    case kRotateCCW: cv::rotate(out, turned, cv::ROTATE_90_COUNTERCLOCKWISE); return turned;
    case kFlipV: cv::flip(out, turned, 0); return turned;
    case kFlipH: cv::flip(out, turned, 1); return turned;
    default: return out;
    }
}

std::optional<fs::path> storeStopMotionStill(const fs::path& still, const fs::path& folder, float zoom, int64_t rotateIndex)
{
    cv::Mat picture = cv::imread(still.string(), cv::IMREAD_COLOR);
    if (picture.empty())
        return std::nullopt;
    std::vector<uint8_t> bytes;
    if (!cv::imencode(".jpg", processStopMotionStill(picture, zoom, rotateIndex), bytes, {cv::IMWRITE_JPEG_QUALITY, 95}))
        return std::nullopt;
    const fs::path file = temporaryPathIn(folder, ".jpg");
    FILE* f = std::fopen(file.c_str(), "wbx");
    if (!f)
        return std::nullopt;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        std::error_code ec;
        fs::remove(file, ec);
        return std::nullopt;
    }
    return file;
}

int stopMotionFramesPerSecond(int64_t fpsIndex)
{
    static constexpr std::array FPS = {1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 24, 30};
    static_assert(FPS.size() == 12);
    return fpsIndex >= 0 && fpsIndex < int64_t(FPS.size()) ? FPS[size_t(fpsIndex)] : 30;
}

// The picture drawn at the bottom-left corner of a black video-sized canvas, not scaled: a
// smaller one leaves black at the top and right, a larger one is cut there.
static cv::Mat placeOnCanvas(const cv::Mat& picture, int w, int h)
{
    if (picture.cols == w && picture.rows == h)
        return picture;
    cv::Mat canvas(h, w, CV_8UC3, cv::Scalar(0, 0, 0));
    const int cw = std::min(picture.cols, w), ch = std::min(picture.rows, h);
    picture(cv::Rect(0, picture.rows - ch, cw, ch)).copyTo(canvas(cv::Rect(0, h - ch, cw, ch)));
    return canvas;
}

StopMotionExportResult exportStopMotion(const std::vector<StopMotionThumbObj>& frames, const StopMotionExportRequest& r,
                                        const std::function<void(size_t)>& progress)
{
    StopMotionExportResult result;
    auto ext = movieExtensionFromOutputFormat(r.outputFormat);
    const NamedBy namedBy = namedByForMovie(r.namedBy);
    if (frames.empty()) {
        result.message = "There are no frames to export.";
        return result;
    }
    if (!ext || namedBy == NamedBy::None) {
        result.message = "The stop-motion output settings are not valid.";
        return result;
    }
    if (!isSafeFileNamePrefix(r.prefix)) {
        result.message = "The stop-motion file-name prefix may not contain \"/\" or \"..\".";
        return result;
    }
    int w = r.formatWidth, h = r.formatHeight;
    if (isQuarterTurn(r.rotateIndex))
        std::swap(w, h);
    std::fprintf(stderr, "< Export %dx%d >\n", w, h);
    const int fps = stopMotionFramesPerSecond(r.fpsIndex);
    MovieSettings m;
    m.container = *ext == ".mov" ? MovieContainer::Mov : MovieContainer::Mp4;
    m.width = w;
    m.height = h;
    m.videoBitRate = int64_t(w) * int64_t(h) * recordingBitRateFactor(r.videoQuality);
    m.keyFrameInterval = 30;
    m.timeBaseDen = fps;
    m.nominalFrameRate = fps;
    m.x264Preset = "medium"; // not real time: the better compression is worth the wait

    std::error_code ec;
    if (!fs::is_directory(r.outputFolder, ec)) {
        result.message = "The output folder " + r.outputFolder.string() + " does not exist.";
        return result;
    }
    const fs::path partial = temporaryPathIn(r.outputFolder, *ext);
    bool ok;
    {
        MovieWriter writer;
        ok = writer.open(partial, m);
        cv::Mat previous;
        for (size_t i = 0; ok && i < frames.size(); ++i) {
            cv::Mat picture = preview::readPictureFileBgr(frames[i].stringOfFile);
            if (picture.empty()) {
                ++result.framesMissing;
                picture = previous.empty() ? cv::Mat(h, w, CV_8UC3, cv::Scalar(0, 0, 0)) : previous;
            }
            cv::Mat placed = placeOnCanvas(picture, w & ~1, h & ~1);
            ok = writer.writeVideo(placed.data, placed.cols, placed.rows, int(placed.step), PixelLayout::BGR, int64_t(i));
            previous = picture;
            if (ok) {
                ++result.framesWritten;
                if (progress)
                    progress(i + 1);
            }
        }
        ok = ok && writer.finish();
        if (!ok)
            result.message = "The stop-motion video could not be written: " + writer.error() + ". The frames are kept.";
    }
    if (!ok) {
        fs::remove(partial, ec);
        return result;
    }
    PublishResult published = publishWithoutOverwrite(partial, {r.outputFolder, r.prefix, namedBy, *ext});
    if (!published.path) {
        fs::remove(partial, ec);
        result.message = "The stop-motion video could not be saved: " + published.error + ". The frames are kept.";
        return result;
    }
    result.saved = true;
    result.path = *published.path;
    return result;
}

} // namespace visualizer
