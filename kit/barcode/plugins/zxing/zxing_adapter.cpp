// The ZXing adapter over Debian's zxing-cpp. That library keeps its assertions, and its
// downscaling pass can fail one while merging results on page-sized images, which aborts the
// whole process: pages are therefore always read at full size, without downscaling.
#define ZX_USE_UTF8 1
#include "zxing_adapter.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#define ZXING_EXPORT extern "C" __attribute__((visibility("default")))

using namespace zxing;

struct zxing::ZXingSession {
    uint8_t depth = 60;
    uint32_t enabled = 0; // bit per adapter type
    uint32_t max_symbols = 255;
};

namespace {

struct FormatMap {
    ZXingBarcodeType type;
    ZXing::BarcodeFormat format;
};
constexpr std::array<FormatMap, 13> FORMATS = {{
    {ZXING_QR_CODE, ZXing::BarcodeFormat::QRCode},
    {ZXING_AZTEC, ZXing::BarcodeFormat::Aztec},
    {ZXING_DATA_MATRIX, ZXing::BarcodeFormat::DataMatrix},
    {ZXING_PDF417, ZXing::BarcodeFormat::PDF417},
    {ZXING_CODABAR, ZXing::BarcodeFormat::Codabar},
    {ZXING_CODE_128, ZXing::BarcodeFormat::Code128},
    {ZXING_CODE_39, ZXing::BarcodeFormat::Code39},
    {ZXING_CODE_93, ZXing::BarcodeFormat::Code93},
    {ZXING_EAN_13, ZXing::BarcodeFormat::EAN13},
    {ZXING_EAN_8, ZXing::BarcodeFormat::EAN8},
    {ZXING_ITF, ZXing::BarcodeFormat::ITF},
    {ZXING_UPC_A, ZXing::BarcodeFormat::UPCA},
    {ZXING_UPC_E, ZXing::BarcodeFormat::UPCE},
}};

ZXingBarcodeType typeOf(ZXing::BarcodeFormat f)
{
    for (const FormatMap& m : FORMATS)
        if (m.format == f)
            return m.type;
    return ZXING_NONE;
}

// Sizes ZXing's int coordinates and our byte counts hold.
constexpr uint64_t MAX_PIXELS = uint64_t(1) << 28;

} // namespace

ZXING_EXPORT ZXingSession* ZXingCreateSession()
{
    try {
        return new ZXingSession;
    } catch (...) {
        return nullptr;
    }
}

ZXING_EXPORT void ZXingCloseSession(ZXingSession* session) { delete session; }

ZXING_EXPORT int ZXingSetWorkDepth(ZXingSession* session, uint8_t depth)
{
    if (!session)
        return ZXING_INVALID_ARGUMENT;
    session->depth = depth;
    return ZXING_OK;
}

ZXING_EXPORT int ZXingEnableBarcodeType(ZXingSession* session, ZXingBarcodeType type, bool enable)
{
    if (!session || type == ZXING_NONE || type > ZXING_UPC_E)
        return ZXING_INVALID_ARGUMENT;
    const uint32_t bit = uint32_t(1) << type;
    session->enabled = enable ? session->enabled | bit : session->enabled & ~bit;
    return ZXING_OK;
}

// Option 1: the most symbols one call reports (1 to 255).
ZXING_EXPORT int ZXingSetOption(ZXingSession* session, uint32_t option, uint32_t value)
{
    if (!session || option != 1 || value == 0 || value > 255)
        return ZXING_INVALID_ARGUMENT;
    session->max_symbols = value;
    return ZXING_OK;
}

ZXING_EXPORT int ZXingRecognize(ZXingSession* session, const uint8_t* pixels, uint32_t width, uint32_t height,
                                uint32_t /*resolution*/, ZXingColorMode mode, ZXingDetectedCallback detected,
                                void* detected_user, ZXingTimeoutCallback timeout, void* timeout_user)
{
    if (!session || !pixels || width == 0 || height == 0 || uint64_t(width) * height > MAX_PIXELS)
        return ZXING_INVALID_ARGUMENT;
    if (mode > ZXING_RGB)
        return ZXING_UNSUPPORTED_COLOR_MODE;
    auto timedOut = [&] { return timeout && timeout(timeout_user); };
    try {
        ZXing::BarcodeFormats formats;
        for (const FormatMap& m : FORMATS)
            if (session->enabled & (uint32_t(1) << m.type))
                formats |= m.format;
        if (formats.empty())
            return ZXING_OK;

        std::vector<uint8_t> grey;
        const uint8_t* data = pixels;
        ZXing::ImageFormat format = ZXing::ImageFormat::Lum;
        if (mode == ZXING_BILEVEL) {
            const size_t row = (size_t(width) + 7) / 8;
            grey.resize(size_t(width) * height);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    grey[size_t(y) * width + x] = (pixels[y * row + x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
            data = grey.data();
        } else if (mode == ZXING_RGB) {
            format = ZXing::ImageFormat::RGB;
        }
        const ZXing::ImageView image(data, int(width), int(height), format);

        ZXing::DecodeHints hints;
        hints.setFormats(formats);
        hints.setTryDownscale(false); // see the top of this file
        hints.setTryHarder(session->depth >= 30);
        hints.setTryRotate(session->depth >= 70);
        hints.setMaxNumberOfSymbols(uint8_t(session->max_symbols));

        if (timedOut())
            return ZXING_STOPPED;
        const ZXing::Results results = ZXing::ReadBarcodes(image, hints);
        for (const ZXing::Result& r : results) {
            if (!r.isValid())
                continue;
            const ZXingBarcodeType type = typeOf(r.format());
            if (type == ZXING_NONE)
                continue;
            if (timedOut())
                return ZXING_STOPPED;
            const ZXing::ByteArray& raw = r.bytes();
            const std::string text = raw.empty() ? r.text() : std::string(raw.begin(), raw.end());
            const ZXing::Position& p = r.position();
            int x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
            for (const auto& c : p) {
                x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
                y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
            }
            const int quarter = (((r.orientation() % 360) + 360 + 45) % 360) / 90;
            if (detected)
                detected(session, detected_user, type, text.c_str(), uint32_t(text.size()), 100,
                         ZXingRectangle{x0, y0, x1 - x0, y1 - y0}, ZXingOrientation(quarter), r.isMirrored());
        }
        return ZXING_OK;
    } catch (...) {
        return ZXING_INTERNAL_ERROR;
    }
}
