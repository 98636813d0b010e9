// libtiff's functions, from the library loaded on first use rather than at every program's
// start: libtiff brings in Lerc, JBIG, WebP, Zstandard and LZMA, all of whose
// symbols the loader would bind before main for the few pictures that come as TIFF.
#pragma once

#include <tiffio.h>

namespace common {

struct TiffLibrary {
    decltype(&::TIFFOpen) open;
    decltype(&::TIFFClose) close;
    decltype(&::TIFFGetField) get_field;
    decltype(&::TIFFGetFieldDefaulted) get_field_defaulted;
    decltype(&::TIFFSetField) set_field;
    decltype(&::TIFFReadRGBAImage) read_rgba_image;
    decltype(&::TIFFReadEncodedStrip) read_encoded_strip;
    decltype(&::TIFFWriteEncodedStrip) write_encoded_strip;
    decltype(&::TIFFStripSize) strip_size;
    decltype(&::TIFFNumberOfStrips) number_of_strips;
    decltype(&::TIFFIsTiled) is_tiled;
    decltype(&::TIFFNumberOfDirectories) number_of_directories;
    decltype(&::TIFFSetDirectory) set_directory;
    decltype(&::TIFFSetWarningHandler) set_warning_handler;
    decltype(&::TIFFSetErrorHandler) set_error_handler;
    decltype(&::TIFFSetWarningHandlerExt) set_warning_handler_ext;
    decltype(&::TIFFSetErrorHandlerExt) set_error_handler_ext;
};

// The library's functions, loaded by the first call; throws common::KitError when libtiff
// cannot be loaded or lacks one of them.
const TiffLibrary& tiff_library();

} // namespace common
