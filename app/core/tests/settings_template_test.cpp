#include "core/SettingsTemplate.h"
#include "platform/PropertyList.h"

#include <gtest/gtest.h>

using platform::PValue;

namespace {

// resources/Settings.plist is written by make_settings_plist; the two must not drift apart.
TEST(SettingsTemplate, TheShippedCopyIsTheTemplate)
{
    auto read = platform::readPropertyList(SOLVIK_SETTINGS_PLIST);
    ASSERT_TRUE(std::holds_alternative<PValue>(read)) << std::get<platform::PlistError>(read).message;
    EXPECT_EQ(std::get<PValue>(read), makeSettingsTemplate())
        << "run make_settings_plist resources/Settings.plist after changing the template";
}

TEST(SettingsTemplate, EveryRecordHasCurrentDefaultAndTheListsTheIndexesNeed)
{
    const PValue doc = makeSettingsTemplate();
    ASSERT_EQ(doc.find("Version")->asInteger(), kSettingsTemplateVersion);
    struct Case {
        std::vector<std::string> path;
        size_t items; // 0: no Contents
    };
    const Case cases[] = {
        {{"General", "ShowTooltip"}, 0},
        {{"General", "EnablePTZView"}, 0},
        {{"General", "WifiAutoConnection"}, 0},
        {{"PIP", "CaptureWithMerge"}, 0},
        {{"PIP", "MergePosition"}, 0},
        {{"Document", "Multipage_DeleteImagesAfterSaving"}, 0},
        {{"Document", "EnableMultipleCropping"}, 0},
        {{"Document", "ColorMode"}, 5},
        {{"Document", "OutputFormat"}, 7},
        {{"Document", "Quality"}, 3},
        {{"Document", "PDFUlvo_Image"}, 3},
        {{"Document", "PDFUlvo_Searchable"}, 4},
        {{"Document", "PaperSize"}, 6},
        {{"Document", "OCRLanguage"}, 128},
        {{"Document", "FileNameSettings", "Prefix"}, 0},
        {{"Document", "FileNameSettings", "NamedBy"}, 2},
        {{"Document", "Multipage_OutputFormat"}, 2},
        {{"Snapshot", "OutputFormat"}, 4},
        {{"Snapshot", "Quality"}, 3},
        {{"Snapshot", "Annotations"}, 0},
        {{"Snapshot", "FileNameSettings", "Prefix"}, 0},
        {{"Snapshot", "FileNameSettings", "NamedBy"}, 2},
        {{"Recording", "OutputFormat"}, 2},
        {{"Recording", "VideoQuality"}, 3},
        {{"Recording", "EnableMic"}, 0},
        {{"Recording", "FileNameSettings", "Prefix"}, 0},
        {{"Recording", "FileNameSettings", "NamedBy"}, 2},
        {{"StopMotion", "OutputFormat"}, 2},
        {{"StopMotion", "VideoQuality"}, 3},
        {{"StopMotion", "FileNameSettings", "Prefix"}, 0},
        {{"StopMotion", "FileNameSettings", "NamedBy"}, 2},
        {{"ExportLog"}, 0},
    };
    for (const auto& c : cases) {
        const PValue* r = doc.find("Settings");
        std::string name = "Settings";
        for (auto& k : c.path) {
            ASSERT_NE(r, nullptr) << name;
            r = r->find(k);
            name += "/" + k;
        }
        ASSERT_NE(r, nullptr) << name;
        auto current = r->find("Current"), def = r->find("Default");
        ASSERT_TRUE(current && current->isString()) << name;
        ASSERT_TRUE(def && def->isString()) << name;
        const PValue* contents = r->find("Contents");
        if (c.items == 0) {
            EXPECT_EQ(contents, nullptr) << name;
            continue;
        }
        ASSERT_TRUE(contents && contents->isArray()) << name;
        EXPECT_EQ(contents->asArray()->size(), c.items) << name;
        const int64_t index = *current->asInteger();
        EXPECT_TRUE(index >= 0 && size_t(index) < c.items) << name;
    }
    for (auto path : {std::initializer_list<std::string>{"App", "StartConnectionType", "Current"},
                      {"App", "StartConnectionType", "Default"}, {"App", "Visualizer", "Resolution"},
                      {"App", "StopMotion_FPS_Index"}, {"App", "ColorOption", "isSet"}, {"App", "USB_Main_Cap_New"},
                      {"App", "STALogin", "Count"}})
        EXPECT_TRUE(doc.findPath(path) && doc.findPath(path)->isString());
    EXPECT_TRUE(doc.findPath({"App", "ColorOption", "Color"})->isData());
}

TEST(SettingsTemplate, LanguageListKeepsTheEngineOrder)
{
    const PValue doc = makeSettingsTemplate();
    const auto& list = *doc.findPath({"Settings", "Document", "OCRLanguage", "Contents"})->asArray();
    // The entries whose engine language the OCR road names.
    struct Case {
        size_t index;
        const char* name;
    };
    for (auto c : {Case{0, "Auto"}, Case{26, "Dutch"}, Case{27, "English"}, Case{34, "French"}, Case{39, "German"},
                   Case{53, "Italian"}, Case{54, "Japanese"}, Case{98, "Simplified Chinese"},
                   Case{113, "Traditional Chinese"}, Case{126, "Simplified Chinese + English"},
                   Case{127, "Traditional Chinese + English"}})
        EXPECT_EQ(list[c.index].asString(), c.name) << c.index;
}

} // namespace
