// qunebarcodeextwrapper: QR Code and Aztec through the ZXing adapter, reached by name through
// the host's resolver.
#include "plugin_exports.h"
#include "qr_encoding.h"
#include "zxing_adapter.h"

#include <array>
#include <cstring>

class CZXingEngineProperties {
public:
    static constexpr std::array<Qune::QUNE_BARCODE_TYPE, 2> xSupportedBarcodeTypes = {31, 33};
    static constexpr std::array<Qune::QUNE_BARCODE_CAPABILITY, 2> xSupportedCapabilities = {2, 4};
};

class CZXingBarcodeLibraryWrapper : public CLibraryWrapper {
public:
    CZXingBarcodeLibraryWrapper(uint32_t library_id, QuneBarcodeResolver resolver)
        : CLibraryWrapper(library_id, resolver)
    {
        LoadFunction(m_create, "ZXingCreateSession");
        LoadFunction(m_close, "ZXingCloseSession");
        LoadFunction(m_setWorkDepth, "ZXingSetWorkDepth");
        LoadFunction(m_enable, "ZXingEnableBarcodeType");
        LoadFunction(m_setOption, "ZXingSetOption");
        LoadFunction(m_recognize, "ZXingRecognize");
    }
    zxing::ZXingSession* ZXingCreateSession() { return m_create(); }
    void ZXingCloseSession(zxing::ZXingSession* s) { m_close(s); }
    int ZXingSetWorkDepth(zxing::ZXingSession* s, uint8_t depth) { return m_setWorkDepth(s, depth); }
    int ZXingEnableBarcodeType(zxing::ZXingSession* s, zxing::ZXingBarcodeType t, bool e) { return m_enable(s, t, e); }
    int ZXingRecognize(zxing::ZXingSession* s, const uint8_t* p, uint32_t w, uint32_t h, uint32_t r,
                       zxing::ZXingColorMode m, zxing::ZXingDetectedCallback d, void* du, zxing::ZXingTimeoutCallback t,
                       void* tu)
    {
        return m_recognize(s, p, w, h, r, m, d, du, t, tu);
    }

private:
    decltype(&::ZXingCreateSession) m_create = nullptr;
    decltype(&::ZXingCloseSession) m_close = nullptr;
    decltype(&::ZXingSetWorkDepth) m_setWorkDepth = nullptr;
    decltype(&::ZXingEnableBarcodeType) m_enable = nullptr;
    decltype(&::ZXingSetOption) m_setOption = nullptr;
    decltype(&::ZXingRecognize) m_recognize = nullptr;
};

class CZXingBarcodeSession : public CBarcodeSessionBase<CZXingEngineProperties, CZXingBarcodeLibraryWrapper> {
public:
    using Base = CBarcodeSessionBase<CZXingEngineProperties, CZXingBarcodeLibraryWrapper>;
    using Base::Base;

    static constexpr std::array<Qune::QUNE_BARCODE_TYPE, 14> TYPES = {0, 31, 33, 32, 17, 9, 16, 12, 15, 1, 2, 0, 7, 8};

    static Qune::QUNE_BARCODE_TYPE ConvertBarcodeType(uint32_t adapter_type)
    {
        return adapter_type < TYPES.size() ? TYPES[adapter_type] : 0;
    }
    static uint32_t ConvertOrientation(uint32_t orientation, uint32_t adapter_type)
    {
        if (adapter_type != 1 && adapter_type != 2)
            return 0;
        static constexpr std::array<uint32_t, 4> DIRECTIONS = {4, 2, 8, 1};
        return orientation < DIRECTIONS.size() ? DIRECTIONS[orientation] : 0;
    }
    static zxing::ZXingColorMode ConvertColorMode(uint32_t mode)
    {
        return mode == 1 ? zxing::ZXING_BILEVEL : mode == 2 ? zxing::ZXING_GREY : zxing::ZXING_RGB;
    }

    void CloseBarcodeSession() override {}

