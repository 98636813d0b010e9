// The ZXing adapter: six flat functions over zxing-cpp that the ZXing plug-in reaches through
// its host's resolver. Callbacks run only during ZXingRecognize; texts live for one callback.
#pragma once

#include <cstdint>

namespace zxing {

enum ZXingBarcodeType : uint32_t {
    ZXING_NONE = 0,
    ZXING_QR_CODE = 1,
    ZXING_AZTEC = 2,
    ZXING_DATA_MATRIX = 3,
    ZXING_PDF417 = 4,
    ZXING_CODABAR = 5,
    ZXING_CODE_128 = 6,
    ZXING_CODE_39 = 7,
    ZXING_CODE_93 = 8,
    ZXING_EAN_13 = 9,
    ZXING_EAN_8 = 10,
    ZXING_ITF = 11,
    ZXING_UPC_A = 12,
    ZXING_UPC_E = 13,
};

enum ZXingColorMode : uint32_t {
    ZXING_BILEVEL = 0, // one bit a pixel, 1 = black, rows of ceil(width / 8) bytes
    ZXING_GREY = 1,    // one byte a pixel, rows of width bytes
    ZXING_RGB = 2,     // three bytes a pixel, rows of 3 * width bytes
};

enum ZXingOrientation : uint32_t { ZXING_UP = 0, ZXING_RIGHT = 1, ZXING_DOWN = 2, ZXING_LEFT = 3 };

struct ZXingRectangle {
    int32_t x, y, width, height;
};

enum ZXingStatus : int {
    ZXING_OK = 0,
    ZXING_INVALID_ARGUMENT = 1,
    ZXING_UNSUPPORTED_COLOR_MODE = 2,
    ZXING_INTERNAL_ERROR = 3,
    ZXING_STOPPED = 5, // the time-out callback asked to stop; what was reported stays valid
};

struct ZXingSession;

typedef void (*ZXingDetectedCallback)(void* adapter, void* user, ZXingBarcodeType type, const char* text,
                                      uint32_t length, uint8_t confidence, ZXingRectangle rectangle,
                                      ZXingOrientation orientation, bool mirrored);
typedef bool (*ZXingTimeoutCallback)(void* user);

} // namespace zxing

extern "C" {
zxing::ZXingSession* ZXingCreateSession();
void ZXingCloseSession(zxing::ZXingSession* session);
int ZXingSetWorkDepth(zxing::ZXingSession* session, uint8_t depth);
int ZXingEnableBarcodeType(zxing::ZXingSession* session, zxing::ZXingBarcodeType type, bool enable);
int ZXingSetOption(zxing::ZXingSession* session, uint32_t option, uint32_t value);
int ZXingRecognize(zxing::ZXingSession* session, const uint8_t* pixels, uint32_t width, uint32_t height,
                   uint32_t resolution, zxing::ZXingColorMode mode, zxing::ZXingDetectedCallback detected,
                   void* detected_user, zxing::ZXingTimeoutCallback timeout, void* timeout_user);
}
