// A small host for the barcode plug-ins: loads a plug-in with dlopen, hands it a set-up record
// whose resolver serves functions of registered libraries by name, a counting allocator and a
// settable clock, and collects the results it reports.
#pragma once

#include "qune_barcode_plugin.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace plugintest {

struct Plugin {
    void* handle = nullptr;
    SetupLibrary_fn SetupLibrary = nullptr;
    CreateBarcodeSession_fn CreateBarcodeSession = nullptr;
    SessionSetBarcodeType_fn SessionSetBarcodeType = nullptr;
    SessionSetBarcodeTypes_fn SessionSetBarcodeTypes = nullptr;
    SessionSetBarcodeProperties_fn SessionSetBarcodeProperties = nullptr;
    SessionSetParameters_fn SessionSetParameters = nullptr;
    SessionSetImage_fn SessionSetImage = nullptr;
    SessionRecognizeBarcode_fn SessionRecognizeBarcode = nullptr;
    CloseBarcodeSession_fn CloseBarcodeSession = nullptr;
    GetSupportedBarcodesCount_fn GetSupportedBarcodesCount = nullptr;
    GetSupportedBarcodes_fn GetSupportedBarcodes = nullptr;
    IsSupportedBarcode_fn IsSupportedBarcode = nullptr;
    GetCapabilitiesCount_fn GetCapabilitiesCount = nullptr;
    GetSupportedCapabilities_fn GetSupportedCapabilities = nullptr;
    HasCapability_fn HasCapability = nullptr;

    static Plugin load(const std::string& path); // handle null when it cannot be loaded
    // Set-up with a library registered under that id.
    int setup(uint32_t library_id) const;
    void* createSession() const;
};

// Libraries the resolver serves, by id. A name can be hidden to play a library that lacks it.
void registerLibrary(uint32_t library_id, const std::string& path);
void hideName(const std::string& name); // "" shows everything again
void* resolve(uint32_t library_id, const char* name);

// Host memory: counts blocks, can refuse, remembers the context words it was given.
struct HostMemory {
    static void* alloc(void* context, size_t bytes);
    static int free(void* context, void* block);
    static void* realloc(void* context, void* block, size_t bytes);
    static long live;
    static long allocations;
    static bool refuse;
    static std::vector<void*> contexts;
    static void reset();
};

// A clock that reads its start once, and start + step at every later reading.
struct HostClock {
    static timespec now();
    static uint32_t elapsed(const timespec* from, const timespec* to);
    static void set(uint64_t start_ms, uint64_t step_ms);
    static uint64_t start_ms;
    static uint64_t current_ms;
    static uint64_t step_ms;
};

struct Result {
    std::u16string text;
    uint32_t type;
    uint32_t confidence;
    Qune::QUNE_RECT rect;
    uint32_t orientation;
};

struct Collector {
    std::vector<Result> results;
    bool throw_from_callback = false;
    static int callback(void* context, const char16_t* text, Qune::QUNE_BARCODE_TYPE type, uint32_t confidence,
                        Qune::QUNE_RECT rect, uint32_t orientation);
};

// Pages for the plug-ins: 8-bit grey, 0 black, 255 white.
struct GreyPage {
    uint32_t width = 0, height = 0, line_bytes = 0;
    std::vector<uint8_t> pixels;
    GreyPage(uint32_t w, uint32_t h, uint32_t line = 0);
    void paste(const GreyPage& image, uint32_t x, uint32_t y);
    std::vector<uint8_t> bilevel() const; // one bit a pixel, 1 = black, rows of ceil(w / 8)
};

// Runs a barcode tool's command with "%o" replaced by an image file, and reads the image.
GreyPage makeBarcode(const std::string& command_with_output);

std::filesystem::path tempDir();
std::string utf8(const std::u16string& s);

} // namespace plugintest
