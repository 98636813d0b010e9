// The fixed-pitch reader on coded lines rendered in OCR-B and OCR-A, one case per field type,
// printed at 10 characters an inch at 300 dpi (a pitch of 30 pixels) and at 7 an inch at 200 dpi
// (28 pixels), turned, bent and soiled: valid lines read exactly, wrong check characters and
// broken layouts are reported dubious (line status 1), as the field rules say.
#include "reader_fixture.h"

#include <gtest/gtest.h>

using namespace zuktest;

namespace
{

enum Font { OCR_B, OCR_A };
enum Print { PITCH_30 = 30, PITCH_28 = 28 };

const Dictionary& dictionary(Font font, int pitch)
{
    static const Dictionary b30(resgen::OCR_B_FONT, 30), b28(resgen::OCR_B_FONT, 28);
    static const Dictionary a30(resgen::OCR_A_FONT, 30), a28(resgen::OCR_A_FONT, 28);
    return font == OCR_B ? (pitch == 30 ? b30 : b28) : (pitch == 30 ? a30 : a28);
}

const Distortion CLEAN {}, TURNED { 1.0, 0, 12 }, TURNED_BACK { -1.5, 0, 12 }, BENT { 0, 5, 12 },
    SOILED { 0.8, 4, 20, 0.8 };

struct Case {
    const char* what;
    int type;
    const char16_t* printed;
    const char16_t* read; // the line's characters, the field rules applied
    int status;
    Distortion distortion;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.what; }

// Texts every font has: capitals, digits and the reader's punctuation.
const Case CASES[] = {
    { "plate", 1, u"AB CD 1234", u"AB-CD1234", 0, CLEAN },
    { "plate turned", 1, u"HH AB 123", u"HH-AB123", 0, TURNED },
    { "name", 2, u"MUELLER", u"MUELLER", 2, BENT },
    { "address", 3, u"HAUPTSTR 12", u"HAUPTSTR12", 0, CLEAN },
    { "check character", 4, u"123456   0123   4567891", u"12345601234567891", 0, TURNED },
    { "check character wrong", 4, u"123456   0123   4567892", u"12345601234567892", 1, CLEAN },
    { "check character short", 4, u"123456   0123   456789", u"1234560123456789", 1, CLEAN },
    { "serial number", 5, u"WVWZZZ1JZ3W386752 4", u"WVWZZZ1JZ3W386752", 0, SOILED },
    { "name of another kind", 6, u"SCHMIDT", u"SCHMIDT", 2, TURNED_BACK },
    { "postcode and place", 7, u"80331 MUENCHEN", u"80331+MUENCHEN", 2, CLEAN },
    { "postcode and place bent", 8, u"10115 BERLIN", u"10115+BERLIN", 2, BENT },
    { "date", 9, u"01 02 2020", u"01.02.2020", 2, TURNED },
    { "short number", 10, u"4711", u"4711", 0, CLEAN },
    { "number groups", 11, u"123 4567", u"1234567", 0, SOILED },
    { "number groups far apart", 11, u"123        456", u"123-456", 0, CLEAN },
    { "one number group", 11, u"12345", u"12345", 1, CLEAN },
    { "remarks", 12, u"KG 12,5", u"KG12,5", 0, CLEAN },
    { "name, third kind", 13, u"WAGNER", u"WAGNER", 2, CLEAN },
    { "postcode and place, third kind", 14, u"20095 HAMBURG", u"20095+HAMBURG", 2, TURNED },
    { "check character, second kind", 15, u"987654   3210   9876548", u"98765432109876548", 0, CLEAN },
    { "four figures", 16, u"2024", u"2024", 0, BENT },
    { "two figures", 17, u"42", u"42", 0, CLEAN },
    { "four figures with a gap", 18, u"20 4", u"20~4", 1, CLEAN },
    { "three digits first", 19, u"123ABC", u"123ABC", 0, TURNED_BACK },
    { "description", 20, u"KREIS 2/3", u"KREIS2/3", 0, CLEAN },
    { "date, second kind", 21, u"31 12 1999", u"31.12.1999", 2, SOILED },
    { "check character, third kind", 22, u"555555   1234   5678904", u"55555512345678904", 0, CLEAN },
    { "serial number, second kind", 23, u"VF1BB05CF12345678 7", u"VF1BB05CF12345678", 0, TURNED },
    { "serial number, wrong check character", 23, u"VF1BB05CF12345678 3", nullptr, 1, CLEAN },
};

class Reader : public ::testing::TestWithParam<std::tuple<Font, Print, Case>>
{
};

} // namespace

TEST_P(Reader, ReadsTheFieldAsItsRulesSay)
{
    const auto& [font, pitch, c] = GetParam();
    const Dictionary& d = dictionary(font, pitch);
    ASSERT_NE(d.nn(), nullptr);
    const Result r = read(d, c.type, print(d.font(), c.printed, c.distortion, unsigned(c.type)));
    ASSERT_EQ(r.code, 0);
    if (c.read)
        EXPECT_EQ(utf8(r.text), utf8(c.read)) << utf8(r.alternatives);
    else
        EXPECT_EQ(r.text.size(), 17u) << utf8(r.text); // the check character is left out
    EXPECT_EQ(r.status, c.status) << utf8(r.text);
}

INSTANTIATE_TEST_SUITE_P(Fields, Reader,
    ::testing::Combine(
        ::testing::Values(OCR_B, OCR_A), ::testing::Values(PITCH_30, PITCH_28), ::testing::ValuesIn(CASES)),
    [](const auto& info) {
        std::string name = std::string(std::get<0>(info.param) == OCR_B ? "OCRB" : "OCRA")
            + std::to_string(int(std::get<1>(info.param))) + "_" + std::get<2>(info.param).what;
        for (char& ch : name)
            if (!isalnum(uint8_t(ch)))
                ch = '_';
        return name;
    });
