#include "result/basic_ocr_result.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>
#include <vector>

using common::ID;
using ocr::Blob;

namespace {

// A character result whose alternates are (text, probability) pairs in order.
struct Alternates : ocr::SingleBlobResult {
    std::vector<std::pair<std::wstring, double>> list;
    ID<Blob> get_blob() const override { return list.empty() ? ID<Blob>() : ID<Blob>(0); }
    ID<Blob> get_next_alternate(ID<Blob> b) const override
    {
        return b.id + 1 < int(list.size()) ? ID<Blob>(b.id + 1) : ID<Blob>();
    }
    ocr::Box get_coordinates(ID<Blob>) const override { return {}; }
    std::wstring get_value(ID<Blob> b) const override { return list.at(size_t(b.id)).first; }
    int get_point_size(ID<Blob>) const override { return 10; }
    double get_local_proba(ID<Blob> b) const override { return list.at(size_t(b.id)).second; }
    double get_distance_to_model(ID<Blob> b) const override { return b.id * 1.5; }
    ocr::FontFamilyValue get_font_family(ID<Blob>) const override { return 0; }
    bool is_bold(ID<Blob>) const override { return false; }
    bool is_italic(ID<Blob>) const override { return false; }
    bool is_dropcap(ID<Blob>) const override { return false; }
};

} // namespace

TEST(SingleBlobResult, FindLocalProba)
{
    Alternates none;
    EXPECT_EQ(none.find_local_proba(L"A"), 0.0);
    EXPECT_EQ(none.find_local_proba(L""), 0.0);

    Alternates r;
    r.list = {{L"A", 0.7}, {L"B", 0.2}, {L"B", 0.05}, {L"", 0.01}};
    struct Case {
        const wchar_t* text;
        double expected;
    };
    for (const Case& c : {Case{L"A", 0.7}, Case{L"B", 0.2}, Case{L"C", 0.0}, Case{L"", 0.01}, Case{L"AB", 0.0}})
        EXPECT_EQ(r.find_local_proba(c.text), c.expected) << c.text;
}

TEST(SingleBlobResult, PrintsAlternatesAsTable)
{
    Alternates r;
    r.list = {{L"\u00e9", 0.5}, {L"e", 0.1}};
    std::ostringstream out;
    out << r;
    EXPECT_EQ(out.str(), "blob:\n"
                         "  | value proba               dist\n"
                         "--|-------------------------------\n"
                         "0 | \xC3\xA9    0.5                 0   \n"
                         "1 | e     0.10000000000000001 1.5 \n"
                         "  |                               \n"
                         "\n");
}

TEST(SingleBlobResult, PrintsEmptyResult)
{
    std::ostringstream out;
    out << Alternates();
    EXPECT_EQ(out.str(), "blob:\n | value proba dist\n-|-----------------\n |                 \n\n");
}
