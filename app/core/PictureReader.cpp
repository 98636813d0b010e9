#include "core/PictureReader.h"

#include "platform/LocalizedStrings.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <array>

namespace core {
namespace {

constexpr std::array kAcceptedFormats = {"tiff", "jpeg", "jpg", "bmp", "png"};

PictureRead refuse(const std::string& why) { return {QImage(), why, {}}; }

// Whether the file's bytes end before its picture does: a PNG without its end chunk, a JPEG
// without its end marker.
bool cutShort(QIODevice& device)
{
    const qint64 size = device.size();
    if (size < 12 || !device.isReadable() || !device.seek(0))
        return false;
    const QByteArray head = device.read(8);
    device.seek(size - 12);
    const QByteArray tail = device.read(12);
    if (head.startsWith("\x89PNG"))
        return !tail.contains("IEND");
    if (head.startsWith("\xFF\xD8"))
        return !tail.endsWith("\xFF\xD9");
    return false;
}

// The pages of a TIFF: its chain of directories, followed through the file (each directory's
// offset checked, a loop or a chain past the file's end stopping the count). 1 for any other file.
int tiffPages(QIODevice& device)
{
    constexpr int kMostPages = 100000;
    const qint64 size = device.size();
    if (size < 8 || !device.seek(0))
        return 1;
    const QByteArray head = device.read(8);
    const bool little = head.startsWith("II*"), big = head.startsWith("MM\x00*");
    if (!little && !big) {
        device.seek(0);
        return 1;
    }
    const auto number = [&](const QByteArray& b, int at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint32_t(uint8_t(b[at + (little ? i : bytes - 1 - i)])) << (8 * i);
        return v;
    };
    int pages = 0;
    qint64 seen = 0; // offsets only grow in a sound chain: one that turns back is a loop
    for (uint32_t at = number(head, 4, 4); at != 0 && at + 2 <= size && at > seen && pages < kMostPages;) {
        seen = at;
        device.seek(at);
        const uint32_t entries = number(device.read(2), 0, 2);
        if (at + 2 + 12 * qint64(entries) + 4 > size)
            break;
        ++pages;
        device.seek(at + 2 + 12 * qint64(entries));
        at = number(device.read(4), 0, 4);
    }
    device.seek(0);
    return std::max(1, pages);
}

PictureRead readFrom(QIODevice& device, const PictureLimits& limits)
{
    // A picture of several pages (a TIFF's) is opened at its first: said with it.
    const int pages = tiffPages(device);
    QImageReader reader(&device);
    reader.setDecideFormatFromContent(true);
    // Phones store upright photographs as turned pixels plus an EXIF orientation.
    reader.setAutoTransform(true);
    const QByteArray format = reader.format().toLower();
    bool accepted = false;
    for (const char* f : kAcceptedFormats)
        accepted = accepted || format == f;
    if (!accepted)
        return refuse(platform::tr("The file is not a picture that can be opened."));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refuse(platform::tr("The picture file is damaged and cannot be opened."));
    if (size.width() > limits.maxSide || size.height() > limits.maxSide ||
        int64_t(size.width()) * size.height() > limits.maxPixels)
        return refuse(platform::tr("The picture is too large to be opened."));
    // The header's size was checked; the allocation limit also covers decoders whose header size
    // and decoded size differ.
    reader.setAllocationLimit(int((limits.maxPixels * 4) >> 20) + 1);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return refuse(cutShort(device) ? platform::tr("The picture file is cut short and cannot be opened.")
                                       : platform::tr("The picture file is damaged and cannot be opened."));
    if (image.width() > limits.maxSide || image.height() > limits.maxSide)
        return refuse(platform::tr("The picture is too large to be opened."));
    const std::string note =
        pages > 1 ? platform::tr("The picture file holds several pages: only its first page is opened.") : std::string();
    return {image.convertToFormat(QImage::Format_ARGB32_Premultiplied), {}, note};
}

} // namespace

PictureRead readPictureFile(const std::filesystem::path& path, const PictureLimits& limits)
{
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return refuse(platform::tr("This is a folder, not a picture file."));
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return refuse(platform::tr("The picture file cannot be read."));
    if (file.size() == 0)
        return refuse(platform::tr("The picture file is empty."));
    return readFrom(file, limits);
}

PictureRead readPictureBytes(const QByteArray& bytes, const PictureLimits& limits)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readFrom(buffer, limits);
}

} // namespace core
