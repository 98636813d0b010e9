// The fifteen exports of a plug-in, as thin forwarders to its session and property classes.
// Nothing thrown inside ever leaves an export.
#pragma once

#include "session_base.h"

#include <exception>

#define QUNE_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

template <typename Session, typename Properties, typename Wrapper>
struct CPluginExports {
    using Props = CBarcodeEnginePropertiesImpl<Properties>;
    using Holder = CBarcodeLibraryWrapperInstance<Wrapper>;

    template <typename F>
    static int guarded(F f)
    {
        try {
            return f();
        } catch (const CBarcodeEngineException& e) {
            return int(e.GetErrorCode());
        } catch (...) { // an allocation of our own, or a host callback that threw
            return QUNE_BARCODE_FAILED;
        }
    }
    static Session* session(void* s) { return static_cast<Session*>(s); }

    static int SetupLibrary(const QUNE_BARCODE_SETUP* record)
    {
        if (!record)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        try {
            Holder::GetInstance().Initialize(record->library_id, record->resolver);
            return QUNE_BARCODE_OK;
        } catch (...) {
            return QUNE_BARCODE_SETUP_FAILED;
        }
    }
    static void* CreateBarcodeSession(QuneBarcodeAlloc alloc, QuneBarcodeFree free, QuneBarcodeRealloc realloc,
                                      QuneBarcodeNow now, QuneBarcodeElapsed elapsed)
    {
        try {
            return new Session(alloc, free, realloc, now, elapsed, Holder::GetInstance().GetBarcodeLibrary());
        } catch (...) {
            return nullptr;
        }
    }
    static int SetType(void* s, Qune::QUNE_BARCODE_TYPE type, int32_t enable)
    {
        if (!s)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        return guarded([&] { return session(s)->SetBarcodeType(type, enable); });
    }
    static int SetTypes(void* s, const Qune::QUNE_BARCODE_TYPE* types, uint32_t count, int32_t enable)
    {
        if (!s)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        return guarded([&] { return session(s)->SetBarcodeTypes(types, count, enable); });
    }
    static int SetProperties(void* s, Qune::QUNE_BARCODE_TYPE type, Qune::QUNE_BARCODE_ADVANCED_PARAMETERS p)
    {
        if (!s)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        return guarded([&] { return session(s)->SetBarcodeProperties(type, p); });
    }
    static int SetParameters(void* s, uint32_t id, uint32_t value)
    {
        if (!s)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        return guarded([&] { return session(s)->SetParameters(id, value); });
    }
    static int SetImage(void* s, const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t line_bytes,
                        uint32_t resolution, uint32_t mode)
    {
        if (!s)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        return guarded([&] { return session(s)->SetImage(pixels, width, height, line_bytes, resolution, mode); });
    }
    static int Recognize(void* s, QuneBarcodeResultCallback callback, void* context)
    {
        if (!s)
            return QUNE_BARCODE_INVALID_ARGUMENT;
        return guarded([&] { return session(s)->RecognizeBarcodes(callback, context); });
    }
    static void Close(void* s)
    {
        if (!s)
            return;
        try {
            session(s)->CloseBarcodeSession();
        } catch (...) {
        }
        delete session(s);
    }
};

#define QUNE_DEFINE_PLUGIN_EXPORTS(Session, Properties, Wrapper)                                                      \
    using QunePluginExports = CPluginExports<Session, Properties, Wrapper>;                                           \
    QUNE_PLUGIN_EXPORT int SetupLibrary(const QUNE_BARCODE_SETUP* r) { return QunePluginExports::SetupLibrary(r); }  \
    QUNE_PLUGIN_EXPORT void* CreateBarcodeSession(QuneBarcodeAlloc a, QuneBarcodeFree f, QuneBarcodeRealloc r,       \
                                                  QuneBarcodeNow n, QuneBarcodeElapsed e)                             \
    {                                                                                                                 \
        return QunePluginExports::CreateBarcodeSession(a, f, r, n, e);                                                \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT int SessionSetBarcodeType(void* s, Qune::QUNE_BARCODE_TYPE t, int32_t e)                       \
    {                                                                                                                 \
        return QunePluginExports::SetType(s, t, e);                                                                   \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT int SessionSetBarcodeTypes(void* s, const Qune::QUNE_BARCODE_TYPE* t, uint32_t n, int32_t e)   \
    {                                                                                                                 \
        return QunePluginExports::SetTypes(s, t, n, e);                                                               \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT int SessionSetBarcodeProperties(void* s, Qune::QUNE_BARCODE_TYPE t,                            \
                                                       Qune::QUNE_BARCODE_ADVANCED_PARAMETERS p)                      \
    {                                                                                                                 \
        return QunePluginExports::SetProperties(s, t, p);                                                             \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT int SessionSetParameters(void* s, uint32_t id, uint32_t v)                                     \
    {                                                                                                                 \
        return QunePluginExports::SetParameters(s, id, v);                                                            \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT int SessionSetImage(void* s, const uint8_t* p, uint32_t w, uint32_t h, uint32_t lb,           \
                                           uint32_t res, uint32_t mode)                                               \
    {                                                                                                                 \
        return QunePluginExports::SetImage(s, p, w, h, lb, res, mode);                                                \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT int SessionRecognizeBarcode(void* s, QuneBarcodeResultCallback cb, void* ctx)                 \
    {                                                                                                                 \
        return QunePluginExports::Recognize(s, cb, ctx);                                                              \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT void CloseBarcodeSession(void* s) { QunePluginExports::Close(s); }                            \
    QUNE_PLUGIN_EXPORT uint32_t GetSupportedBarcodesCount() { return QunePluginExports::Props::GetSupportedBarcodesCount(); } \
    QUNE_PLUGIN_EXPORT int GetSupportedBarcodes(Qune::QUNE_BARCODE_TYPE* a, uint32_t c)                               \
    {                                                                                                                 \
        return QunePluginExports::Props::GetSupportedBarcodes(a, c);                                                  \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT int IsSupportedBarcode(Qune::QUNE_BARCODE_TYPE t)                                              \
    {                                                                                                                 \
        return QunePluginExports::Props::IsSupportedBarcode(t);                                                       \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT uint32_t GetCapabilitiesCount() { return QunePluginExports::Props::GetCapabilitiesCount(); }  \
    QUNE_PLUGIN_EXPORT int GetSupportedCapabilities(Qune::QUNE_BARCODE_CAPABILITY* a, uint32_t c)                     \
    {                                                                                                                 \
        return QunePluginExports::Props::GetSupportedCapabilities(a, c);                                              \
    }                                                                                                                 \
    QUNE_PLUGIN_EXPORT int HasCapability(Qune::QUNE_BARCODE_CAPABILITY c)                                             \
    {                                                                                                                 \
        return QunePluginExports::Props::HasCapability(c);                                                            \
    }
