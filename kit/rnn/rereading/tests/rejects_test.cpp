// The refused reading's word fills a classic word's several unread marks where it fits the
// letters read around them one way only.
#include "rereading.h"
#include "rules/words.h"
#include "rereading_debug.h"

#include <gtest/gtest.h>

#include <set>

using namespace rereading;

TEST(UnreadMarks, TheReaderFillsSeveralUnreadMarksWhereItsWordFitsOneWay)
{
    const std::set<std::u16string> lexicon = { u"entered", u"generate", u"Nachricht", u"abab", u"xaaaay" };
    const auto known = [&](const std::u16string& w) { return lexicon.count(w) > 0; };
    const struct {
        const char16_t *classic, *reader;
        std::vector<std::u16string> fills;
    } cases[] = {
        // Every e of a word whose feet touched its underline.
        { u"\x1F" u"nt\x1F" u"r\x1F" u"d", u"entered", { u"e", u"e", u"e" } },
        { u"g\x1F" u"n\x1F" u"rat\x1F", u"generate", { u"e", u"e", u"e" } },
        { u"Na\x1F" u"hr\x1F" u"cht", u"Nachricht", { u"c", u"i" } },
        { u"N\x1F" u"hr\x1F" u"cht", u"Nachricht", { u"ac", u"i" } }, // two letters run together
        { u"(\x1F" u"nt\x1F" u"r\x1F" u"d.", u"(entered.", { u"e", u"e", u"e" } }, // marks around it
        { u"\x1F" u"nt\x1F" u"r\x1F" u"d.", u"entered,", {} },     // the reader's mark after it differs
        { u"\x1F" u"nt\x1F" u"r\x1F" u"d", u"entcred", {} },         // a word the lexicon does not know
        { u"\x1F" u"nt\x1F" u"r\x1F" u"d", u"enteredx", {} },        // the reader reads on past the word
        { u"\x1F" u"nt\x1F" u"r\x1F" u"d", u"ent3red", {} },         // a digit is no letter of a word
        { u"\x1F" u"n\x1F" u"d", u"enxyzd", {} },                    // more than a blob's letters
        { u"a\x1F" u"\x1F" u"b", u"abab", {} },                      // marks side by side
        { u"x\x1F" u"a\x1F" u"y", u"xaaaay", {} },                   // which is which is a guess
        { u"x1\x1F" u"y\x1F", u"x12y3", {} },                        // letters and digits mixed
        { u"Nachr\x1F" u"cht", u"Nachricht", {} },                   // one mark: the one-mark fill's
    };
    for (const auto& c : cases)
        EXPECT_EQ(reader_fills_for_rejects(c.classic, c.reader, known), c.fills)
            << utf8_of(c.classic) << " / " << utf8_of(c.reader);
}
