#include "base/printable_array.h"
#include "result/basic_ocr_result.h"
#include "base/Utf8.h"

#include <cstdio>
#include <ostream>

namespace ocr {

namespace {

std::string g17(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

} // namespace

double SingleBlobResult::find_local_proba(const std::wstring& text) const
{
    for (common::ID<Blob> id = get_blob(); !id.is_null(); id = get_next_alternate(id))
        if (get_value(id) == text)
            return get_local_proba(id);
    return 0.0;
}

std::ostream& operator<<(std::ostream& out, const SingleBlobResult& result)
{
    int n = 0;
    for (common::ID<Blob> id = result.get_blob(); !id.is_null(); id = result.get_next_alternate(id))
        ++n;
    common::PrintableArray table(3, n + 1);
    table.push_column_header(0, "value");
    table.push_column_header(1, "proba");
    table.push_column_header(2, "dist");
    int k = 0;
    for (common::ID<Blob> id = result.get_blob(); !id.is_null() && k < n; id = result.get_next_alternate(id), ++k) {
        table.push_row_header(k, std::to_string(k));
        table.push_value(0, k, common::encode_utf8(result.get_value(id)));
        table.push_value(1, k, g17(result.get_local_proba(id)));
        table.push_value(2, k, g17(result.get_distance_to_model(id)));
    }
    out << "blob:" << std::endl;
    out << table << std::endl;
    return out;
}

} // namespace ocr
