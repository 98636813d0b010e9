// Binding a plug-in to its engine library through the host's resolver: every function is
// resolved by name once, at set-up; one bound wrapper per plug-in and process.
#pragma once

#include "engine_exception.h"
#include "qune_barcode_plugin.h"

#include <memory>

class CLibraryWrapper {
public:
    CLibraryWrapper(uint32_t library_id, QuneBarcodeResolver resolver) : m_libraryId(library_id), m_resolver(resolver) {}
    virtual ~CLibraryWrapper() = default;
    uint32_t GetLibraryId() const { return m_libraryId; }

protected:
    template <typename Fn>
    void LoadFunction(Fn& slot, const char* name)
    {
        if (!m_resolver)
            QUNE_BARCODE_THROW(QUNE_BARCODE_NO_LIBRARY);
        void* address = m_resolver(m_libraryId, name);
        if (!address)
            QUNE_BARCODE_THROW(QUNE_BARCODE_FAILED);
        slot = reinterpret_cast<Fn>(address);
    }

    // The same for a function an older engine may lack: left null when the resolver has none.
    template <typename Fn>
    void LoadOptionalFunction(Fn& slot, const char* name)
    {
        if (!m_resolver)
            QUNE_BARCODE_THROW(QUNE_BARCODE_NO_LIBRARY);
        slot = reinterpret_cast<Fn>(m_resolver(m_libraryId, name));
    }

private:
    uint32_t m_libraryId;
    QuneBarcodeResolver m_resolver;
};

// Sessions share the wrapper they were created with, so that rebinding to another library
// while a session is still open never leaves that session with a deleted wrapper.
template <typename Wrapper>
class CBarcodeLibraryWrapperInstance {
public:
    static CBarcodeLibraryWrapperInstance& GetInstance()
    {
        static CBarcodeLibraryWrapperInstance instance;
        return instance;
    }
    virtual ~CBarcodeLibraryWrapperInstance() { Cleanup(); }

    std::shared_ptr<Wrapper> GetBarcodeLibrary() const { return m_bound ? m_wrapper : nullptr; }

    int Initialize(uint32_t library_id, QuneBarcodeResolver resolver)
    {
        if (m_bound && m_wrapper && m_wrapper->GetLibraryId() != library_id)
            Cleanup();
        if (!m_bound) {
            m_wrapper = std::make_shared<Wrapper>(library_id, resolver); // an exception leaves it unbound
            m_bound = 1;
        }
        return 1;
    }

    void Cleanup()
    {
        m_wrapper.reset();
        m_bound = 0;
    }

private:
    CBarcodeLibraryWrapperInstance() = default;
    int32_t m_bound = 0;
    std::shared_ptr<Wrapper> m_wrapper;
};
