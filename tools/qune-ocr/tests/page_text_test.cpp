// Reject marks in the text the tool writes: left out, a word of marks alone leaving with its
// space, every other space and letter kept.
#include "page_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qune_ocr::without_rejects;

TEST(PageText, RejectMarksAreLeftOut)
{
    const struct {
        const wchar_t* read;
        const wchar_t* written;
    } cases[] = {
        {L"plain  text, two spaces", L"plain  text, two spaces"},
        {L"\x1Fou may not", L"ou may not"},
        {L"TOTAL 41.9\x1F", L"TOTAL 41.9"},
        {L"Fichier . . \x1F \x1F . \x1F\x1F . 12", L"Fichier . . . . 12"},
        {L"\x1F entry", L"entry"},
        {L"entry \x1F", L"entry"},
        {L"\x1F", L""},
        {L"a \x1F  b", L"a  b"},
        {L"\x1F\x1F.", L"."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(without_rejects(c.read), c.written) << std::wstring(c.read).size();
}

} // namespace
