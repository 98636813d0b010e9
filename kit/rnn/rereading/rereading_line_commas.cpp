// Periods of a line read alone that the network itself holds for commas: the ink tests judge a
// mark by its bits, and an italic comma's tail sheared off, a degraded one's broken from its head
// or a camera's blurred round leaves a dot they call a period (settle_commas makes the network's
// comma one then, settle_periods_inside_line keeps it). The views' outputs saw the grey around
// it: where they hold the line's text with a comma there nearly as likely as with the period, or
// more likely, the comma is taken; before a word of small letters, with less where the period's
// ink is a speck.
#include "rereading_rules.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace rereading
{

namespace
{

// Between two words the comma is taken where its text's log-likelihood summed over the views
// comes within 1 of the period's (a third as likely); at the line's end, where a sentence most
// often ends, only where it passes the period's by 1.5. On the tuning lines the periods rightly
// read between words came under -1.5 (an address or a figure following set apart), most commas
// misread as periods between -0.8 and +12; on real and Fraktur lines a sentence's period before
// a capital or a small word came to -1.3.
constexpr double COMMA_SAY_BETWEEN_WORDS = -1.0, COMMA_SAY_AT_LINE_END = 1.5;
// Where the period's ink is a speck of grain or none (a degraded line's comma worn to a pixel)
// and a word of small letters follows, where no sentence begins, a comma within 3 of the
// period's say is taken: the ink tells neither mark, and the words round it tell a comma most
// often (on the tuning lines the periods rightly read there were initials and abbreviations of
// one letter, or had a dot of their own).
constexpr double COMMA_SAY_BEFORE_SMALL_WORD = -3.0;

bool in_address_or_site(const std::u16string& word) { return in_address(word) || ends_as_site_or_file_name(word); }

// A figure, or a mark opening a number ("8", "#5", "+13", "€3"): a period before it ends an
// abbreviation ("vol. 8", "No. 444") or a sentence as often as a comma stands there.
bool opens_number(const std::u16string& word)
{
    for (char16_t c : word) {
        if (c == u'#' || c == u'+' || c == u'-' || c == u'$' || c == u'\u20AC' || c == u'(' || c == u'[')
            continue;
        return c >= u'0' && c <= u'9';
    }
    return false;
}

double views_say(const std::vector<LineActivations>& views, const std::u16string& text)
{
    double sum = 0;
    for (const LineActivations& v : views)
        sum += ctc_log_likelihood(v, text);
    return sum;
}

} // namespace

int settle_commas_by_views(RnnReading& reading, const LineImage& image, const std::vector<LineActivations>& views)
{
    if (views.empty() || reading.words.empty())
        return 0;
    std::optional<double> periodSay; // the text as read, weighed at the first period met
    int changed = 0;
    size_t offset = 0; // of the word in the reading's text (one blank between words)
    std::u16string text = reading.text;
    for (size_t k = 0; k < reading.words.size(); ++k) {
        RnnWord& w = reading.words[k];
        const std::u16string t = w.text();
        const size_t start = offset;
        offset += t.size() + 1;
        // A word of one letter before its period is an initial or an abbreviation ("J.", "f.", "S.").
        if (w.chars.empty() || w.chars.back().text.empty() || w.chars.back().text.back() != u'.' || t.size() < 3
            || in_address_or_site(t))
            continue;
        const char16_t before = t[t.size() - 2];
        if (!is_letter(before) && !closes_word(before))
            continue;
        const bool lineEnd = k + 1 == reading.words.size();
        bool beforeSmall = false;
        if (!lineEnd) {
            const std::u16string next = reading.words[k + 1].text();
            if (next.empty() || in_address_or_site(next) || opens_number(next))
                continue;
            beforeSmall = begins_with_small(next);
        }
        const size_t at = start + t.size() - 1;
        if (at >= text.size() || text[at] != u'.')
            return changed; // the text is not spelled from the words: nothing to weigh
        if (!periodSay)
            periodSay = views_say(views, text);
        std::u16string withComma = text;
        withComma[at] = u',';
        const double say = views_say(views, withComma) - *periodSay;
        const double least = lineEnd ? COMMA_SAY_AT_LINE_END : COMMA_SAY_BETWEEN_WORDS;
        if (!std::isfinite(say) || say < COMMA_SAY_BEFORE_SMALL_WORD
            || (say < least && !(beforeSmall && stop_ink_is_grain(image, w.chars.back()))))
            continue;
        w.chars.back().text.back() = u',';
        text = withComma;
        periodSay = views_say(views, text);
        ++changed;
    }
    return changed;
}

} // namespace rereading
