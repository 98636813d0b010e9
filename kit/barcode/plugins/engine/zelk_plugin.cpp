// qunebarcodewrapper: the plug-in over the kit's barcode engine. Each recognition builds a
// decoder handle from the enabled types, runs the engine once over the page, keeps what it
// reads, and reports it, re-reading doubtful results on a cut-out of the page first. A grey
// or colour page goes to the engine as grey levels, which it binarizes itself where symbols
// are; a one-bit page goes as its bits.
#include "plugin_exports.h"
#include "qr_encoding.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

// The engine's own declarations: every function bound by name is called through a pointer of
// exactly its type (a call through another function type is undefined, and the sanitizers
// stop it). The plug-in does not link the engine.
#include "qunebarcode.h"

class CZelkEngineProperties {
public:
    static constexpr std::array<Qune::QUNE_BARCODE_TYPE, 21> xSupportedBarcodeTypes = {
        1, 2, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 31};
    static constexpr std::array<Qune::QUNE_BARCODE_CAPABILITY, 2> xSupportedCapabilities = {1, 4};
};

class CZelkBarcodeLibraryWrapper : public CLibraryWrapper {
public:
    CZelkBarcodeLibraryWrapper(uint32_t library_id, QuneBarcodeResolver resolver)
        : CLibraryWrapper(library_id, resolver)
    {
        LoadFunction(m_handleNew, "find_ha_barcode_handle_new");
        LoadFunction(m_setGlobal, "find_ha_barcode_set_global");
        LoadFunction(m_setWorkDepth, "find_ha_barcode_set_work_depth");
        LoadFunction(m_setDirection, "find_ha_barcode_set_direction");
        LoadFunction(m_setType, "find_ha_barcode_set_type");
        LoadFunction(m_setChecksum, "find_ha_barcode_set_checksum");
        LoadFunction(m_setPartial, "find_ha_barcode_set_partial");
        LoadFunction(m_setRelaxed, "find_ha_barcode_set_relaxed_structural_checks");
        LoadFunction(m_setLengths, "find_ha_barcode_set_lengths");
        LoadFunction(m_handleDestroy, "find_ha_barcode_handle_destroy");
        LoadFunction(m_setOrientation, "find_ha_barcode_set_orientation");
        LoadFunction(m_getConfidence, "find_ha_barcode_get_confidence");
        LoadFunction(m_setLogFilename, "dtct_set_log_filename");
        LoadFunction(m_initialize, "dtct_initialize");
        LoadFunction(m_destroyHandle, "dtct_destroy_handle");
        LoadFunction(m_setOption, "dtct_set_option");
        LoadFunction(m_setBarcodeCallback, "dtct_set_barcode_callback");
        LoadFunction(m_setHandleBarcodeCallback, "dtct_set_handle_barcode_callback");
        LoadFunction(m_setImage, "dtct_set_image");
        LoadFunction(m_fbcImg3, "dtct_fbc_img_3");
        LoadOptionalFunction(m_setGreyImage, "dtct_set_grey_image");
    }

    bool HasGreyImage() const { return m_setGreyImage != nullptr; }

