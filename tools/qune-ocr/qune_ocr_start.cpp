// qune-ocr: starts the reader (qune-ocr-reader, the tool itself) in the environment of the
// settings read only while a program and its libraries load (load_settings.h). The reader
// started without them starts itself once more in them, after the loader had mapped and bound
// every library the engine brings in (OpenCV, BLAS, Protocol Buffers...): some 14 ms of
// processor time a picture, a tenth of a small page's reading beside Tesseract's. This program
// loads no library but the C library's (it is linked statically), so the reader loads once.
//
// The reader is the one beside this program (the build tree's), else the installed one
// (QUNE_INSTALLED_READER). Its arguments are this program's, its exit status is the tool's;
// a reader that cannot be started is told on standard error, exit status 4 (a part of the
// installation missing, as resources are).
#include "load_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int EXIT_RESOURCES = 4;
constexpr char kReaderName[] = "qune-ocr-reader";

// The reader beside this program into `path` (of `size` bytes); false when there is none.
bool reader_beside(char* path, size_t size)
{
    const ssize_t n = readlink("/proc/self/exe", path, size - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash || size_t(slash + 1 - path) + sizeof kReaderName > size)
        return false;
    std::memcpy(slash + 1, kReaderName, sizeof kReaderName);
    return access(path, X_OK) == 0;
}

} // namespace

int main(int, char** argv, char** envp)
{
    static char beside[4096];
    const char* reader = reader_beside(beside, sizeof beside) ? beside : QUNE_INSTALLED_READER;
    static char* environment[4096];
    const bool settings = qune_ocr::with_load_settings(envp, environment, std::size(environment)) > 0;
    execve(reader, argv, settings ? environment : envp);
    std::fprintf(stderr, "qune-ocr: cannot start the reader %s: %s\n", reader, std::strerror(errno));
    return EXIT_RESOURCES;
}
