#include "visualizer/OutputFiles.h"

#include "preview/FrameImage.h"
#include "preview/PictureFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>

namespace fs = std::filesystem;

namespace visualizer {

static std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

OutputIconChoice outputIconFor(const std::string& fileName)
{
    struct Row {
        std::array<const char*, 6> substrings;
        OutputIcon icon;
    };
    static constexpr std::array<Row, 5> TABLE = {{
        {{".jpg", ".jpeg", ".bmp", ".png", ".tif", ".tiff"}, OutputIcon::FilePicture},
        {{".pdf"}, OutputIcon::FilePDF},
        {{".xls", ".xlsx"}, OutputIcon::FileExcel},
        {{".doc", ".docx"}, OutputIcon::FileWord},
        {{".mp4", ".mov"}, OutputIcon::FileVideo},
    }};
    // The first substring found anywhere in the name decides, in the table's order.
    const std::string l = lower(fileName);
    for (const Row& row : TABLE)
        for (const char* s : row.substrings)
            if (s && l.find(s) != std::string::npos)
                return {row.icon, true};
    return {OutputIcon::FilePicture, false};
}

const char* outputIconName(OutputIcon icon)
{
    switch (icon) {
    case OutputIcon::FilePicture: return "FilePicture";
    case OutputIcon::FilePDF: return "FilePDF";
    case OutputIcon::FileExcel: return "FileExcel";
    case OutputIcon::FileWord: return "FileWord";
    case OutputIcon::FileVideo: return "FileVideo";
    }
    return "FilePicture";
}

QImage pictureThumbnail(const fs::path& path, QSize max)
{
    const preview::FramePtr frame = preview::readPictureFile(path, nullptr, {}, max.width(), max.height());
    QImage image = preview::imageOfFrame(frame.get());
    if (!image.isNull() && (image.width() > max.width() || image.height() > max.height()))
        image = image.scaled(max, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage movieFirstFrame(const fs::path& path, QSize max)
{
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return {};
    QImage image;
    AVCodecContext* dec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVCodec* codec = nullptr;
    int stream = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0)
        stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream >= 0 && codec && packet && frame) {
        dec = avcodec_alloc_context3(codec);
        if (dec && avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) >= 0 && avcodec_open2(dec, codec, nullptr) >= 0) {
            bool got = false;
            // A bounded number of packets: a broken file never keeps a worker busy for long.
            for (int n = 0; !got && n < 500 && av_read_frame(fmt, packet) >= 0; ++n) {
                if (packet->stream_index == stream && avcodec_send_packet(dec, packet) >= 0)
                    got = avcodec_receive_frame(dec, frame) >= 0;
                av_packet_unref(packet);
            }
            if (!got && avcodec_send_packet(dec, nullptr) >= 0)
                got = avcodec_receive_frame(dec, frame) >= 0;
            if (got && frame->width > 0 && frame->height > 0) {
                const QSize out = QSize(frame->width, frame->height).scaled(max, Qt::KeepAspectRatio).boundedTo(QSize(frame->width, frame->height));
                SwsContext* sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), out.width(), out.height(),
                                                 AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
                if (sws) {
                    image = QImage(out, QImage::Format_RGB32);
                    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
                    int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
                    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
                    sws_freeContext(sws);
                }
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&dec);
    avformat_close_input(&fmt);
    return image;
}

QImage ThumbnailCache::thumbnail(const fs::path& path)
{
    std::error_code ec;
    const auto mtime = fs::last_write_time(path, ec);
    if (ec)
        return {};
    const uintmax_t bytes = fs::file_size(path, ec);
    if (ec)
        return {};
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(path);
        if (it != entries_.end() && it->second.mtime == mtime && it->second.bytes == bytes)
            return it->second.image;
    }
    const OutputIconChoice choice = outputIconFor(path.filename().string());
    QImage image;
    if (choice.thumbnail && choice.icon == OutputIcon::FilePicture)
        image = pictureThumbnail(path, max_);
    else if (choice.thumbnail && choice.icon == OutputIcon::FileVideo)
        image = movieFirstFrame(path, max_);
    std::lock_guard lock(mutex_);
    entries_[path] = Entry{mtime, bytes, image};
    return image;
}

size_t ThumbnailCache::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

DeleteQuestion deleteQuestionFor(const std::vector<std::string>& selected)
{
    if (selected.size() == 1)
        return {selected[0], "Are you sure you want to delete selected file"};
    return {"Are you sure you want to delete selected files", ""};
}

bool moveFileToTrash(const fs::path& path, std::string* error)
{
    QFile file(QString::fromStdString(path.string()));
    if (file.moveToTrash()) // the freedesktop trash of the user's data folder
        return true;
    if (error)
        *error = file.errorString().toStdString();
    return false;
}

static bool fileManagerCall(const char* method, const std::vector<fs::path>& files)
{
    QStringList uris;
    for (auto& f : files)
        uris << QUrl::fromLocalFile(QString::fromStdString(f.string())).toString();
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1", method);
    call << uris << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage reply = bus.call(call, QDBus::Block, 2000); // bounded
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool showItemProperties(const std::vector<fs::path>& files) { return fileManagerCall("ShowItemProperties", files); }

bool revealInFileManager(const fs::path& fileOrFolder)
{
    if (fileManagerCall("ShowItems", {fileOrFolder}))
        return true;
    std::error_code ec;
    const fs::path folder = fs::is_directory(fileOrFolder, ec) ? fileOrFolder : fileOrFolder.parent_path();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
}

bool openWithDefaultApplication(const fs::path& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}

} // namespace visualizer