    void* find_ha_barcode_handle_new(int n) { return m_handleNew(n); }
    void find_ha_barcode_set_global(void* h, int v) { m_setGlobal(handle(h), v); }
    void find_ha_barcode_set_work_depth(void* h, int v) { m_setWorkDepth(handle(h), v); }
    int find_ha_barcode_set_direction(void* h, int s, int v) { return m_setDirection(handle(h), s, v); }
    void find_ha_barcode_set_type(void* h, int s, int v) { m_setType(handle(h), s, v); }
    void find_ha_barcode_set_checksum(void* h, int s, int v, int w) { m_setChecksum(handle(h), s, v, w); }
    void find_ha_barcode_set_partial(void* h, int s, int v) { m_setPartial(handle(h), s, v); }
    void find_ha_barcode_set_relaxed_structural_checks(void* h, int s, int v) { m_setRelaxed(handle(h), s, v); }
    void find_ha_barcode_set_lengths(void* h, int s, int a, int b) { m_setLengths(handle(h), s, a, b); }
    void find_ha_barcode_handle_destroy(void* h) { m_handleDestroy(handle(h)); }
    int find_ha_barcode_set_orientation(void* h, int s, int v) { return m_setOrientation(handle(h), s, v); }
    // The engine keeps the confidence of its last reading: the result's number is not passed.
    int find_ha_barcode_get_confidence(void* h, int) { return m_getConfidence(handle(h)); }
    void* dtct_initialize() { return m_initialize(); }
    void dtct_destroy_handle(void* c) { m_destroyHandle(c); }
    int dtct_set_option(void* c, uint32_t o, intptr_t v) { return m_setOption(context(c), o, v); }
    int dtct_set_barcode_callback(void* c, dtct_typed_result_callback cb)
    {
        return m_setBarcodeCallback(context(c), reinterpret_cast<void*>(cb));
    }
    int dtct_set_handle_barcode_callback(void* c, void* u) { return m_setHandleBarcodeCallback(context(c), u); }
    void dtct_set_image(void* c, const uint8_t* p, int w, int h, int lb, int r) { m_setImage(context(c), p, w, h, lb, r); }
    int dtct_fbc_img_3(void* c, void* h, dtct_progress_callback p, void* u) { return m_fbcImg3(context(c), handle(h), p, u); }
    int dtct_set_grey_image(void* c, const uint8_t* p, int w, int h, int lb, int r)
    {
        return m_setGreyImage(context(c), p, w, h, lb, r);
    }

private:
    static find_ha_barcode_handle* handle(void* h) { return static_cast<find_ha_barcode_handle*>(h); }
    static dtct_handle* context(void* c) { return static_cast<dtct_handle*>(c); }

    decltype(&::find_ha_barcode_handle_new) m_handleNew = nullptr;
    decltype(&::find_ha_barcode_set_global) m_setGlobal = nullptr;
    decltype(&::find_ha_barcode_set_work_depth) m_setWorkDepth = nullptr;
    decltype(&::find_ha_barcode_set_direction) m_setDirection = nullptr;
    decltype(&::find_ha_barcode_set_type) m_setType = nullptr;
    decltype(&::find_ha_barcode_set_checksum) m_setChecksum = nullptr;
    decltype(&::find_ha_barcode_set_partial) m_setPartial = nullptr;
    decltype(&::find_ha_barcode_set_relaxed_structural_checks) m_setRelaxed = nullptr;
    decltype(&::find_ha_barcode_set_lengths) m_setLengths = nullptr;
    decltype(&::find_ha_barcode_handle_destroy) m_handleDestroy = nullptr;
    decltype(&::find_ha_barcode_set_orientation) m_setOrientation = nullptr;
    decltype(&::find_ha_barcode_get_confidence) m_getConfidence = nullptr;
    decltype(&::dtct_set_log_filename) m_setLogFilename = nullptr;
    decltype(&::dtct_initialize) m_initialize = nullptr;
    decltype(&::dtct_destroy_handle) m_destroyHandle = nullptr;
    decltype(&::dtct_set_option) m_setOption = nullptr; // the option value is pointer-sized
    decltype(&::dtct_set_barcode_callback) m_setBarcodeCallback = nullptr;
    decltype(&::dtct_set_handle_barcode_callback) m_setHandleBarcodeCallback = nullptr;
    decltype(&::dtct_set_image) m_setImage = nullptr;
    decltype(&::dtct_fbc_img_3) m_fbcImg3 = nullptr;
    decltype(&::dtct_set_grey_image) m_setGreyImage = nullptr;
};

