// The barcode plug-in interface: fifteen C functions that every plug-in exports, and the
// records and callbacks they exchange with their host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace Qune {

using QUNE_BARCODE_TYPE = uint32_t;
using QUNE_BARCODE_CAPABILITY = uint32_t;
using QUNE_BARCODE_SESSION_PARAMETER = uint32_t;
using QUNE_BARCODE_COLOR_MODE = uint32_t;
using QUNE_BARCODE_DIRECTION = uint8_t;

// Pixels of the image given to SessionSetImage.
struct QUNE_RECT {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};
static_assert(sizeof(QUNE_RECT) == 16);

struct QUNE_BARCODE_ADVANCED_PARAMETERS {
    int32_t minimumLength;
    int32_t maximumLength;
    uint8_t directions; // QUNE_BARCODE_DIRECTION bits 1, 2, 4, 8
    uint8_t unused[3];
    int32_t partial;
};
static_assert(sizeof(QUNE_BARCODE_ADVANCED_PARAMETERS) == 16);

struct QUNE_DOC_BARCODE_DATA {
    QUNE_RECT rectangle;
    char16_t* text;
    uint32_t confidence;
    QUNE_BARCODE_TYPE type;
    uint32_t orientation;
    uint8_t reserved[12];
};

} // namespace Qune

extern "C" {

// The resolver returns a function of the library by name, or null.
typedef void* (*QuneBarcodeResolver)(uint32_t library_id, const char* name);

struct QUNE_BARCODE_SETUP {
    uint64_t reserved0;
    uint64_t reserved1;
    uint32_t library_id;
    uint32_t unused;
    QuneBarcodeResolver resolver;
};
static_assert(sizeof(QUNE_BARCODE_SETUP) == 32);

typedef void* (*QuneBarcodeAlloc)(void* context, size_t bytes);
typedef int (*QuneBarcodeFree)(void* context, void* block);
typedef void* (*QuneBarcodeRealloc)(void* context, void* block, size_t bytes);
typedef timespec (*QuneBarcodeNow)();
typedef uint32_t (*QuneBarcodeElapsed)(const timespec* from, const timespec* to);
// text is valid during the call only.
typedef int (*QuneBarcodeResultCallback)(void* context, const char16_t* text, Qune::QUNE_BARCODE_TYPE type,
                                         uint32_t confidence, Qune::QUNE_RECT rectangle, uint32_t orientation);

typedef int (*SetupLibrary_fn)(const QUNE_BARCODE_SETUP* record);
typedef void* (*CreateBarcodeSession_fn)(QuneBarcodeAlloc, QuneBarcodeFree, QuneBarcodeRealloc, QuneBarcodeNow,
                                         QuneBarcodeElapsed);
typedef int (*SessionSetBarcodeType_fn)(void* session, Qune::QUNE_BARCODE_TYPE type, int32_t enable);
typedef int (*SessionSetBarcodeTypes_fn)(void* session, const Qune::QUNE_BARCODE_TYPE* types, uint32_t count,
                                         int32_t enable);
typedef int (*SessionSetBarcodeProperties_fn)(void* session, Qune::QUNE_BARCODE_TYPE type,
                                              Qune::QUNE_BARCODE_ADVANCED_PARAMETERS parameters);
typedef int (*SessionSetParameters_fn)(void* session, Qune::QUNE_BARCODE_SESSION_PARAMETER id, uint32_t value);
typedef int (*SessionSetImage_fn)(void* session, const uint8_t* pixels, uint32_t width, uint32_t height,
                                  uint32_t line_bytes, uint32_t resolution, Qune::QUNE_BARCODE_COLOR_MODE mode);
typedef int (*SessionRecognizeBarcode_fn)(void* session, QuneBarcodeResultCallback callback, void* context);
typedef void (*CloseBarcodeSession_fn)(void* session);
typedef uint32_t (*GetSupportedBarcodesCount_fn)();
typedef int (*GetSupportedBarcodes_fn)(Qune::QUNE_BARCODE_TYPE* array, uint32_t capacity);
typedef int (*IsSupportedBarcode_fn)(Qune::QUNE_BARCODE_TYPE type);
typedef uint32_t (*GetCapabilitiesCount_fn)();
typedef int (*GetSupportedCapabilities_fn)(Qune::QUNE_BARCODE_CAPABILITY* array, uint32_t capacity);
typedef int (*HasCapability_fn)(Qune::QUNE_BARCODE_CAPABILITY capability);

} // extern "C"

// Status codes of the interface.
enum : int {
    QUNE_BARCODE_OK = 0,
    QUNE_BARCODE_FAILED = 1,
    QUNE_BARCODE_NO_HOST_MEMORY = 2,
    QUNE_BARCODE_INVALID_ARGUMENT = 1101,
    QUNE_BARCODE_NO_LIBRARY = 1306,
    QUNE_BARCODE_ADAPTER_FAILED = 1308,
    QUNE_BARCODE_SETUP_FAILED = 1309,
};
