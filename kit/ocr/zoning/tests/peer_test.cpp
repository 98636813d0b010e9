// Our zoning and Tesseract's page layout on the same rendered pages, both scored against the
// truth: our agreement is at least Tesseract's on every page.
#include "page_zones.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using layout::Design;

struct PageCase {
    Design design;
    int dpi;
};

class AgainstTesseract : public ::testing::TestWithParam<PageCase> {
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
    const PageCase c = GetParam();
    const layout::Page page = layout::render(c.design, c.dpi);
    const layout::Zoning ours = layout::zone_page(page);
    ASSERT_EQ(ours.status, 0) << ours.messages;
    const layout::Score a = layout::score(page.truth, ours.areas);
    const layout::Score b = layout::score(page.truth, tesseract_->layout(page));
    std::printf("%-14s %3d dpi  ours %.2f  Tesseract %.2f\n", layout::name(c.design), c.dpi, a.agreement(),
                b.agreement());
    EXPECT_GE(a.agreement(), b.agreement());
}

const PageCase PAGES[] = {
    {Design::OneColumn, 200},    {Design::OneColumn, 300},    {Design::OneColumn, 400},
    {Design::TwoColumns, 200},   {Design::TwoColumns, 300},   {Design::TwoColumns, 400},
    {Design::ThreeColumns, 200}, {Design::ThreeColumns, 300}, {Design::ThreeColumns, 400},
    {Design::Picture, 200},      {Design::Picture, 300},      {Design::Picture, 400},
    {Design::Table, 200},        {Design::Table, 300},        {Design::Table, 400},
    {Design::Sidebar, 200},      {Design::Sidebar, 300},      {Design::Sidebar, 400},
};

INSTANTIATE_TEST_SUITE_P(Layouts, AgainstTesseract, ::testing::ValuesIn(PAGES),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             std::string n = layout::name(info.param.design);
                             for (char& ch : n)
                                 if (ch == ' ')
                                     ch = '_';
                             return n + "_" + std::to_string(info.param.dpi) + "dpi";
                         });

} // namespace
