// The plug-ins' one exception type, carrying a status code, and the scope guards that release
// every resource of a recognition run on every path.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>

class CBarcodeEngineException {
public:
    CBarcodeEngineException(const char* file, uint32_t line, uint64_t code) : m_line(line), m_code(code)
    {
        std::strncpy(m_file, file ? file : "", sizeof m_file - 1);
        m_file[sizeof m_file - 1] = 0;
    }
    uint64_t GetErrorCode() const { return m_code; }

private:
    char m_file[260];
    uint32_t m_line;
    uint64_t m_code;
};

#define QUNE_BARCODE_THROW(code) throw CBarcodeEngineException(__FILE__, __LINE__, (code))

namespace Qune {

class CAutoCleanupBase {
public:
    CAutoCleanupBase() = default;
    CAutoCleanupBase(const CAutoCleanupBase&) = delete;
    CAutoCleanupBase& operator=(const CAutoCleanupBase&) = delete;
    void Dismiss() { m_dismissed = true; }

protected:
    bool m_dismissed = false;
};

template <typename F, typename P1>
class CAutoCleanupFuncParam1 : public CAutoCleanupBase {
public:
    CAutoCleanupFuncParam1(F f, P1& p1) : m_f(f), m_p1(p1) {}
    ~CAutoCleanupFuncParam1()
    {
        if (!m_dismissed)
            m_f(m_p1);
    }

private:
    F m_f;
    P1& m_p1;
};

template <typename F, typename P1, typename P2>
class CAutoCleanupFuncParam2 : public CAutoCleanupBase {
public:
    CAutoCleanupFuncParam2(F f, P1& p1, P2& p2) : m_f(f), m_p1(p1), m_p2(p2) {}
    ~CAutoCleanupFuncParam2()
    {
        if (!m_dismissed)
            m_f(m_p1, m_p2);
    }

private:
    F m_f;
    P1& m_p1;
    P2& m_p2;
};

template <typename O, typename M, typename P1>
class CAutoCleanupObjFuncParam1 : public CAutoCleanupBase {
public:
    CAutoCleanupObjFuncParam1(O& o, M m, P1& p1) : m_o(o), m_m(m), m_p1(p1) {}
    ~CAutoCleanupObjFuncParam1()
    {
        if (!m_dismissed)
            (m_o.*m_m)(m_p1);
    }

private:
    O& m_o;
    M m_m;
    P1& m_p1;
};

template <typename F, typename P1>
CAutoCleanupFuncParam1<F, P1> MakeGuard(F f, P1& p1)
{
    return {f, p1};
}
template <typename F, typename P1, typename P2>
CAutoCleanupFuncParam2<F, P1, P2> MakeGuard(F f, P1& p1, P2& p2)
{
    return {f, p1, p2};
}
template <typename O, typename M, typename P1>
CAutoCleanupObjFuncParam1<O, M, P1> MakeObjGuard(O& o, M m, P1& p1)
{
    return {o, m, p1};
}

struct CAutoCleanupUtils {
    static void SafeDeleteArray(uint8_t*& p)
    {
        delete[] p;
        p = nullptr;
    }
};

} // namespace Qune
