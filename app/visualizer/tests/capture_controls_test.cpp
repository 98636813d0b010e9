#include "visualizer/CaptureControls.h"

#include "FakePanel.h"

#include <gtest/gtest.h>

using namespace visualizer;
using C = Control;

namespace {

using test::FakePanel;

} // namespace

TEST(SnapshotInterfaceState, GivesEveryControlBackItsState)
{
    FakePanel p;
    SavedStates shared;
    SnapshotInterfaceState s;
    p.setEnabled(C::Button_Record, false);
    p.setHidden(C::TextField_ColorOptionL1, true);
    s.disableComponentWhenSnapshotStart(p, shared);
    for (Control c : SnapshotInterfaceState::controls())
        EXPECT_FALSE(p.isEnabled(c)) << controlName(c);
    EXPECT_TRUE(p.isHidden(C::TextField_ColorOptionL2));
    p.setEnabled(C::Button_Settings, true); // another part enables it meanwhile
    s.enableComponentWhenSnapshotFinish(p, shared);
    EXPECT_FALSE(p.isEnabled(C::Button_Record));
    EXPECT_TRUE(p.isEnabled(C::Button_Settings));
    EXPECT_TRUE(p.isEnabled(C::Button_Snapshot));
    EXPECT_FALSE(p.isHidden(C::TextField_ColorOptionL1)); // shown whatever it was before
    EXPECT_EQ(SnapshotInterfaceState::controls().size(), 23u);
}

TEST(ToolPanelStates, RecordingTurnsToolsOffDisablesAndRestores)
{
    FakePanel p;
    ToolSelection tools;
    int maskRedraws = 0;
    ToolHooks hooks;
    hooks.updateMaskDisplay = [&] { ++maskRedraws; };
    SavedStates shared;
    ToolPanelStates t(p, tools, hooks, shared);
    // An active mask leaves the other tools disabled.
    tools.mask = true;
    p.setButtonState(C::Button_Mask, kStateSelected);
    for (Control c : {C::Button_GridLines, C::Button_Pen, C::Button_Highlight})
        p.setEnabled(c, false);
    t.restore_LSideBtn_Status();
    EXPECT_FALSE(tools.mask);
    EXPECT_EQ(p.buttonState(C::Button_Mask), kStateNormal);
    EXPECT_EQ(maskRedraws, 1);
    EXPECT_TRUE(p.isEnabled(C::Button_Pen));
    EXPECT_TRUE(p.isEnabled(C::Button_Highlight));
    p.setEnabled(C::Button_Text, false);
    t.disable_LSideBtn_in_Recording();
    for (Control c : ToolPanelStates::recordingControls())
        EXPECT_FALSE(p.isEnabled(c)) << controlName(c);
    EXPECT_TRUE(p.isHidden(C::TextField_ColorOptionL1));
    t.enable_LSideBtn_out_Recording();
    EXPECT_TRUE(p.isEnabled(C::Button_Pen));
    EXPECT_FALSE(p.isEnabled(C::Button_Text));
    EXPECT_FALSE(p.isHidden(C::TextField_ColorOptionL2));
}

TEST(ToolPanelStates, GridChoiceAndPictureInPicture)
{
    FakePanel p;
    ToolSelection tools;
    bool pipStopped = false;
    ToolHooks hooks;
    hooks.stopPipCamera = [&] { pipStopped = true; };
    SavedStates shared;
    ToolPanelStates t(p, tools, hooks, shared);
    // Stop motion deselects the grid tool but keeps the 8x8 choice.
    tools.gridLines = true, tools.gridLinesChoice = 53;
    t.restore_LSideBtn_Status();
    EXPECT_FALSE(tools.gridLines);
    EXPECT_EQ(tools.gridLinesChoice, 53);
    // Document crop sets it to None, stops the PIP camera and never disables Move.
    tools.gridLines = true, tools.move = true;
    p.setButtonState(C::Button_PIP, kStateSelected);
    t.disable_LSideBtn_forVMDocCrop();
    EXPECT_EQ(tools.gridLinesChoice, 48);
    EXPECT_TRUE(pipStopped);
    EXPECT_TRUE(p.isHidden(C::ImageView_VisualizerPIP));
    EXPECT_EQ(p.buttonState(C::Button_PIP), kStateNormal);
    EXPECT_TRUE(p.isEnabled(C::Button_Move));
    EXPECT_TRUE(tools.move);
    EXPECT_FALSE(p.isEnabled(C::Button_PIP));
    EXPECT_FALSE(p.isEnabled(C::Button_ClearAll));
    t.enable_LSideBtn_forVMDocCrop();
    EXPECT_TRUE(p.isEnabled(C::Button_PIP)); // the button comes back, the camera stays off
    EXPECT_FALSE(p.isHidden(C::TextField_ColorOptionL1));
}

