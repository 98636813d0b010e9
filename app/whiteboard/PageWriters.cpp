#include "whiteboard/PageWriters.h"

#include "platform/LocalizedStrings.h"
#include "platform/StringFormat.h"

#include <QFile>
#include <QImageWriter>
#include <QSaveFile>

#include <hpdf.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace whiteboard {

std::string pageFileName(const std::string& prefix, const std::string& stamp, long index, const std::string& ext)
{
    return platform::formatString("%s_%s_p%03ld%s", prefix.c_str(), stamp.c_str(), index, ext.c_str());
}

std::string jpegPrefix(const std::string& chosen)
{
    const std::string ext = ".jpg";
    if (chosen.size() >= ext.size() && chosen.compare(chosen.size() - ext.size(), ext.size(), ext) == 0)
        return chosen.substr(0, chosen.size() - ext.size());
    return chosen;
}

int jpegQuality(const std::string& qualitySetting)
{
    long v = 0;
    try {
        v = std::stol(qualitySetting);
    } catch (...) {
        v = 0;
    }
    return v == 2 ? 95 : v == 1 ? 75 : 50;
}

namespace {

std::string cannotWrite(const std::filesystem::path& file, const std::string& why)
{
    return platform::tr("The page could not be saved.") + " " + file.filename().string() + (why.empty() ? "" : ": " + why);
}

} // namespace

PageWriteResult writeJpegPages(const std::vector<QImage>& pages, const std::string& prefix, const std::string& stamp,
                               int quality)
{
    PageWriteResult r;
    r.written.assign(pages.size(), false);
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::filesystem::path file = pageFileName(prefix, stamp, long(i));
        // Written beside its place and renamed when whole, so a failed write leaves no broken file.
        QSaveFile out(QString::fromStdString(file.string()));
        bool ok = !pages[i].isNull() && out.open(QIODevice::WriteOnly);
        if (ok) {
            QImageWriter writer(&out, "jpeg");
            writer.setQuality(quality);
            ok = writer.write(pages[i].convertToFormat(QImage::Format_RGB32));
            ok = ok && out.commit();
            if (!ok && r.error.empty())
                r.error = cannotWrite(file, out.errorString().toStdString());
        } else if (r.error.empty()) {
            r.error = cannotWrite(file, out.errorString().toStdString());
        }
        r.written[i] = ok;
        if (ok)
            r.files.push_back(file);
    }
    return r;
}

namespace {

void onHaruError(HPDF_STATUS error, HPDF_STATUS detail, void* user)
{
    auto* message = static_cast<std::string*>(user);
    if (message->empty())
        *message = platform::formatString("PDF error 0x%04X (%u)", unsigned(error), unsigned(detail));
}

} // namespace

PageWriteResult writePdfPages(const std::vector<QImage>& pages, const std::filesystem::path& path)
{
    PageWriteResult r;
    r.written.assign(pages.size(), false);
    std::string haruError;
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> pdf(HPDF_New(onHaruError, &haruError),
                                                                               HPDF_Free);
    if (!pdf) {
        r.error = cannotWrite(path, "out of memory");
        return r;
    }
    HPDF_SetCompressionMode(pdf.get(), HPDF_COMP_ALL);
    for (const QImage& picture : pages) {
        if (picture.isNull()) {
            r.error = cannotWrite(path, "a page has no picture");
            return r;
        }
        // Lossless: the pixels the page showed.
        const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
        QByteArray packed;
        packed.reserve(rgb.width() * rgb.height() * 3);
        for (int y = 0; y < rgb.height(); ++y)
            packed.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
        HPDF_Image image = HPDF_LoadRawImageFromMem(pdf.get(), reinterpret_cast<const HPDF_BYTE*>(packed.constData()),
                                                    HPDF_UINT(rgb.width()), HPDF_UINT(rgb.height()), HPDF_CS_DEVICE_RGB, 8);
        HPDF_Page page = image ? HPDF_AddPage(pdf.get()) : nullptr;
        if (!page) {
            r.error = cannotWrite(path, haruError);
            return r;
        }
        HPDF_Page_SetWidth(page, HPDF_REAL(rgb.width()));
        HPDF_Page_SetHeight(page, HPDF_REAL(rgb.height()));
        HPDF_Page_DrawImage(page, image, 0, 0, HPDF_REAL(rgb.width()), HPDF_REAL(rgb.height()));
    }
    // To a stream first, then through a save file: a full disk leaves the old file (or none).
    if (HPDF_SaveToStream(pdf.get()) != HPDF_OK) {
        r.error = cannotWrite(path, haruError);
        return r;
    }
    QByteArray bytes(int(HPDF_GetStreamSize(pdf.get())), Qt::Uninitialized);
    HPDF_UINT32 size = HPDF_UINT32(bytes.size());
    HPDF_ResetStream(pdf.get());
    if (HPDF_ReadFromStream(pdf.get(), reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size) != HPDF_OK &&
        size != HPDF_UINT32(bytes.size())) {
        r.error = cannotWrite(path, haruError);
        return r;
    }
    QSaveFile out(QString::fromStdString(path.string()));
    const bool ok = out.open(QIODevice::WriteOnly) && out.write(bytes.constData(), size) == qint64(size) && out.commit();
    if (!ok) {
        r.error = cannotWrite(path, out.errorString().toStdString());
        return r;
    }
    r.written.assign(pages.size(), true);
    r.files.push_back(path);
    return r;
}

} // namespace whiteboard
