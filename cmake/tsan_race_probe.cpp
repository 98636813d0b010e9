// A race on purpose, for the ThreadSanitizer build's check of its own test set-up: under ctest
// the run time must see it and end the program with its report status, however the
// suppressions read.
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
int shared_count = 0; // written by both threads, no lock
}

int main()
{
    const char* options = std::getenv("TSAN_OPTIONS");
    std::printf("TSAN_OPTIONS=%s\n", options ? options : "");
    std::thread other([] { ++shared_count; });
    ++shared_count;
    other.join();
    return shared_count == 2 ? 0 : 1;
}