TEST(ToolPanelStates, RestoreWithoutSaveDisables)
{
    FakePanel p;
    ToolSelection tools;
    SavedStates shared;
    ToolPanelStates t(p, tools, {}, shared);
    t.enable_LSideBtn_out_Recording();
    for (Control c : ToolPanelStates::recordingControls())
        EXPECT_FALSE(p.isEnabled(c)) << controlName(c);
}

TEST(CapturePanel, ButtonsByFunction)
{
    struct Case {
        CaptureFunction f;
        std::vector<Control> shown;
    };
    const Case cases[] = {
        {kDocumentCrop, {C::Button_DocumentCrop_Capture, C::Button_DocumentCrop_ManualCrop, C::ScrollView_MyVMDocCrop}},
        {kSnapshot, {C::Button_Snapshot}},
        {kStopMotion, {C::Button_StopMotion_Capture, C::Button_StopMotion_Export}},
        {kRecord, {C::Button_Record}},
    };
    const std::vector<Control> all = {C::Button_DocumentCrop_Capture, C::Button_DocumentCrop_ManualCrop,
                                      C::ScrollView_MyVMDocCrop, C::Button_Snapshot, C::Button_StopMotion_Capture,
                                      C::Button_StopMotion_Export, C::Button_Record, C::Button_StopRecord};
    for (const auto& c : cases) {
        FakePanel p;
        update_BSide_Component(p, c.f, true);
        for (Control x : all) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), x) != c.shown.end();
            EXPECT_EQ(!p.isHidden(x), shown) << c.f << " " << controlName(x);
        }
    }
    FakePanel p;
    update_BSide_Component(p, kDocumentCrop, true);
    EXPECT_EQ(p.buttonState(C::Button_DocumentCrop_ManualCrop), kStateSelected);
}

TEST(CapturePanel, ExportButtonsAreGivenBack)
{
    FakePanel p;
    p.setEnabled(C::Button_Settings, false);
    ExportButtonStates e;
    e.disableComponent_StopMotion_ExportProcessing(p);
    for (Control c : ExportButtonStates::controls())
        EXPECT_FALSE(p.isEnabled(c));
    e.enableComponent_StopMotion_ExportProcessing(p);
    EXPECT_FALSE(p.isEnabled(C::Button_Settings));
    EXPECT_TRUE(p.isEnabled(C::Button_StopMotion_Capture));
}

TEST(CapturePanel, FormatChoices)
{
    const std::vector<FormatSize> usb = {{640, 480}, {1280, 720}, {1920, 1080}, {1920, 1440}, {3840, 2160, false},
                                         {4208, 3120, false}};
    auto sm = chooseStopMotionFormat(usb, 1280, 720);
    ASSERT_TRUE(sm);
    EXPECT_EQ(sm->index, 1u);
    EXPECT_TRUE(sm->matchedFrames);
    sm = chooseStopMotionFormat(usb, 1024, 768); // frames the camera cannot take
    EXPECT_EQ(sm->index, 2u);                   // the first of the widest not above 1920
    EXPECT_FALSE(sm->matchedFrames);
    sm = chooseStopMotionFormat(usb, 0, 0);
    EXPECT_EQ(sm->index, 2u);
    EXPECT_EQ(chooseStopMotionFormat({{2592, 1944}}, 0, 0)->index, 0u);
    EXPECT_FALSE(chooseStopMotionFormat({}, 0, 0));

    EXPECT_EQ(chooseRecordFormat(usb, 5), 4u);
    EXPECT_EQ(chooseRecordFormat(usb, 2), std::nullopt);
    EXPECT_EQ(chooseRecordFormat({{640, 480}, {4208, 3120, false}}, 1), std::nullopt); // no 4K: keep the format

    EXPECT_EQ(stopMotionCaptureChoice(0, std::nullopt), CaptureChoice::Insert);
    EXPECT_EQ(stopMotionCaptureChoice(3, size_t(2)), CaptureChoice::Insert);
    EXPECT_EQ(stopMotionCaptureChoice(3, size_t(0)), CaptureChoice::Ask);
    EXPECT_EQ(stopMotionCaptureChoice(3, std::nullopt), CaptureChoice::Ask);

    auto seed = manualCropSeed(1920, 1080, 0, 0);
    EXPECT_EQ(seed[0], std::make_pair(910.0, 490.0));
    EXPECT_EQ(seed[1], std::make_pair(1010.0, 490.0));
    EXPECT_EQ(seed[2], std::make_pair(1010.0, 590.0));
    EXPECT_EQ(seed[3], std::make_pair(910.0, 590.0));
}
