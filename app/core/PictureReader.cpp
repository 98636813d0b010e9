#include "core/PictureReader.h"

#include "platform/LocalizedStrings.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <array>

namespace core {
namespace {

constexpr std::array kAcceptedFormats = {"tiff", "jpeg", "jpg", "bmp", "png"};

PictureRead refuse(const std::string& why) { return {QImage(), why}; }

PictureRead readFrom(QIODevice& device, const PictureLimits& limits)
{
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
        return refuse(platform::tr("The picture file is damaged and cannot be opened."));
    if (image.width() > limits.maxSide || image.height() > limits.maxSide)
        return refuse(platform::tr("The picture is too large to be opened."));
    return {image.convertToFormat(QImage::Format_ARGB32_Premultiplied), {}};
}

} // namespace

PictureRead readPictureFile(const std::filesystem::path& path, const PictureLimits& limits)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly))
        return refuse(platform::tr("The picture file cannot be read."));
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
