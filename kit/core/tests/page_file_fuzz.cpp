// The recognized-page file reader with any bytes: a page or the reader's error, nothing else;
// a page it reads is written back to the same text.
#include "Qune15/Qune15.h"
#include "page_layout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const Qune::detail::PageLayout page = Qune::detail::readPageFile(text);
        const std::string again = Qune::detail::writePageFile(page);
        if (Qune::detail::writePageFile(Qune::detail::readPageFile(again)) != again)
            std::abort();
        (void)Qune::detail::pageText(page, true);
        (void)page.lines();
    } catch (const Qune::CQUNEException&) {
    }
    return 0;
}
