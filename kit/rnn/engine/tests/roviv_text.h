// The text a recurrent result holds, its characters in the result's own order.
#pragma once

#include "roviv.h"

#include <string>

namespace roviv_test
{

inline std::wstring text_of(roviv_ocr_result* r)
{
    std::wstring text;
    wchar_t buffer[16];
    const int page = roviv_get_first_page(r);
    for (int z = roviv_get_first_text_zone(r, page); z >= 0; z = roviv_get_next_text_zone(r, z))
        for (int l = roviv_get_first_line(r, z); l >= 0; l = roviv_get_next_line(r, l))
            for (int w = roviv_get_first_word(r, l); w >= 0; w = roviv_get_next_word(r, w))
                for (int b = roviv_get_first_blob(r, w); b >= 0; b = roviv_get_next_blob(r, b))
                    if (roviv_get_blob_value(r, b, buffer, 16) == 0)
                        text += buffer;
    return text;
}

} // namespace roviv_test
