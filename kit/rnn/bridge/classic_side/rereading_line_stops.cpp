// The stops of a line read alone that its ink alone puts in: a dot the reader passed over is put
// back as a period only on a line whose ink is not strewn with specks.
#include "rereading.h"

namespace rereading
{

namespace
{

// A line whose lone specks hold a hundredth of its ink or more is strewn with them (a degraded
// scan's salt and pepper, a copied page's dirt): a dot the reader passed over there is as likely
// the grain clumped as a period, and the reader, which saw the letters round it, is trusted. A
// clean line's few lone pixels stay under it (on the tuning lines, the periods rightly put back
// stood on lines without specks, most of those wrongly put back on lines of 15 to 170 in 1000).
constexpr long STREWN_SPECK_INK_PER_MILLE = 10;

} // namespace

bool strewn_with_specks(const LineImage& image)
{
    if (image.width <= 0 || image.height <= 0 || image.grey.size() != size_t(image.width) * size_t(image.height))
        return false;
    const SpeckMeasure m = measure_specks(image.grey.data(), image.width, image.height);
    return m.ink > 0 && 1000L * long(m.speckInk) >= STREWN_SPECK_INK_PER_MILLE * long(m.ink);
}

int put_back_line_periods(RnnReading& reading, const LineImage& image)
{
    return strewn_with_specks(image) ? 0 : put_back_round_periods(reading, image);
}

} // namespace rereading