// The results of one recognition, each with its own copy of its text.
class CBarcodesStorage {
public:
    void Add(const Qune::QUNE_DOC_BARCODE_DATA& record)
    {
        if (!record.text)
            QUNE_BARCODE_THROW(QUNE_BARCODE_FAILED);
        auto stored = std::make_unique<Stored>();
        stored->text.assign(record.text, std::char_traits<char16_t>::length(record.text));
        stored->record = record;
        stored->record.text = stored->text.data();
        m_records.push_back(std::move(stored));
    }
    size_t GetCount() const { return m_records.size(); }
    const Qune::QUNE_DOC_BARCODE_DATA& operator[](size_t i) const
    {
        if (i >= m_records.size())
            QUNE_BARCODE_THROW(QUNE_BARCODE_INVALID_ARGUMENT);
        return m_records[i]->record;
    }
    void Clear()
    {
        while (!m_records.empty())
            m_records.pop_back();
    }
    ~CBarcodesStorage() { Clear(); }

private:
    struct Stored {
        Qune::QUNE_DOC_BARCODE_DATA record;
        std::u16string text;
    };
    std::vector<std::unique_ptr<Stored>> m_records;
};

struct CZELKBarcodeIdMapping {
    static constexpr std::array<int, 36> c_xQUNE2BarcodeEngine = {0,  1,  2,  0,  0,  5, 6, 7, 8, 9, 10, 0,
                                                                  12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                                                                  0,  0,  0,  0,  0,  0, 0, 28, 0, 0, 0,  0};
    static int Qune2BarcodeEngine(uint32_t type)
    {
        return type < c_xQUNE2BarcodeEngine.size() ? c_xQUNE2BarcodeEngine[type] : 0;
    }
};

class CZelkBarcodeSession : public CBarcodeSessionBase<CZelkEngineProperties, CZelkBarcodeLibraryWrapper> {
public:
    using Base = CBarcodeSessionBase<CZelkEngineProperties, CZelkBarcodeLibraryWrapper>;
    using Base::Base;

    static constexpr uint32_t PATCH_CODE = 22;
    static constexpr uint32_t QR_CODE = 31;
    // Colour modes of a page: one bit a pixel, one grey byte, three colour bytes (red, green, blue).
    static constexpr Qune::QUNE_BARCODE_COLOR_MODE BILEVEL = 1;
    static constexpr Qune::QUNE_BARCODE_COLOR_MODE GREY = 2;
    static constexpr Qune::QUNE_BARCODE_COLOR_MODE RGB = 3;
    static constexpr std::array<std::array<uint32_t, 2>, 21> m_xBarcodetypeChecksum = {{
        {1, 1},  {2, 1},  {5, 0},  {6, 0},  {7, 1},  {8, 0},  {9, 0},  {10, 0}, {12, 0}, {13, 0}, {14, 1},
        {15, 1}, {16, 1}, {17, 0}, {18, 1}, {19, 1}, {20, 1}, {21, 1}, {22, 0}, {23, 1}, {31, 0},
    }};
    static constexpr std::array<std::array<char16_t, 8>, 6> m_xwstrPatchcodeValue = {
        {u"Patch 1", u"Patch 2", u"Patch 3", u"Patch 4", u"Patch T", u"Patch 6"}};
    static constexpr std::array<uint32_t, 8> m_xuiRevertedPatchcodeIndexes = {5, 1, 4, 3, 2, 0, 0, 0};

    ~CZelkBarcodeSession() override { m_store.Clear(); }

    void CloseBarcodeSession() override
    {
        if (m_handle && m_wrapper)
            m_wrapper->find_ha_barcode_handle_destroy(m_handle);
        m_handle = nullptr;
    }

    int RecognizeBarcodes(QuneBarcodeResultCallback callback, void* context) override
    {
        m_start = m_now();
        const int n = GetEnabledBarcodeTypesCount();
        m_store.Clear();
        CZelkBarcodeLibraryWrapper& lib = Library();
        if (m_handle) {
            lib.find_ha_barcode_handle_destroy(m_handle);
            m_handle = nullptr;
        }
        m_handle = lib.find_ha_barcode_handle_new(n);
        m_resultCount = 0;
        m_confirm = int32_t(m_parameters[8]);
        if (!m_handle)
            return QUNE_BARCODE_OK;
        lib.find_ha_barcode_set_global(m_handle, int(m_parameters[0]));
        lib.find_ha_barcode_set_work_depth(m_handle, m_parameters[1] > 100 ? 100 : int(m_parameters[1]));
        int slot = 0;
        for (uint32_t id = 0; id < TYPE_SLOTS; ++id)
            if (m_enabled[id])
                SetBarcodeTypeEngineParams(m_handle, slot++, id, m_advanced[id]);

        m_page = WholePage();
        RunEngine(m_page, Callback, this);

        if (m_confirm == 1)
            ConfirmBarcodes(callback, context);
        else if (m_store.GetCount() > 0)
            ReportRecord(m_store[0], m_store[0].text, callback, context);
        return QUNE_BARCODE_OK;
    }

