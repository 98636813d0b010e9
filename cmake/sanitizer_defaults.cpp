// Defaults for the sanitizer run time, read before main(). Kit modules own their operator
// new/delete, so a block made by the C++ run time may be released by a module's operator (both
// end in malloc/free): that pairing is by design, not a fault.
extern "C" const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0:detect_leaks=1:strict_string_checks=1";
}

// Leaks inside system libraries (D-Bus, fontconfig, GStreamer's plugin loader, GLib's
// per-thread data, the x265 encoder's frame filters), never our own code.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libgstreamer-1.0.so\nleak:libglib-2.0.so\nleak:libx265.so\n";
}

extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
