// The alphabets whose letters the re-reader may write on a page: the one policy of every road
// that hands a page to the re-reading (qune-ocr, Qune15). Header only: the roads include it
// without linking the re-reading's objects.
#pragma once

#include <vector>

namespace rereading
{

// The recurrent engine's alphabet numbers (roviv_set_page_alphabets, rnn_set_character_set).
constexpr int READER_LATIN = 5, READER_GREEK = 7, READER_CYRILLIC = 8;

// Latin always: Greek and Russian text carries Latin names and terms, and a Latin page's
// re-reading gets no Cyrillic "е" for "e" unless the page is Russian. A scan's Latin text may
// quote Greek (learned books do; a Greek look-alike letter inside a Latin word is folded after the
// reading); a camera's small soft letters are read as Greek far more often than Greek is quoted,
// so on a camera's picture Greek needs the language.
inline std::vector<int> reader_alphabets(bool greekPage, bool cyrillicPage, bool cameraPicture)
{
    std::vector<int> alphabets{READER_LATIN};
    if (greekPage || !cameraPicture)
        alphabets.push_back(READER_GREEK);
    if (cyrillicPage)
        alphabets.push_back(READER_CYRILLIC);
    return alphabets;
}

} // namespace rereading