    uint32_t GetEnabledBarcodeAt(int n) const
    {
        int k = 0;
        for (uint32_t id = 0; id < TYPE_SLOTS; ++id)
            if (m_enabled[id] && k++ == n)
                return id;
        QUNE_BARCODE_THROW(QUNE_BARCODE_INVALID_ARGUMENT);
    }

    static int IsChecksumEnabled(uint32_t type)
    {
        for (const auto& row : m_xBarcodetypeChecksum)
            if (row[0] == type)
                return int(row[1]);
        QUNE_BARCODE_THROW(QUNE_BARCODE_INVALID_ARGUMENT);
    }

    static int ComputeOrientationFlags(const Qune::QUNE_BARCODE_ADVANCED_PARAMETERS& p, uint32_t slanted)
    {
        int mask = 0;
        if (p.directions & 3)
            mask |= 1 | (slanted ? 4 : 0);
        if (p.directions & 12)
            mask |= 2 | (slanted ? 8 : 0);
        return mask;
    }

    static uint32_t OrientationOfAngle(int32_t angle)
    {
        const uint32_t r = ((uint32_t(angle) + 44) / 2 / 45) * 90;
        return uint32_t((360 - int64_t(r)) % 360 + 360) % 360;
    }

    static int IsValidPatchcodeValue(uint32_t v) { return v >= 1 && v <= 6; }

    static int CompareBarcodeValues(const char16_t* a, const char16_t* b)
    {
        if (!a || !b)
            return 0;
        return std::u16string_view(a) == std::u16string_view(b);
    }

    int IsDoubtful(const Qune::QUNE_DOC_BARCODE_DATA& r) const
    {
        const uint32_t left8 = uint32_t(r.rectangle.left) & ~7u;
        const uint32_t w = uint32_t(r.rectangle.right) - left8;
        const uint32_t h = uint32_t(r.rectangle.bottom - r.rectangle.top);
        const uint32_t R = m_resolution;
        const bool sure = r.confidence >= 1 && r.confidence <= 6 && w > R / 2 && h > R / 2 && w < 3 * R && h < 3 * R;
        return sure ? 0 : 1;
    }

    // Chooses the patch-code text for the reading directions allowed (type 22's parameters),
    // reading a symbol seen upside down as the code it shows in reverse.
    int ComputePatchcodeValueByOrientation(const char16_t*& text, uint32_t index, uint32_t& orientation) const
    {
        const uint32_t D = m_advanced[PATCH_CODE].directions;
        auto rev = [](uint32_t i) { return m_xuiRevertedPatchcodeIndexes[i & 7]; };
        int reversed = 0, result = 0;
        switch (orientation) {
        case 0:
            result = UpdatePatchcodeValue(text, D, index, 1, 2, reversed);
            break;
        case 90:
            result = UpdatePatchcodeValue(text, D, index, 4, 8, reversed);
            break;
        case 180:
            if (D & 1) {
                reversed = 1;
                result = UpdatePatchcodeValue(text, D, rev(index), 1, 2, reversed);
            } else {
                result = UpdatePatchcodeValue(text, D, index, 2, 1, reversed);
            }
            break;
        case 270:
            if (D & 4) {
                reversed = 1;
                result = UpdatePatchcodeValue(text, D, rev(index), 4, 8, reversed);
            } else {
                result = UpdatePatchcodeValue(text, D, index, 8, 4, reversed);
            }
            break;
        default:
            return 0;
        }
        if (result && reversed)
            orientation = (orientation + 180) % 360;
        return result;
    }

private:
    static int UpdatePatchcodeValue(const char16_t*& text, uint32_t D, uint32_t index, uint32_t first,
                                    uint32_t second, int& reversed)
    {
        if (index >= m_xwstrPatchcodeValue.size())
            return 0;
        if ((D & first) == first) {
            text = m_xwstrPatchcodeValue[index].data();
            return 1;
        }
        if ((D & second) == second) {
            text = m_xwstrPatchcodeValue[m_xuiRevertedPatchcodeIndexes[index]].data();
            reversed = 1;
            return 1;
        }
        return 0;
    }

