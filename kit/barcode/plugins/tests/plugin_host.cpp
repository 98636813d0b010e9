#include "plugin_host.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace plugintest {

namespace {
std::map<uint32_t, void*>& libraries()
{
    static std::map<uint32_t, void*> libs;
    return libs;
}
std::string& hidden()
{
    static std::string name;
    return name;
}
template <typename F>
void bind(void* h, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(dlsym(h, name));
}
} // namespace

Plugin Plugin::load(const std::string& path)
{
    Plugin p;
    p.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!p.handle)
        return p;
    bind(p.handle, p.SetupLibrary, "SetupLibrary");
    bind(p.handle, p.CreateBarcodeSession, "CreateBarcodeSession");
    bind(p.handle, p.SessionSetBarcodeType, "SessionSetBarcodeType");
    bind(p.handle, p.SessionSetBarcodeTypes, "SessionSetBarcodeTypes");
    bind(p.handle, p.SessionSetBarcodeProperties, "SessionSetBarcodeProperties");
    bind(p.handle, p.SessionSetParameters, "SessionSetParameters");
    bind(p.handle, p.SessionSetImage, "SessionSetImage");
    bind(p.handle, p.SessionRecognizeBarcode, "SessionRecognizeBarcode");
    bind(p.handle, p.CloseBarcodeSession, "CloseBarcodeSession");
    bind(p.handle, p.GetSupportedBarcodesCount, "GetSupportedBarcodesCount");
    bind(p.handle, p.GetSupportedBarcodes, "GetSupportedBarcodes");
    bind(p.handle, p.IsSupportedBarcode, "IsSupportedBarcode");
    bind(p.handle, p.GetCapabilitiesCount, "GetCapabilitiesCount");
    bind(p.handle, p.GetSupportedCapabilities, "GetSupportedCapabilities");
    bind(p.handle, p.HasCapability, "HasCapability");
    return p;
}

int Plugin::setup(uint32_t library_id) const
{
    const QUNE_BARCODE_SETUP record{0, 0, library_id, 0, resolve};
    return SetupLibrary(&record);
}

void* Plugin::createSession() const
{
    return CreateBarcodeSession(HostMemory::alloc, HostMemory::free, HostMemory::realloc, HostClock::now,
                                HostClock::elapsed);
}

void registerLibrary(uint32_t library_id, const std::string& path)
{
    if (!libraries().count(library_id))
        libraries()[library_id] = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void hideName(const std::string& name) { hidden() = name; }

void* resolve(uint32_t library_id, const char* name)
{
    auto it = libraries().find(library_id);
    if (it == libraries().end() || !it->second || !name || hidden() == name)
        return nullptr;
    return dlsym(it->second, name);
}

long HostMemory::live = 0;
long HostMemory::allocations = 0;
bool HostMemory::refuse = false;
std::vector<void*> HostMemory::contexts;

void HostMemory::reset()
{
    live = allocations = 0;
    refuse = false;
    contexts.clear();
}

void* HostMemory::alloc(void* context, size_t bytes)
{
    contexts.push_back(context);
    if (refuse)
        return nullptr;
    ++allocations;
    ++live;
    return std::malloc(bytes ? bytes : 1);
}

int HostMemory::free(void*, void* block)
{
    if (block)
        --live;
    std::free(block);
    return 0;
}

void* HostMemory::realloc(void*, void* block, size_t bytes) { return std::realloc(block, bytes); }

uint64_t HostClock::current_ms = 0;
uint64_t HostClock::step_ms = 0;

uint64_t HostClock::start_ms = 0;

void HostClock::set(uint64_t start, uint64_t step)
{
    start_ms = start;
    current_ms = start;
    step_ms = step;
}

timespec HostClock::now()
{
    const uint64_t ms = current_ms;
    current_ms = start_ms + step_ms;
    return timespec{time_t(ms / 1000), long(ms % 1000) * 1000000};
}

uint32_t HostClock::elapsed(const timespec* from, const timespec* to)
{
    const int64_t ms = (int64_t(to->tv_sec) - from->tv_sec) * 1000 + (to->tv_nsec - from->tv_nsec) / 1000000;
    return uint32_t(ms < 0 ? 0 : ms);
}

int Collector::callback(void* context, const char16_t* text, Qune::QUNE_BARCODE_TYPE type, uint32_t confidence,
                        Qune::QUNE_RECT rect, uint32_t orientation)
{
    auto* c = static_cast<Collector*>(context);
    if (c->throw_from_callback)
        throw std::runtime_error("host callback failed");
    c->results.push_back({text ? std::u16string(text) : std::u16string(), type, confidence, rect, orientation});
    return 0;
}

GreyPage::GreyPage(uint32_t w, uint32_t h, uint32_t line) : width(w), height(h), line_bytes(line ? line : w)
{
    pixels.assign(size_t(line_bytes) * h, 255);
}

void GreyPage::paste(const GreyPage& image, uint32_t x, uint32_t y)
{
    for (uint32_t r = 0; r < image.height && y + r < height; ++r)
        for (uint32_t c = 0; c < image.width && x + c < width; ++c)
            pixels[size_t(y + r) * line_bytes + x + c] = image.pixels[size_t(r) * image.line_bytes + c];
}

std::vector<uint8_t> GreyPage::bilevel() const
{
    const size_t row = (size_t(width) + 7) / 8;
    std::vector<uint8_t> out(row * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            if (pixels[size_t(y) * line_bytes + x] < 128)
                out[y * row + x / 8] |= uint8_t(0x80 >> (x % 8));
    return out;
}

static int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

GreyPage makeBarcode(const std::string& command)
{
    const std::filesystem::path dir = tempDir();
    const std::string png = (dir / "code.png").string(), pgm = (dir / "code.pgm").string();
    std::string c = command;
    c.replace(c.find("%o"), 2, "'" + png + "'");
    GreyPage page(0, 0);
    if (run(c + " >/dev/null 2>&1") == 0 &&
        run("convert '" + png + "' -flatten -colorspace gray -depth 8 '" + pgm + "'") == 0) {
        std::ifstream in(pgm, std::ios::binary);
        std::string magic;
        uint32_t w = 0, h = 0, maxval = 0;
        in >> magic >> w >> h >> maxval;
        in.get();
        page = GreyPage(w, h);
        in.read(reinterpret_cast<char*>(page.pixels.data()), std::streamsize(page.pixels.size()));
    }
    std::filesystem::remove_all(dir);
    return page;
}

std::filesystem::path tempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quneplugin-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    return pattern;
}

std::string utf8(const std::u16string& s)
{
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80)
            out.push_back(char(c));
        else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace plugintest
