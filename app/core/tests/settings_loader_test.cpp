#include "core/GlobalVar.h"
#include "core/SettingsLoader.h"
#include "core/SettingsTemplate.h"
#include "core/tests/core_test_support.h"

#include <gtest/gtest.h>

using platform::PValue;

namespace {

class SettingsLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { resetShellState(); }
    void TearDown() override { resetShellState(); }

    static PValue& at(PValue& root, std::initializer_list<std::string> keys)
    {
        PValue* p = &root;
        for (auto& k : keys)
            p = p->find(k);
        return *p;
    }
};

TEST_F(SettingsLoaderTest, CopiesEveryKeyOfTheDocument)
{
    PValue doc = makeSettingsTemplate();
    at(doc, {"App", "StartConnectionType"}).set("Current", "2");
    at(doc, {"Settings", "Recording", "EnableMic"}).set("Current", "0");
    at(doc, {"App", "ColorOption"}).set("Color", PValue::Data{{1, 2, 3}});
    auto& gv = GlobalVar::sharedInstance();
    gv.setPlistSettingsData(doc);
    getSettingsPlist_ToGlobalVar();

    EXPECT_EQ(gv.strApp_StartConnectionType_Current(), "2");
    EXPECT_EQ(gv.nConnectionType(), 2);
    EXPECT_EQ(gv.strApp_StartConnectionType_Default(), "0");
    EXPECT_EQ(gv.strApp_Visualizer_Resolution(), "1920 x 1080");
    EXPECT_EQ(gv.dataApp_ColorOption_Color(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(gv.strApp_USB_Main_CapNew(), "1");
    EXPECT_EQ(gv.strSettings_Recording_EnableMicrophone_Current(), "0");
    EXPECT_EQ(gv.strSettings_Recording_EnableMicrophone_Default(), "1");
    EXPECT_EQ(gv.arraySettings_Document_OCRLanguage_Contents().size(), 128u);
    EXPECT_EQ(gv.arraySettings_Document_PDFUlvo_Searchable_Content().size(), 4u);
    EXPECT_EQ(gv.arraySettings_Document_OutputFormat_Contents().size(), 7u);
    EXPECT_EQ(gv.arraySettings_Snapshot_OutputFormat_Contents().size(), 4u);
    EXPECT_EQ(gv.arraySettings_StopMotion_FileNameSettings_NamedBy_Contents().size(), 2u);
    EXPECT_EQ(gv.strSettings_Snapshot_FileNameSettings_Prefix_Current(), "Snapshot_");
    EXPECT_EQ(gv.strSettings_ExportLog_Current(), "0");
    EXPECT_EQ(gv.strSettings_General_ShowTooltip_Default(), "1");
}

TEST_F(SettingsLoaderTest, AMissingKeyLeavesOnlyItsFieldsEmpty)
{
    PValue doc = makeSettingsTemplate();
    at(doc, {"Settings", "Document"}).remove("PaperSize");
    at(doc, {"App"}).remove("StartConnectionType");
    auto& gv = GlobalVar::sharedInstance();
    gv.setStrSettings_Document_PaperSize_Current("stale");
    gv.setPlistSettingsData(doc);
    getSettingsPlist_ToGlobalVar();

    EXPECT_EQ(gv.strSettings_Document_PaperSize_Current(), "");
    EXPECT_EQ(gv.strSettings_Document_PaperSize_Default(), "");
    EXPECT_TRUE(gv.arraySettings_Document_PaperSize_Contents().empty());
    EXPECT_EQ(gv.strApp_StartConnectionType_Current(), "");
    EXPECT_EQ(gv.nConnectionType(), 0);
    EXPECT_EQ(gv.strSettings_Document_Quality_Current(), "2");
    EXPECT_EQ(gv.arraySettings_Document_ColorMode_Contents().size(), 5u);
    // The loader never writes the document back or repairs it.
    EXPECT_EQ(*gv.plistSettingsData(), doc);
}

TEST_F(SettingsLoaderTest, NoDocumentEmptiesEveryFieldAndMeansUSB)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setPlistSettingsData(makeSettingsTemplate());
    getSettingsPlist_ToGlobalVar();
    gv.setPlistSettingsData(std::nullopt);
    gv.setNConnectionType(2);
    getSettingsPlist_ToGlobalVar();
    EXPECT_EQ(gv.nConnectionType(), 0);
    EXPECT_EQ(gv.strSettings_General_ShowTooltip_Current(), "");
    EXPECT_TRUE(gv.arraySettings_Snapshot_Quality_Contents().empty());
    EXPECT_TRUE(gv.dataApp_ColorOption_Color().empty());
}

TEST_F(SettingsLoaderTest, ALaterLoadOverwritesWithTheTreesCurrentValues)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setPlistSettingsData(makeSettingsTemplate());
    getSettingsPlist_ToGlobalVar();
    gv.setStrSettings_Snapshot_Quality_Current("0");
    PValue doc = *gv.plistSettingsData();
    at(doc, {"Settings", "Snapshot", "Quality"}).set("Current", "1");
    gv.setPlistSettingsData(doc);
    getSettingsPlist_ToGlobalVar();
    EXPECT_EQ(gv.strSettings_Snapshot_Quality_Current(), "1");
}

TEST_F(SettingsLoaderTest, ValuesOfOtherTypesArriveAsTheirText)
{
    PValue doc = makeSettingsTemplate();
    at(doc, {"App", "StartConnectionType"}).set("Current", PValue(int64_t(1)));
    at(doc, {"Settings", "ExportLog"}).set("Current", PValue(true));
    auto& gv = GlobalVar::sharedInstance();
    gv.setPlistSettingsData(doc);
    getSettingsPlist_ToGlobalVar();
    EXPECT_EQ(gv.strApp_StartConnectionType_Current(), "1");
    EXPECT_EQ(gv.nConnectionType(), 1);
    EXPECT_EQ(gv.strSettings_ExportLog_Current(), "1");
}

} // namespace