    void SetBarcodeTypeEngineParams(void* handle, int slot, uint32_t type, const Qune::QUNE_BARCODE_ADVANCED_PARAMETERS& p)
    {
        CZelkBarcodeLibraryWrapper& lib = Library();
        lib.find_ha_barcode_set_type(handle, slot, CZELKBarcodeIdMapping::Qune2BarcodeEngine(type));
        lib.find_ha_barcode_set_checksum(handle, slot, IsChecksumEnabled(type), 0);
        lib.find_ha_barcode_set_lengths(handle, slot, p.minimumLength, p.maximumLength);
        lib.find_ha_barcode_set_direction(handle, slot, p.directions);
        lib.find_ha_barcode_set_partial(handle, slot, p.partial ? 1 : 0);
        lib.find_ha_barcode_set_relaxed_structural_checks(handle, slot, 0);
        lib.find_ha_barcode_set_orientation(handle, slot, ComputeOrientationFlags(p, m_parameters[6]));
    }

    // The page as the engine takes it: bits, or grey levels (a colour page turned grey).
    struct Page {
        const uint8_t* pixels;
        uint32_t width, height, line_bytes, resolution;
        bool grey;
    };

    Page WholePage()
    {
        if (m_colorMode == BILEVEL || (m_colorMode != GREY && m_colorMode != RGB) || !m_pixels)
            return {m_pixels, m_width, m_height, m_lineBytes, m_resolution, false};
        if (!Library().HasGreyImage())
            QUNE_BARCODE_THROW(QUNE_BARCODE_FAILED);
        if (m_colorMode == GREY)
            return {m_pixels, m_width, m_height, m_lineBytes, m_resolution, true};
        // Luma of each pixel (ITU-R BT.601 weights out of 256).
        m_grey.resize(size_t(m_width) * m_height);
        for (uint32_t y = 0; y < m_height; ++y) {
            const uint8_t* row = m_pixels + size_t(y) * m_lineBytes;
            uint8_t* out = m_grey.data() + size_t(y) * m_width;
            for (uint32_t x = 0; x < m_width; ++x)
                out[x] = uint8_t((77 * row[3 * x] + 150 * row[3 * x + 1] + 29 * row[3 * x + 2]) >> 8);
        }
        return {m_grey.data(), m_width, m_height, m_width, m_resolution, true};
    }

    // One engine run. A failure raised inside a callback is not thrown through the engine's
    // frames: it is kept, the engine is stopped through the progress callback, and it is
    // raised here once the engine has returned.
    void RunEngine(const Page& page, dtct_typed_result_callback callback, void* user)
    {
        CZelkBarcodeLibraryWrapper& lib = Library();
        void* context = lib.dtct_initialize();
        if (!context)
            QUNE_BARCODE_THROW(QUNE_BARCODE_NO_LIBRARY);
        auto destroy = [&lib](void*& c) { lib.dtct_destroy_handle(c); };
        auto guard = Qune::MakeGuard(destroy, context);
        const int width = int(page.width), height = int(page.height), resolution = int(page.resolution);
        if (page.grey)
            lib.dtct_set_grey_image(context, page.pixels, width, height, int(page.line_bytes), resolution);
        else
            lib.dtct_set_image(context, page.pixels, width, height, int(page.line_bytes), resolution);
        lib.dtct_set_option(context, 4, resolution);
        lib.dtct_set_option(context, 3, resolution);
        lib.dtct_set_option(context, 29, int(m_parameters[2]));
        lib.dtct_set_option(context, 30, int(m_parameters[3]));
        lib.dtct_set_barcode_callback(context, callback);
        lib.dtct_set_handle_barcode_callback(context, user);
        lib.dtct_set_option(context, 37, 3);
        lib.dtct_set_option(context, 40, 4);
        m_pendingError = 0;
        lib.dtct_fbc_img_3(context, m_handle, ProgressCallback, this);
        if (m_pendingError) {
            const uint64_t code = m_pendingError;
            m_pendingError = 0;
            QUNE_BARCODE_THROW(code);
        }
    }

