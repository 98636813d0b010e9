// Fit-reference files from random bytes: parsed with every count checked, then their
// decision boxes, extent index and a match against a small page made of the same bytes.
#include "fit.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qbc::FitReference* ref = qbc::parse_fit_reference(data, size);
    if (!ref)
        return 0;
    if (ref->separation_count == 0)
        qbc::find_point_decision_box(ref);
    qbc::points_form_extent_index(ref);
    // a 64 x 64 page drawn from the file's bytes
    std::vector<uint8_t> page(8 * 64, 0);
    for (size_t i = 0; i < page.size() && i < size; ++i)
        page[i] = data[size - 1 - i];
    dtct_handle* ctx = dtct_initialize();
    dtct_set_image(ctx, page.data(), 64, 64, 8, 300);
    dtct_set_option(ctx, 28, 1);
    dtct_set_option(ctx, 2, 8);
    qbc::FitReference* refs[1] = {ref};
    qbc::DataMatch* m = qbc::data_match_initialize(refs, 1);
    qbc::match(m, ctx);
    qbc::data_match_destroy(m);
    dtct_destroy_handle(ctx);
    return 0;
}
