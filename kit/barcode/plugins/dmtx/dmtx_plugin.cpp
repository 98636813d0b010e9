// qunedmtxbarcodewrapper: Data Matrix through libdmtx, whose functions come from the host's
// resolver (libdmtx is not linked; its header gives the types).
#include "plugin_exports.h"
#include "qr_encoding.h"

#include <dmtx.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

class CDmtxEngineProperties {
public:
    static constexpr std::array<Qune::QUNE_BARCODE_TYPE, 1> xSupportedBarcodeTypes = {32};
    static constexpr std::array<Qune::QUNE_BARCODE_CAPABILITY, 2> xSupportedCapabilities = {2, 4};
};

class CDmtxBarcodeLibraryWrapper : public CLibraryWrapper {
public:
    CDmtxBarcodeLibraryWrapper(uint32_t library_id, QuneBarcodeResolver resolver) : CLibraryWrapper(library_id, resolver)
    {
        LoadFunction(m_imageCreate, "dmtxImageCreate");
        LoadFunction(m_imageDestroy, "dmtxImageDestroy");
        LoadFunction(m_decodeCreate, "dmtxDecodeCreate");
        LoadFunction(m_decodeDestroy, "dmtxDecodeDestroy");
        LoadFunction(m_decodeSetProp, "dmtxDecodeSetProp");
        LoadFunction(m_decodeMatrixRegion, "dmtxDecodeMatrixRegion");
        LoadFunction(m_regionCreate, "dmtxRegionCreate");
        LoadFunction(m_regionDestroy, "dmtxRegionDestroy");
        LoadFunction(m_regionFindNext, "dmtxRegionFindNext");
        LoadFunction(m_messageDestroy, "dmtxMessageDestroy");
        LoadFunction(m_timeNow, "dmtxTimeNow");
        LoadFunction(m_timeAdd, "dmtxTimeAdd");
        LoadFunction(m_timeExceeded, "dmtxTimeExceeded");
        LoadFunction(m_matrix3VMultiplyBy, "dmtxMatrix3VMultiplyBy");
    }

    DmtxImage* dmtxImageCreate(unsigned char* p, int w, int h, int pack) { return m_imageCreate(p, w, h, pack); }
    DmtxPassFail dmtxImageDestroy(DmtxImage** i) { return m_imageDestroy(i); }
    DmtxDecode* dmtxDecodeCreate(DmtxImage* i, int scale) { return m_decodeCreate(i, scale); }
    DmtxPassFail dmtxDecodeDestroy(DmtxDecode** d) { return m_decodeDestroy(d); }
    DmtxPassFail dmtxDecodeSetProp(DmtxDecode* d, int prop, int value) { return m_decodeSetProp(d, prop, value); }
    DmtxMessage* dmtxDecodeMatrixRegion(DmtxDecode* d, DmtxRegion* r, int fix) { return m_decodeMatrixRegion(d, r, fix); }
    DmtxRegion* dmtxRegionCreate(DmtxRegion* r) { return m_regionCreate(r); }
    DmtxPassFail dmtxRegionDestroy(DmtxRegion** r) { return m_regionDestroy(r); }
    DmtxRegion* dmtxRegionFindNext(DmtxDecode* d, DmtxTime* t) { return m_regionFindNext(d, t); }
    DmtxPassFail dmtxMessageDestroy(DmtxMessage** m) { return m_messageDestroy(m); }
    DmtxTime dmtxTimeNow() { return m_timeNow(); }
    DmtxTime dmtxTimeAdd(DmtxTime t, long ms) { return m_timeAdd(t, ms); }
    int dmtxTimeExceeded(DmtxTime t) { return m_timeExceeded(t); }
    int dmtxMatrix3VMultiplyBy(DmtxVector2* v, DmtxMatrix3 m) { return m_matrix3VMultiplyBy(v, m); }

private:
    DmtxImage* (*m_imageCreate)(unsigned char*, int, int, int) = nullptr;
    DmtxPassFail (*m_imageDestroy)(DmtxImage**) = nullptr;
    DmtxDecode* (*m_decodeCreate)(DmtxImage*, int) = nullptr;
    DmtxPassFail (*m_decodeDestroy)(DmtxDecode**) = nullptr;
    DmtxPassFail (*m_decodeSetProp)(DmtxDecode*, int, int) = nullptr;
    DmtxMessage* (*m_decodeMatrixRegion)(DmtxDecode*, DmtxRegion*, int) = nullptr;
    DmtxRegion* (*m_regionCreate)(DmtxRegion*) = nullptr;
    DmtxPassFail (*m_regionDestroy)(DmtxRegion**) = nullptr;
    DmtxRegion* (*m_regionFindNext)(DmtxDecode*, DmtxTime*) = nullptr;
    DmtxPassFail (*m_messageDestroy)(DmtxMessage**) = nullptr;
    DmtxTime (*m_timeNow)() = nullptr;
    DmtxTime (*m_timeAdd)(DmtxTime, long) = nullptr;
    int (*m_timeExceeded)(DmtxTime) = nullptr;
    int (*m_matrix3VMultiplyBy)(DmtxVector2*, DmtxMatrix3) = nullptr;
};