    static int32_t ProgressCallback(void* user, int32_t)
    {
        auto* s = static_cast<CZelkBarcodeSession*>(user);
        if (s->m_pendingError)
            return -2;
        if (s->m_parameters[9] != 0) {
            const timespec now = s->m_now();
            if (s->m_elapsed(&s->m_start, &now) >= s->m_parameters[9])
                return -2;
        }
        return 0;
    }

    template <typename F>
    int32_t Guarded(F f)
    {
        if (m_pendingError)
            return 1;
        try {
            return f();
        } catch (const CBarcodeEngineException& e) {
            m_pendingError = e.GetErrorCode() ? e.GetErrorCode() : uint64_t(QUNE_BARCODE_FAILED);
        } catch (...) {
            m_pendingError = uint64_t(QUNE_BARCODE_FAILED);
        }
        return 1;
    }

    // A host text buffer holding the engine's units and a terminating zero; freed by the guard.
    char16_t* CopyText(const uint16_t* units, int32_t length)
    {
        if (length < 0 || (length > 0 && !units))
            QUNE_BARCODE_THROW(QUNE_BARCODE_INVALID_ARGUMENT);
        auto* buffer = static_cast<char16_t*>(m_alloc(nullptr, 2 * size_t(length) + 2));
        if (!buffer)
            QUNE_BARCODE_THROW(QUNE_BARCODE_NO_HOST_MEMORY);
        for (int32_t i = 0; i < length; ++i)
            buffer[i] = char16_t(units[i]);
        buffer[length] = 0;
        return buffer;
    }

    static int32_t Callback(void* user, const void* text, int32_t length, int32_t slot, int32_t x0, int32_t y0,
                            int32_t x1, int32_t y1, int32_t angle)
    {
        auto* s = static_cast<CZelkBarcodeSession*>(user);
        const auto* units = static_cast<const uint16_t*>(text); // UTF-16 units
        return s->Guarded([&] { return s->Accept(units, length, slot, x0, y0, x1, y1, angle); });
    }

    int32_t Accept(const uint16_t* units, int32_t length, int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   int32_t angle)
    {
        if (m_confirm == 0 && m_store.GetCount() > 0)
            return 0;
        char16_t* buffer = CopyText(units, length);
        QuneBarcodeFree freeFn = m_free;
        auto release = [freeFn](char16_t*& b) { freeFn(nullptr, b); };
        auto guard = Qune::MakeGuard(release, buffer);
        const uint32_t type = GetEnabledBarcodeAt(slot);
        if (type == PATCH_CODE && !IsValidPatchcodeValue(buffer[0]))
            return 1;
        Qune::QUNE_DOC_BARCODE_DATA record{};
        record.type = type;
        const int confidence = Library().find_ha_barcode_get_confidence(m_handle, m_resultCount);
        record.confidence = confidence < 0 ? 0 : confidence > 255 ? 255 : uint32_t(confidence);
        if (!CheckValidRectangle(y0, x0, y1, x1))
            return 1;
        record.rectangle = {y0, x0, y1, x1};
        record.orientation = OrientationOfAngle(angle);
        const char16_t* text = buffer;
        if (type == PATCH_CODE) {
            if (!ComputePatchcodeValueByOrientation(text, uint32_t(buffer[0]) - 1, record.orientation))
                return 1;
        } else if (type == QR_CODE) {
            CQRCodeEncodingDetection::ConvertQRCodeResult(buffer, size_t(length), buffer, m_parameters[11],
                                                          m_parameters[12]);
        }
        record.text = const_cast<char16_t*>(text);
        ++m_resultCount;
        m_store.Add(record);
        return 0;
    }

