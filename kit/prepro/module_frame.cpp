// The module frame: host allocator installation (a null hook puts the module's default back),
// the version texts, the module's error path and its debug picture writer.
#include "alloc/alloc_exports.h"
#include "prepro.h"
#include "quneprepro.h"
#include "vek_logger.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#ifndef QUNEPREPRO_GIT_BRANCH
#define QUNEPREPRO_GIT_BRANCH "unknown"
#endif
#ifndef QUNEPREPRO_GIT_SHA
#define QUNEPREPRO_GIT_SHA "0000000000000000000000000000000000000000"
#endif

QUNE_ALLOCATOR_EXPORTS(prepro)

QUNE_EXPORT const char* prepro_get_version_number() { return "version of library: 15.3.44.8"; }
QUNE_EXPORT const char* prepro_get_branch_name() { return "git branch: " QUNEPREPRO_GIT_BRANCH; }
QUNE_EXPORT const char* prepro_get_sha() { return "git sha: " QUNEPREPRO_GIT_SHA; }

namespace prepro {

int errorpath(const VekError* error, int code, int severity, int number)
{
    return error ? ::errorpath(error, code, severity, number, "DEFAULT_ERROR_MSG") : 0;
}

int no_memory(const VekError* error, int number)
{
    if (error)
        error->logging(kErrorOwner, kErrorSeverity, number, kNoMemoryText);
    return kRefused;
}

int ppm_out(const char* path, const uint8_t* pixels, int width, int height, int resolution)
{
    if (!path || !pixels || width < 0 || height < 0)
        return kRefused;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file)
        return kRefused;
    if (std::fprintf(file.get(), "P6\n#resolution=%d \n%d %d\n255\n", resolution, width, height) < 0)
        return kRefused;
    const size_t bytes = size_t(width) * size_t(height) * 3;
    return std::fwrite(pixels, 1, bytes, file.get()) == bytes ? kDone : kRefused;
}

// The module's notice: two lines on standard output, then the process ends.
[[noreturn]] void notice()
{
    std::puts("quneprepro: image pre-processing for the Qune OCR kit.");
    std::puts("Binarization, skew, rotation, crop, line removal, mixed raster and matching.");
    std::exit(0);
}

} // namespace prepro
