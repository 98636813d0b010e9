// One barcode plug-in (chosen at build time) driven through its session functions by random
// bytes: the first bytes choose the enabled types, the advanced parameters of some types, the
// session parameters, the page's size, row distance, resolution and colour mode; the rest are
// the page's pixels. The page buffer holds exactly the rows the host promises (rows line bytes
// apart, each at least as long as the colour mode needs), so any read past it is the plug-in's.
#include "plugin_host.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace plugintest;

namespace {

// Reads the header bytes in order; past the end every value is 0.
struct Bytes {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t u8() { return at < size ? data[at++] : 0; }
    // Low part first, each read in a statement of its own: the operands of | are evaluated in
    // whichever order the compiler chooses.
    uint16_t u16()
    {
        const uint16_t low = u8();
        return uint16_t(low | u8() << 8);
    }
    uint32_t u32()
    {
        const uint32_t low = u16();
        return low | uint32_t(u16()) << 16;
    }
};

const Plugin& plugin()
{
    static const Plugin p = [] {
        registerLibrary(PLUGIN_LIBRARY_ID, PLUGIN_LIBRARY);
        Plugin loaded = Plugin::load(PLUGIN_PATH);
        if (!loaded.handle || loaded.setup(PLUGIN_LIBRARY_ID) != QUNE_BARCODE_OK)
            std::abort(); // the harness itself is broken: nothing would be explored
        return loaded;
    }();
    return p;
}

int ignore(void*, const char16_t*, Qune::QUNE_BARCODE_TYPE, uint32_t, Qune::QUNE_RECT, uint32_t) { return 0; }

// Bytes a row of `width` pixels needs in a colour mode (1 bit, 1 grey byte, 3 colour bytes).
uint32_t rowBytes(uint32_t mode, uint32_t width)
{
    switch (mode) {
    case 1: return (width + 7) / 8;
    case 3: return width * 3;
    default: return width;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;
    const Plugin& p = plugin();
    Bytes in{data, size};

    // Every session parameter the interface has, and one past the end (refused).
    constexpr uint32_t kParameterIds = 15;
    // Each Parameter is bounded where it is a work amount, so that one input stays fast:
    // work depth (1), time limit in host milliseconds (9).
    const uint32_t typeBits = in.u32();
    const uint8_t parameterCount = in.u8() % 6;
    const uint8_t propertyCount = in.u8() % 4;
    const uint32_t width = 1 + in.u8() % 96;
    const uint32_t height = 1 + in.u8() % 96;
    const uint8_t modeByte = in.u8();
    const uint32_t mode = modeByte % 5; // 0 and 4 are modes no plug-in knows
    const uint32_t extra = in.u8() % 8;
    const uint32_t resolution = uint32_t(in.u8()) * 4;
    const uint8_t step = in.u8();

    HostMemory::reset();
    HostMemory::refuse = false;
    HostClock::set(1000, step % 8);
    void* session = p.createSession();
    if (!session)
        return 0;

    // Types 0 to 33 (the plug-ins' slots), one bit each; a few beyond, unsupported.
    for (uint32_t t = 0; t < 32; ++t)
        if (typeBits & (1u << t))
            p.SessionSetBarcodeType(session, t, 1);
    const uint32_t more[] = {32, 33, 40, 0xFFFFFFFFu};
    p.SessionSetBarcodeTypes(session, more, uint32_t(std::size(more)), (typeBits >> 3) & 1);

    for (uint8_t i = 0; i < propertyCount; ++i) {
        const uint32_t type = in.u8() % 36;
        Qune::QUNE_BARCODE_ADVANCED_PARAMETERS a{};
        a.minimumLength = int32_t(int8_t(in.u8()));
        a.maximumLength = int32_t(int8_t(in.u8()));
        a.directions = in.u8();
        a.partial = int32_t(in.u8() % 3);
        p.SessionSetBarcodeProperties(session, type, a);
    }
    for (uint8_t i = 0; i < parameterCount; ++i) {
        const uint32_t id = in.u8() % (kParameterIds + 1);
        uint32_t value = in.u32();
        if (id == 1)
            value %= 16;
        if (id == 9)
            value %= 2000;
        p.SessionSetParameters(session, id, value);
    }

    const uint32_t line = rowBytes(mode, width) + extra;
    std::vector<uint8_t> page(size_t(line) * height);
    const uint8_t* pixels = data + in.at;
    const size_t count = size - in.at;
    // The page repeats the rest of the input so that small inputs still make patterns everywhere.
    for (size_t i = 0; i < page.size() && count; ++i)
        page[i] = pixels[i % count];
    // A page bound, replaced, or never bound (a null page with sizes).
    if (modeByte & 0x80) {
        p.SessionSetImage(session, nullptr, width, height, line, resolution, mode);
        p.SessionRecognizeBarcode(session, ignore, nullptr);
    }
    p.SessionSetImage(session, page.data(), width, height, line, resolution, mode);
    p.SessionRecognizeBarcode(session, ignore, nullptr);
    if (modeByte & 0x40) // a second run on the same session
        p.SessionRecognizeBarcode(session, ignore, nullptr);
    p.CloseBarcodeSession(session);
    return 0;
}
