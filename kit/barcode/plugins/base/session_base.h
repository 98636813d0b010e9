// What the three plug-ins share around their sessions: the session base with its settings and
// image, and the tables of supported types and capabilities.
#pragma once

#include "engine_exception.h"
#include "library_wrapper.h"
#include "qune_barcode_plugin.h"

#include <array>
#include <memory>

template <typename Properties>
class CBarcodeEnginePropertiesImpl {
public:
    static int IsSupportedBarcode(Qune::QUNE_BARCODE_TYPE type)
    {
        for (auto t : Properties::xSupportedBarcodeTypes)
            if (t == type)
                return 1;
        return 0;
    }
    static uint32_t GetSupportedBarcodesCount() { return uint32_t(Properties::xSupportedBarcodeTypes.size()); }
    static int GetSupportedBarcodes(Qune::QUNE_BARCODE_TYPE* array, uint32_t capacity)
    {
        return copyTable(Properties::xSupportedBarcodeTypes, array, capacity);
    }
    static uint32_t GetCapabilitiesCount() { return uint32_t(Properties::xSupportedCapabilities.size()); }
    static int GetSupportedCapabilities(Qune::QUNE_BARCODE_CAPABILITY* array, uint32_t capacity)
    {
        return copyTable(Properties::xSupportedCapabilities, array, capacity);
    }
    static int HasCapability(Qune::QUNE_BARCODE_CAPABILITY capability)
    {
        for (auto c : Properties::xSupportedCapabilities)
            if (c == capability)
                return 1;
        return 0;
    }

private:
    template <typename Table>
    static int copyTable(const Table& table, uint32_t* array, uint32_t capacity)
    {
        if (!array || capacity == 0)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        for (uint32_t i = 0; i < capacity && i < table.size(); ++i)
            array[i] = table[i];
        return QUNE_BARCODE_OK;
    }
};

template <typename Properties, typename Wrapper>
class CBarcodeSessionBase {
public:
    static constexpr uint32_t TYPE_SLOTS = 34;
    static constexpr uint32_t PARAMETER_COUNT = 14;
    static constexpr std::array<uint32_t, PARAMETER_COUNT> DEFAULT_PARAMETERS = {1, 60, 19, 10000, 5, 1000000, 0,
                                                                                 15, 1, 0, 0, 0, 0, 0};
    using Props = CBarcodeEnginePropertiesImpl<Properties>;

    CBarcodeSessionBase(QuneBarcodeAlloc alloc, QuneBarcodeFree free, QuneBarcodeRealloc realloc, QuneBarcodeNow now,
                        QuneBarcodeElapsed elapsed, std::shared_ptr<Wrapper> wrapper)
        : m_alloc(alloc), m_free(free), m_realloc(realloc), m_now(now), m_elapsed(elapsed), m_wrapper(std::move(wrapper))
    {
        m_enabled.fill(0);
        for (auto& p : m_advanced)
            GetDefaultBarcodeParameters(p);
        m_parameters = DEFAULT_PARAMETERS;
    }
    virtual ~CBarcodeSessionBase() = default;
    CBarcodeSessionBase(const CBarcodeSessionBase&) = delete;
    CBarcodeSessionBase& operator=(const CBarcodeSessionBase&) = delete;

    virtual int SetBarcodeType(Qune::QUNE_BARCODE_TYPE type, int32_t enable)
    {
        if (Props::IsSupportedBarcode(type) && type < TYPE_SLOTS)
            m_enabled[type] = enable;
        return QUNE_BARCODE_OK;
    }
    virtual int SetBarcodeTypes(const Qune::QUNE_BARCODE_TYPE* types, uint32_t count, int32_t enable)
    {
        for (uint32_t i = 0; types && i < count; ++i)
            SetBarcodeType(types[i], enable);
        return QUNE_BARCODE_OK;
    }
    virtual int SetBarcodeProperties(Qune::QUNE_BARCODE_TYPE type, const Qune::QUNE_BARCODE_ADVANCED_PARAMETERS& p)
    {
        if (Props::IsSupportedBarcode(type) && type < TYPE_SLOTS)
            m_advanced[type] = p;
        return QUNE_BARCODE_OK;
    }
    virtual int SetImage(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t line_bytes,
                         uint32_t resolution, Qune::QUNE_BARCODE_COLOR_MODE mode)
    {
        m_pixels = pixels;
        m_width = width;
        m_height = height;
        m_lineBytes = line_bytes;
        m_resolution = resolution;
        m_colorMode = mode;
        return QUNE_BARCODE_OK;
    }
    virtual int SetParameters(Qune::QUNE_BARCODE_SESSION_PARAMETER id, uint32_t value)
    {
        if (id >= PARAMETER_COUNT)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        m_parameters[id] = value;
        return QUNE_BARCODE_OK;
    }
    virtual int RecognizeBarcodes(QuneBarcodeResultCallback callback, void* context) = 0;
    virtual void CloseBarcodeSession() = 0;
    virtual void GetDefaultBarcodeParameters(Qune::QUNE_BARCODE_ADVANCED_PARAMETERS& p)
    {
        p = {};
        p.directions = 15;
    }
    virtual int GetEnabledBarcodeTypesCount()
    {
        int n = 0;
        for (int32_t e : m_enabled)
            n += e != 0;
        return n;
    }
    virtual int CheckValidRectangle(int32_t top, int32_t left, int32_t bottom, int32_t right)
    {
        return 0 <= top && top <= bottom && 0 <= left && left <= right;
    }

    uint32_t Parameter(uint32_t id) const { return m_parameters[id]; }
    int32_t Enabled(uint32_t type) const { return type < TYPE_SLOTS ? m_enabled[type] : 0; }
    const Qune::QUNE_BARCODE_ADVANCED_PARAMETERS& Advanced(uint32_t type) const { return m_advanced[type]; }

    // The bound library, or 1306 where the session first needs it.
    Wrapper& Library()
    {
        if (!m_wrapper)
            QUNE_BARCODE_THROW(QUNE_BARCODE_NO_LIBRARY);
        return *m_wrapper;
    }

protected:
    QuneBarcodeAlloc m_alloc;
    QuneBarcodeFree m_free;
    QuneBarcodeRealloc m_realloc;
    QuneBarcodeNow m_now;
    QuneBarcodeElapsed m_elapsed;
    std::shared_ptr<Wrapper> m_wrapper;
    std::array<int32_t, TYPE_SLOTS> m_enabled{};
    std::array<Qune::QUNE_BARCODE_ADVANCED_PARAMETERS, TYPE_SLOTS> m_advanced{};
    std::array<uint32_t, PARAMETER_COUNT> m_parameters{};
    const uint8_t* m_pixels = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_lineBytes = 0;
    uint32_t m_resolution = 0;
    Qune::QUNE_BARCODE_COLOR_MODE m_colorMode = 1;
};