    struct ConfirmationContext {
        const Qune::QUNE_DOC_BARCODE_DATA* record;
        QuneBarcodeResultCallback callback;
        void* context;
        CZelkBarcodeSession* session;
    };

    void ConfirmBarcodes(QuneBarcodeResultCallback callback, void* context)
    {
        const Page& page = m_page;
        for (size_t i = 0; i < m_store.GetCount(); ++i) {
            const Qune::QUNE_DOC_BARCODE_DATA& record = m_store[i];
            if (!IsDoubtful(record)) {
                ReportRecord(record, record.text, callback, context);
                continue;
            }
            // The cut-out around the box, from a byte boundary of a one-bit page; a box reaching
            // past the page is cut at its edge rather than read beyond the caller's pixels.
            const uint32_t left = page.grey ? uint32_t(record.rectangle.left) : uint32_t(record.rectangle.left) & ~7u;
            const uint32_t right = std::min<uint32_t>(uint32_t(record.rectangle.right), m_width);
            const uint32_t bottom = std::min<uint32_t>(uint32_t(record.rectangle.bottom), m_height);
            const uint32_t top = uint32_t(record.rectangle.top);
            if (!page.pixels || left >= right || top >= bottom)
                continue;
            ConfirmationContext confirmation{&record, callback, context, this};
            Page cut = page;
            cut.pixels = page.pixels + size_t(page.line_bytes) * top + (page.grey ? left : left / 8);
            cut.width = right - left, cut.height = bottom - top;
            RunEngine(cut, ConfirmationCallback, &confirmation);
        }
    }

    static int32_t ConfirmationCallback(void* user, const void* text, int32_t length, int32_t slot, int32_t,
                                        int32_t, int32_t, int32_t, int32_t angle)
    {
        auto* c = static_cast<ConfirmationContext*>(user);
        const auto* units = static_cast<const uint16_t*>(text); // UTF-16 units
        CZelkBarcodeSession* s = c->session;
        return s->Guarded([&] { return s->Confirm(*c, units, length, slot, angle); });
    }

    int32_t Confirm(const ConfirmationContext& c, const uint16_t* units, int32_t length, int32_t slot, int32_t angle)
    {
        const uint32_t type = GetEnabledBarcodeAt(slot);
        char16_t* buffer = CopyText(units, length);
        QuneBarcodeFree freeFn = m_free;
        auto release = [freeFn](char16_t*& b) { freeFn(nullptr, b); };
        auto guard = Qune::MakeGuard(release, buffer);
        if (type != c.record->type)
            return 0;
        const char16_t* candidate = buffer;
        if (type == PATCH_CODE && IsValidPatchcodeValue(buffer[0])) {
            uint32_t orientation = OrientationOfAngle(angle);
            ComputePatchcodeValueByOrientation(candidate, uint32_t(buffer[0]) - 1, orientation);
        } else if (type == QR_CODE) {
            CQRCodeEncodingDetection::ConvertQRCodeResult(buffer, size_t(length), buffer, m_parameters[11],
                                                          m_parameters[12]);
        }
        if (CompareBarcodeValues(c.record->text, candidate))
            ReportRecord(*c.record, candidate, c.callback, c.context);
        return 0;
    }

    static void ReportRecord(const Qune::QUNE_DOC_BARCODE_DATA& r, const char16_t* text,
                             QuneBarcodeResultCallback callback, void* context)
    {
        if (callback)
            callback(context, text, r.type, r.confidence, r.rectangle, r.orientation);
    }

    CBarcodesStorage m_store;
    std::vector<uint8_t> m_grey; // a colour page turned grey, for one recognition
    Page m_page{};
    void* m_handle = nullptr;
    int32_t m_resultCount = 0;
    int32_t m_confirm = 1;
    timespec m_start{};
    uint64_t m_pendingError = 0;
};

QUNE_DEFINE_PLUGIN_EXPORTS(CZelkBarcodeSession, CZelkEngineProperties, CZelkBarcodeLibraryWrapper)
