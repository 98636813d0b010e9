// The settings read only at load (load_settings.h) that the caller did not set: the reader starts
// itself once more with them. It does so before any library's initializer has run (the program's
// pre-initializers run first): a second start after every library had started cost a tenth of a
// second a picture. If the new start fails, the run goes on as it was started. Started by
// qune-ocr (qune_ocr_start.cpp), the reader finds them set and starts once.
#include "load_settings.h"

#include <iterator>
#include <unistd.h>

namespace {

void load_settings_first(int, char** argv, char** envp)
{
    static char* environment[4096];
    if (qune_ocr::with_load_settings(envp, environment, std::size(environment)) > 0)
        execve("/proc/self/exe", argv, environment);
}

} // namespace

// The pre-initializer's entry: ahead of every shared library's initializer.
__attribute__((section(".preinit_array"), used)) static void (*const load_settings_entry)(int, char**, char**) =
    load_settings_first;