class CDmtxBarcodeSession : public CBarcodeSessionBase<CDmtxEngineProperties, CDmtxBarcodeLibraryWrapper> {
public:
    using Base = CBarcodeSessionBase<CDmtxEngineProperties, CDmtxBarcodeLibraryWrapper>;
    using Base::Base;

    static constexpr int MARGIN = 10;
    static constexpr int PACK_8BPP_GREY = 300;
    static constexpr int PROP_SQUARE_DEVIATION = 203;

    static int ComputeMin(int a, int b) { return b < a ? b : a; }
    static int ComputeMax(int a, int b) { return b > a ? b : a; }

    void CloseBarcodeSession() override {}

    int RecognizeBarcodes(QuneBarcodeResultCallback callback, void* context) override
    {
        long budget = long(m_parameters[1] % 256) * 45 + 250;
        if (m_parameters[9] != 0 && m_parameters[9] < uint64_t(budget))
            budget = long(m_parameters[9]);
        if (m_colorMode != 2)
            QUNE_BARCODE_THROW(QUNE_BARCODE_FAILED);
        // libdmtx takes the sizes as int: a page beyond them (or no page) cannot be handed over.
        if (!m_pixels || m_width == 0 || m_height == 0 || m_width > 0x7FFFFFFFu || m_height > 0x7FFFFFFFu)
            QUNE_BARCODE_THROW(QUNE_BARCODE_FAILED);
        CDmtxBarcodeLibraryWrapper& lib = Library();
        // libdmtx asserts (ending the process) on a page whose longer side has fewer than three
        // pixels; no symbol fits on one, so there is nothing to read.
        constexpr uint32_t kSmallestScannedSide = 3;
        if (std::max(m_width, m_height) < kSmallestScannedSide)
            return QUNE_BARCODE_OK;

        // libdmtx reads rows of exactly width bytes: rows further apart are packed into a copy
        // first, or every row after the first would be read shifted.
        std::vector<unsigned char> packed;
        unsigned char* pixels = const_cast<unsigned char*>(m_pixels);
        if (m_lineBytes > m_width) {
            packed.resize(size_t(m_width) * m_height);
            for (uint32_t y = 0; y < m_height; ++y)
                std::memcpy(packed.data() + size_t(y) * m_width, m_pixels + size_t(y) * m_lineBytes, m_width);
            pixels = packed.data();
        }
        DmtxImage* image = lib.dmtxImageCreate(pixels, int(m_width), int(m_height), PACK_8BPP_GREY);
        if (!image)
            QUNE_BARCODE_THROW(QUNE_BARCODE_FAILED);
        auto destroyImage = [&lib](DmtxImage*& i) { lib.dmtxImageDestroy(&i); };
        auto imageGuard = Qune::MakeGuard(destroyImage, image);

        DmtxDecode* decoder = lib.dmtxDecodeCreate(image, 1);
        if (!decoder)
            QUNE_BARCODE_THROW(QUNE_BARCODE_FAILED);
        auto destroyDecoder = [&lib](DmtxDecode*& d) { lib.dmtxDecodeDestroy(&d); };
        auto decoderGuard = Qune::MakeGuard(destroyDecoder, decoder);

        lib.dmtxDecodeSetProp(decoder, PROP_SQUARE_DEVIATION, m_parameters[6] ? 55 : 10);
        DmtxTime deadline = lib.dmtxTimeAdd(lib.dmtxTimeNow(), budget);
        DmtxRegion* region = lib.dmtxRegionFindNext(decoder, &deadline);
        while (region) {
            {
                auto destroyRegion = [&lib](DmtxRegion*& r) { lib.dmtxRegionDestroy(&r); };
                auto regionGuard = Qune::MakeGuard(destroyRegion, region);
                DmtxMessage* message = lib.dmtxDecodeMatrixRegion(decoder, region, -1);
                auto destroyMessage = [&lib](DmtxMessage*& m) {
                    if (m)
                        lib.dmtxMessageDestroy(&m);
                };
                auto messageGuard = Qune::MakeGuard(destroyMessage, message);
                if (message && message->output && message->outputSize > 0 && message->output[0] != 0)
                    Report(lib, *region, *message, callback, context);
            }
            deadline = lib.dmtxTimeAdd(lib.dmtxTimeNow(), budget);
            region = m_parameters[8] == 1 ? lib.dmtxRegionFindNext(decoder, &deadline) : nullptr;
        }
        return QUNE_BARCODE_OK;
    }

private:
    void Report(CDmtxBarcodeLibraryWrapper& lib, DmtxRegion& region, const DmtxMessage& message,
                QuneBarcodeResultCallback callback, void* context)
    {
        static constexpr double CORNERS[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        int top = 0, left = 0, bottom = 0, right = 0;
        for (int i = 0; i < 4; ++i) {
            DmtxVector2 v{CORNERS[i][0], CORNERS[i][1]};
            lib.dmtxMatrix3VMultiplyBy(&v, region.fit2raw);
            const int row = int(m_height) - 1 - int(v.Y + 0.5);
            const int column = int(v.X + 0.5);
            top = i ? ComputeMin(top, row) : row;
            bottom = i ? ComputeMax(bottom, row) : row;
            left = i ? ComputeMin(left, column) : column;
            right = i ? ComputeMax(right, column) : column;
        }
        top = ComputeMax(top - MARGIN, 0);
        left = ComputeMax(left - MARGIN, 0);
        bottom = ComputeMin(bottom + MARGIN, int(m_height));
        right = ComputeMin(right + MARGIN, int(m_width));

        const size_t n = message.outputSize;
        const size_t bytes = 2 * n + 2;
        auto* buffer = static_cast<char16_t*>(m_alloc(context, bytes));
        if (!buffer)
            QUNE_BARCODE_THROW(QUNE_BARCODE_NO_HOST_MEMORY);
        std::memset(buffer, 0, bytes);
        QuneBarcodeFree freeFn = m_free;
        auto release = [freeFn, context](char16_t*& b) { freeFn(context, b); };
        auto bufferGuard = Qune::MakeGuard(release, buffer);
        CQRCodeEncodingDetection::ConvertQRCodeResult(message.output, n, buffer, m_parameters[11], m_parameters[12]);
        if (callback)
            callback(context, buffer, 32, 100, Qune::QUNE_RECT{top, left, bottom, right}, 0);
    }
};

QUNE_DEFINE_PLUGIN_EXPORTS(CDmtxBarcodeSession, CDmtxEngineProperties, CDmtxBarcodeLibraryWrapper)
