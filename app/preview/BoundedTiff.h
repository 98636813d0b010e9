// Every TIFF the program opens goes through libtiff with a bound on each single allocation and
// with libtiff's complaints kept out of the output: a directory's declared counts, not the
// file's bytes, decide what libtiff asks for, and a few hundred bytes can declare gigabytes.
#pragma once

#include <tiffio.h>

#include <memory>

namespace preview {

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// Far above what the directories of a real file take.
inline constexpr tmsize_t kTiffDirectoryAlloc = tmsize_t(64) << 20;

// Open options with those bounds, for TIFFOpenExt or TIFFClientOpenExt.
class TiffOpenOptions {
public:
    explicit TiffOpenOptions(tmsize_t maxAlloc);
    ~TiffOpenOptions();
    TiffOpenOptions(const TiffOpenOptions&) = delete;
    TiffOpenOptions& operator=(const TiffOpenOptions&) = delete;
    TIFFOpenOptions* get() const { return options_; }

private:
    TIFFOpenOptions* options_;
};

// A TIFF file opened in `mode` ("r", "r+", ...); null when libtiff cannot read its first
// directory within `maxAlloc` per allocation.
TiffPtr openBoundedTiff(const char* path, const char* mode, tmsize_t maxAlloc = kTiffDirectoryAlloc);

} // namespace preview
