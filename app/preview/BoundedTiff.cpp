#include "preview/BoundedTiff.h"

namespace preview {

namespace {

// libtiff's verdict is what counts; returning 1 keeps its global handlers silent too.
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

} // namespace

TiffOpenOptions::TiffOpenOptions(tmsize_t maxAlloc) : options_(TIFFOpenOptionsAlloc())
{
    TIFFOpenOptionsSetMaxSingleMemAlloc(options_, maxAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options_, tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options_, tiffQuiet, nullptr);
}

TiffOpenOptions::~TiffOpenOptions() { TIFFOpenOptionsFree(options_); }

TiffPtr openBoundedTiff(const char* path, const char* mode, tmsize_t maxAlloc)
{
    const TiffOpenOptions options(maxAlloc);
    return TiffPtr(TIFFOpenExt(path, mode, options.get()));
}

} // namespace preview
