// user-dirs.dirs is the desktop's file, edited by hand or by other programs: any content gives
// a folder or nothing, and a folder given is absolute.
#include "platform/Folders.h"
#include "MemoryFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile file(data, size);
    if (!file.ok())
        return 0;
    for (const char* name : {"XDG_PUBLICSHARE_DIR", "XDG_DOCUMENTS_DIR", "XDG_A_DIR"}) {
        const auto dir = platform::Folders::readUserDir(file.path(), name, "/home/fuzz");
        if (!dir.empty() && !dir.is_absolute())
            __builtin_trap();
    }
    return 0;
}
