// The built neutral lexicon: it loads, both copies are the same file with matching check files,
// it answers to language 0, and no word of real text is in it.
#include "lexicon.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace
{

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(NeutralLexicon, LoadsAsLanguageZeroAndHoldsNoWordOfText)
{
    for (const std::string& path :
        { std::string(RESOURCES "/nop.zlex"), std::string(RESOURCES "/lexicons/nop.zlex") }) {
        SCOPED_TRACE(path);
        lex_handle lexicon = nullptr;
        ASSERT_EQ(lex_load(path.c_str(), LEX_DICTIONARY_WITH_LEAVES, &lexicon), 1) << lex_getLastError();
        EXPECT_EQ(lex_getIdentifier(lexicon), 0);
        for (const char* word : { "a", "the", "de", "und", "le", "I", "0", "1", "\xc3\xa9t\xc3\xa9", "\xd0\xb8" })
            EXPECT_EQ(lex_find_fast(lexicon, word), 0) << word;
        EXPECT_EQ(lex_find_fast(lexicon, "\xee\x80\x80"), 1);
        lex_close(lexicon);
        EXPECT_FALSE(read_all(path + ".check").empty());
    }
    EXPECT_EQ(read_all(RESOURCES "/nop.zlex"), read_all(RESOURCES "/lexicons/nop.zlex"));
}