    int RecognizeBarcodes(QuneBarcodeResultCallback callback, void* context) override
    {
        if (!Enabled(31) && !Enabled(33))
            return QUNE_BARCODE_OK;
        // The adapter sizes rows by the colour mode alone: a mode the host never defined would
        // have it read three bytes a pixel from a buffer made for fewer.
        if (m_colorMode < 1 || m_colorMode > 3)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        CZXingBarcodeLibraryWrapper& lib = Library();
        zxing::ZXingSession* adapter = lib.ZXingCreateSession();
        if (!adapter)
            return QUNE_BARCODE_ADAPTER_FAILED;
        auto closeAdapter = [&lib](zxing::ZXingSession*& s) { lib.ZXingCloseSession(s); };
        auto guard = Qune::MakeGuard(closeAdapter, adapter);
        try {
            int rc = lib.ZXingSetWorkDepth(adapter, uint8_t(m_parameters[1] % 256));
            lib.ZXingEnableBarcodeType(adapter, zxing::ZXING_QR_CODE, Enabled(31) != 0);
            lib.ZXingEnableBarcodeType(adapter, zxing::ZXING_AZTEC, Enabled(33) != 0);
            DetectionContext user{this, callback, context, false};
            if (rc == 0) {
                m_start = m_now();
                rc = lib.ZXingRecognize(adapter, m_pixels, m_width, m_height, m_resolution, ConvertColorMode(m_colorMode),
                                        OnBarcodeDetectedCallback, &user, IsTimeoutExpiredCallback, &user);
            }
            if (user.failed) // something raised in a report ended the run
                return QUNE_BARCODE_OK;
            return rc == 0 || rc == zxing::ZXING_STOPPED ? QUNE_BARCODE_OK : QUNE_BARCODE_ADAPTER_FAILED;
        } catch (...) {
            return QUNE_BARCODE_OK;
        }
    }

    // Time is up when a limit is set and more than that has elapsed (strictly).
    bool TimeIsUp()
    {
        if (m_parameters[9] == 0)
            return false;
        const timespec now = m_now();
        return m_elapsed(&m_start, &now) > m_parameters[9];
    }

private:
    struct DetectionContext {
        CZXingBarcodeSession* session;
        QuneBarcodeResultCallback callback;
        void* context;
        bool failed; // once set, the adapter is asked to stop and nothing more is reported
    };

    // Called from inside the adapter: nothing may be thrown back through it.
    static void OnBarcodeDetectedCallback(void*, void* user, zxing::ZXingBarcodeType adapter_type, const char* text,
                                          uint32_t, uint8_t confidence, zxing::ZXingRectangle r,
                                          zxing::ZXingOrientation orientation, bool)
    {
        auto* d = static_cast<DetectionContext*>(user);
        if (d->failed)
            return;
        try {
            d->session->Report(*d, adapter_type, text, confidence, r, orientation);
        } catch (...) {
            d->failed = true;
        }
    }
    static bool IsTimeoutExpiredCallback(void* user)
    {
        auto* d = static_cast<DetectionContext*>(user);
        if (d->failed)
            return true;
        try {
            return d->session->TimeIsUp();
        } catch (...) {
            d->failed = true;
            return true;
        }
    }

    void Report(DetectionContext& d, uint32_t adapter_type, const char* text, uint8_t confidence,
                const zxing::ZXingRectangle& r, uint32_t orientation)
    {
        const Qune::QUNE_BARCODE_TYPE type = ConvertBarcodeType(adapter_type);
        if (type == 0)
            return;
        const size_t n = text ? std::strlen(text) : 0;
        const size_t bytes = 2 * (n + 1);
        auto* buffer = static_cast<char16_t*>(m_alloc(d.context, bytes));
        if (!buffer)
            QUNE_BARCODE_THROW(QUNE_BARCODE_NO_HOST_MEMORY);
        std::memset(buffer, 0, bytes);
        QuneBarcodeFree freeFn = m_free;
        void* context = d.context;
        auto release = [freeFn, context](char16_t*& b) { freeFn(context, b); };
        auto bufferGuard = Qune::MakeGuard(release, buffer);
        CQRCodeEncodingDetection::ConvertQRCodeResult(reinterpret_cast<const uint8_t*>(text ? text : ""), n, buffer,
                                                      m_parameters[11], m_parameters[12]);
        const Qune::QUNE_RECT rect{r.y, r.x, r.y + r.height, r.x + r.width};
        if (d.callback)
            d.callback(d.context, buffer, type, confidence, rect, ConvertOrientation(orientation, adapter_type));
    }

    timespec m_start{};
};

QUNE_DEFINE_PLUGIN_EXPORTS(CZXingBarcodeSession, CZXingEngineProperties, CZXingBarcodeLibraryWrapper)
