#include "image/tiff_library.h"
#include "base/basic_exception.h"

#include <dlfcn.h>

#include <string>

namespace common {

namespace {

template <typename F>
bool bind(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

// Empty when every function was found, else why not.
std::string load(TiffLibrary& t)
{
    // Already loaded where a program links libtiff itself: the same copy is then used.
    void* library = dlopen(QUNE_TIFF_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return why ? why : QUNE_TIFF_LIBRARY " cannot be loaded";
    }
    const bool all = bind(library, "TIFFOpen", t.open) && bind(library, "TIFFClose", t.close) &&
                     bind(library, "TIFFGetField", t.get_field) &&
                     bind(library, "TIFFGetFieldDefaulted", t.get_field_defaulted) &&
                     bind(library, "TIFFSetField", t.set_field) &&
                     bind(library, "TIFFReadRGBAImage", t.read_rgba_image) &&
                     bind(library, "TIFFReadEncodedStrip", t.read_encoded_strip) &&
                     bind(library, "TIFFWriteEncodedStrip", t.write_encoded_strip) &&
                     bind(library, "TIFFStripSize", t.strip_size) &&
                     bind(library, "TIFFNumberOfStrips", t.number_of_strips) &&
                     bind(library, "TIFFIsTiled", t.is_tiled) &&
                     bind(library, "TIFFNumberOfDirectories", t.number_of_directories) &&
                     bind(library, "TIFFSetDirectory", t.set_directory) &&
                     bind(library, "TIFFSetWarningHandler", t.set_warning_handler) &&
                     bind(library, "TIFFSetErrorHandler", t.set_error_handler) &&
                     bind(library, "TIFFSetWarningHandlerExt", t.set_warning_handler_ext) &&
                     bind(library, "TIFFSetErrorHandlerExt", t.set_error_handler_ext);
    // Kept loaded: the functions are used for the rest of the program's life.
    return all ? std::string() : QUNE_TIFF_LIBRARY " lacks one of libtiff's functions";
}

} // namespace

const TiffLibrary& tiff_library()
{
    static TiffLibrary library{};
    static const std::string problem = load(library);
    if (!problem.empty())
        throw KitError("Image: TIFF files cannot be read or written: " + problem);
    return library;
}

} // namespace common
