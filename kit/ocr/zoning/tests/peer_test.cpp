// Our zoning and Tesseract's page layout on the same rendered pages, both scored against the
// truth: our agreement is at least Tesseract's on every page.
#include "page_zones.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class AgainstTesseract : public ::testing::TestWithParam<layout::PageCase> {
protected:
    static void SetUpTestSuite() { tesseract_ = new layout::TesseractLayout; }
    static void TearDownTestSuite()
    {
        delete tesseract_;
        tesseract_ = nullptr;
    }
    static layout::TesseractLayout* tesseract_;
};
layout::TesseractLayout* AgainstTesseract::tesseract_ = nullptr;

TEST_P(AgainstTesseract, AgreesWithTheTruthAtLeastAsWell)
{
    ASSERT_TRUE(tesseract_->ready()) << "Tesseract's English model is missing";
    const layout::PageCase c = GetParam();
    const layout::Page page = layout::render(c.design, c.dpi);
    const layout::Zoning ours = layout::zone_page(page);
    ASSERT_EQ(ours.status, 0) << ours.messages;
    const layout::Score a = layout::score(page.truth, ours.areas);
    const layout::Score b = layout::score(page.truth, tesseract_->layout(page));
    std::printf("%-14s %3d dpi  ours %.2f  Tesseract %.2f\n", layout::name(c.design), c.dpi, a.agreement(),
                b.agreement());
    EXPECT_GE(a.agreement(), b.agreement());
}

INSTANTIATE_TEST_SUITE_P(Layouts, AgainstTesseract, ::testing::ValuesIn(layout::page_cases()),
                         [](const ::testing::TestParamInfo<layout::PageCase>& i) { return layout::case_name(i.param); });

} // namespace
