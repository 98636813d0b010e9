// A sentence's period that the classic lines dropped past a line's last word (a speck to them: a
// tracked word sets it a letter's width from its last letter), put back into the classic line
// from the picture and reading that were refused whole.
#include "rereading.h"
#include "reading/reading.h"
#include "reading/words.h"

#include "vek_page_records.h"

namespace rereading
{

bool PosprocessWithROVIV::put_back_lost_period(const Span& s, const RnnReading& refused, int period0, int period1)
{
    if (s.stop != -1 || period0 >= period1 || refused.words.empty())
        return false;
    // The reader read the dot as a period too, the last mark of its reading.
    const RnnWord& last = refused.words.back();
    if (last.chars.empty() || last.chars.back().text != u".")
        return false;
    const RnnBox& box = last.chars.back().box;
    if (box.right < period0 || box.left >= period1)
        return false;
    std::unique_lock<std::shared_mutex> lock(resultsMutex_);
    int word = -1;
    int guard = words_.slots() + 1;
    for (int w = s.first; w != -1 && words_.live(w) && guard-- > 0; w = words_[w].right_in_line)
        word = w;
    if (word < 0)
        return false;
    int blob = -1;
    guard = blobs_.slots() + 1;
    for (int b = words_[word].leftmost_blob; blobs_.live(b) && guard-- > 0; b = blobs_[b].right_in_word)
        blob = b;
    if (blob < 0)
        return false;
    sblob& B = blobs_[blob];
    const std::u16string text = first_alternative(B);
    if (text.empty() || text.size() + 2 > std::size(B.alternatives)
        || !(is_letter(text.back()) || (text.back() >= u'0' && text.back() <= u'9')))
        return false;
    size_t i = 0;
    for (; i < text.size(); ++i)
        B.alternatives[i] = uint16_t(text[i]);
    B.alternatives[i++] = u'.';
    B.alternatives[i] = 0;
    B.nb_alternatives = 1;
    return true;
}

} // namespace rereading
