// The stops of a line read alone that its ink alone puts in: a dot the reader passed over is put
// back as a period only on a line whose ink is not strewn with specks, and only where it is as
// dark as the line's letters.
#include "rereading.h"

#include <algorithm>
#include <string_view>
#include <vector>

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

bool has_grey(const LineImage& image)
{
    return image.width > 0 && image.height > 0 && image.grey.size() == size_t(image.width) * size_t(image.height)
        && image.bits.size() >= size_t(image.bytes_per_row) * size_t(image.height);
}

// The middle grey of the line's ink (its pixels the bits hold); 255 without any.
int ink_middle_grey(const LineImage& image)
{
    std::vector<uint8_t> shades;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (ink_pixel(image, x, y))
                shades.push_back(image.grey[size_t(y) * size_t(image.width) + size_t(x)]);
    if (shades.empty())
        return 255;
    std::nth_element(shades.begin(), shades.begin() + std::ptrdiff_t(shades.size() / 2), shades.end());
    return shades[shades.size() / 2];
}

// A period is as dark as the letters' strokes: as wide as a stroke, it keeps a stroke's darkest
// grey through a camera's blur. A dot whose darkest ink is lighter than the middle of the line's
// ink is a letter's thin stroke that the threshold cut off at its edge (a Z's foot, a 2's tail on a
// photographed line), hardly darker than the threshold.
bool dark_as_the_letters(const LineImage& image, const RnnBox& dot, int inkMiddle)
{
    int darkest = 255;
    for (int y = std::max(0, dot.top); y <= std::min(image.height - 1, dot.bottom); ++y)
        for (int x = std::max(0, dot.left); x <= std::min(image.width - 1, dot.right); ++x)
            if (ink_pixel(image, x, y))
                darkest = std::min(darkest, int(image.grey[size_t(y) * size_t(image.width) + size_t(x)]));
    return darkest <= inkMiddle;
}

// A closing quote or bracket alone, which may follow a line's last stop.
bool closes(const std::u16string& t) { return t.size() == 1 && closes_word(t[0]); }

bool same_char(const RnnChar& a, const RnnChar& b)
{
    return a.text == b.text && a.box.left == b.box.left && a.box.right == b.box.right && a.box.top == b.box.top
        && a.box.bottom == b.box.bottom;
}

} // namespace

bool strewn_with_specks(const LineImage& image)
{
    if (!has_grey(image))
        return false;
    const SpeckMeasure m = measure_specks(image.grey.data(), image.width, image.height);
    return m.ink > 0 && 1000L * long(m.speckInk) >= STREWN_SPECK_INK_PER_MILLE * long(m.ink);
}

int put_back_line_periods(RnnReading& reading, const LineImage& image)
{
    if (strewn_with_specks(image))
        return 0;
    RnnReading put = reading;
    const int added = respelled(put, put_back_round_periods(put, image));
    if (added == 0 || !has_grey(image)) {
        reading = std::move(put);
        return added;
    }
    // The periods put back are the characters the reading did not hold (only put in, never
    // moved); those lighter than the letters go out again, and a word left as it was keeps its box.
    const int inkMiddle = ink_middle_grey(image);
    int kept = 0;
    bool dropped = false;
    for (size_t k = 0; k < put.words.size() && k < reading.words.size(); ++k) {
        std::vector<RnnChar>& chars = put.words[k].chars;
        const std::vector<RnnChar>& was = reading.words[k].chars;
        bool keptHere = false;
        size_t j = 0;
        for (size_t i = 0; i < chars.size();) {
            if (j < was.size() && same_char(chars[i], was[j])) {
                ++i, ++j;
                continue;
            }
            if (dark_as_the_letters(image, chars[i].box, inkMiddle)) {
                ++kept, keptHere = true, ++i;
                continue;
            }
            chars.erase(chars.begin() + std::ptrdiff_t(i));
            dropped = true;
        }
        if (!keptHere)
            put.words[k].box = reading.words[k].box;
    }
    if (dropped)
        spell_from_words(put);
    reading = std::move(put);
    return kept;
}

int settle_line_end_comma(RnnReading& reading, const LineImage& image)
{
    // The line's last character, past any closing quote or bracket after the stop ("1918».").
    for (auto w = reading.words.rbegin(); w != reading.words.rend(); ++w)
        for (auto c = w->chars.rbegin(); c != w->chars.rend(); ++c) {
            if (c->text.empty() || closes(c->text))
                continue;
            if (c->text.back() != u'.')
                return 0;
            if (!hangs_as_comma(image, *c))
                return 0;
            c->text.back() = u',';
            spell_from_words(reading);
            return 1;
        }
    return 0;
}

bool closes_word(char16_t c) { return std::u16string_view(u")]}\u00BB\u201D\u2019\"'").find(c) != std::u16string_view::npos; }

bool ends_as_site_or_file_name(const std::u16string& word)
{
    // The common endings of sites' names (generic and European countries' domains) and of files'
    // names (sources, headers, documents): known endings only, since a letter's broken stroke read
    // as a period leaves a word's last letters after it as well ("wa.s", "Sta.dt"), and none that
    // is a short word of its own ("at", "it", "be", "no", "so").
    static const std::u16string_view ENDINGS[] = { u"com", u"org", u"net", u"edu", u"gov", u"info", u"io", u"eu",
        u"de", u"fr", u"es", u"pt", u"nl", u"se", u"dk", u"fi", u"pl", u"cz", u"ch", u"gr", u"ru", u"uk", u"hu",
        u"ro", u"sk", u"si", u"hr", u"lt", u"lv", u"ee", u"h", u"cpp", u"hpp", u"py", u"txt", u"xml", u"html", u"htm",
        u"pdf", u"png", u"jpg", u"conf", u"cfg", u"ini", u"log", u"tar", u"gz", u"zip", u"deb", u"rpm", u"json",
        u"yaml" };
    size_t end = word.size();
    while (end > 0 && !is_letter(word[end - 1]))
        --end;
    const size_t dot = word.rfind(u'.', end == 0 ? 0 : end - 1);
    if (dot == std::u16string::npos || dot == 0 || dot + 1 >= end || !is_letter(word[dot - 1]))
        return false;
    const std::u16string_view ending(word.data() + dot + 1, end - dot - 1);
    for (const std::u16string_view e : ENDINGS)
        if (ending == e)
            return true;
    return false;
}

} // namespace rereading
