#include "visualizer/CaptureModes.h"
#include "visualizer/VisualizerCapture.h"

#include "FakePanel.h"

#include <gtest/gtest.h>

using namespace visualizer;
using C = Control;

namespace {

using test::FakePanel;

struct Rig {
    FakePanel panel;
    ToolSelection tools;
    SavedStates save;
    ToolPanelStates states{panel, tools, ToolHooks{}, save};
    std::vector<std::string> calls;
    CaptureModeSwitch modes{panel, states, hooks()};

    CaptureModeHooks hooks()
    {
        CaptureModeHooks h;
        h.enterDocumentCrop = [this] { calls.push_back("doc"); };
        h.enterStopMotion = [this] { calls.push_back("stopmotion"); };
        h.enterRecord = [this] { calls.push_back("record"); };
        h.hideStopMotionStrip = [this] { panel.setHidden(C::View_StopMotionThumb, true); };
        h.hideExpandPanel = [this] { panel.setHidden(C::View_BSide_Expand, true); };
        h.saveToolStates = [this] {
            for (Control c : ToolPanelStates::recordingControls())
                save[c] = panel.isEnabled(c);
        };
        return h;
    }
};

} // namespace

TEST(CaptureModeSwitch, EachFunctionShowsItsColumn)
{
    struct Case {
        CaptureFunction to;
        std::vector<C> shown, hidden;
    };
    const std::vector<Case> cases = {
        {kDocumentCrop,
         {C::Button_DocumentCrop_Capture, C::Button_DocumentCrop_ManualCrop, C::ScrollView_MyVMDocCrop, C::View_LSide,
          C::View_MyVMPaintObjs, C::Button_LSide_ArrowLeft},
         {C::Button_Snapshot, C::Button_Record, C::View_RecordingDuration, C::View_StopMotionThumb,
          C::ScrollView_MyVMPaintObjs, C::Button_LSide_ArrowRight}},
        {kStopMotion,
         {C::Button_StopMotion_Capture, C::Button_StopMotion_Export},
         {C::Button_Snapshot, C::View_LSide, C::Button_LSide_ArrowLeft, C::Button_LSide_ArrowRight, C::View_RSide,
          C::Button_RSide_ArrowLeft, C::Button_RSide_ArrowRight, C::View_MyVMPaintObjs, C::View_RecordingDuration,
          C::View_Doc_MultiPageScan}},
        {kRecord,
         {C::Button_Record, C::View_RecordingDuration, C::Button_LSide_ArrowRight, C::Button_RSide_ArrowRight},
         {C::Button_Snapshot, C::Button_StopRecord, C::View_LSide, C::Button_LSide_ArrowLeft, C::View_MyVMSharedView,
          C::View_StopMotionThumb, C::View_StopMotion_Counting, C::Button_StopMotion_Exit, C::Button_RSide_ArrowLeft}},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.modes.select(c.to);
        EXPECT_EQ(rig.modes.current(), c.to);
        for (C s : c.shown)
            EXPECT_FALSE(rig.panel.isHidden(s)) << c.to << " " << controlName(s);
        for (C h : c.hidden)
            EXPECT_TRUE(rig.panel.isHidden(h)) << c.to << " " << controlName(h);
        EXPECT_TRUE(rig.panel.isHidden(C::View_BSide_Expand));
        for (CaptureFunction f : {kDocumentCrop, kSnapshot, kStopMotion, kRecord})
            EXPECT_EQ(rig.panel.buttonState(CaptureModeSwitch::functionButton(f)), f == c.to ? kStateSelected : kStateNormal);
    }
}

TEST(CaptureModeSwitch, TheCurrentFunctionOnlyClosesTheChooser)
{
    Rig rig;
    rig.panel.setButtonState(C::Button_FuncExpand_Snapshot, kStateNormal); // the click toggled it off
    rig.panel.setHidden(C::Button_Record, false);
    rig.modes.select(kSnapshot);
    EXPECT_EQ(rig.panel.buttonState(C::Button_FuncExpand_Snapshot), kStateSelected);
    EXPECT_TRUE(rig.panel.isHidden(C::View_BSide_Expand));
    EXPECT_FALSE(rig.panel.isHidden(C::Button_Record)); // nothing else changed
    EXPECT_TRUE(rig.calls.empty());
}

TEST(CaptureModeSwitch, RecordTakesTheToolsAndGivesThemBack)
{
    Rig rig;
    rig.panel.setEnabled(C::Button_Mask, false); // as the camera state left it
    rig.modes.select(kRecord);
    EXPECT_EQ(rig.calls, std::vector<std::string>{"record"});
    for (Control c : ToolPanelStates::recordingControls())
        EXPECT_FALSE(rig.panel.isEnabled(c)) << controlName(c);
    rig.modes.select(kSnapshot);
    for (Control c : ToolPanelStates::recordingControls())
        EXPECT_EQ(rig.panel.isEnabled(c), c != C::Button_Mask) << controlName(c);
    EXPECT_FALSE(rig.panel.isHidden(C::View_LSide));
}

TEST(CaptureModeSwitch, LeavingDocumentCropGivesTheOverlaysAndToolsBack)
{
    Rig rig;
    rig.panel.setEnabled(C::Button_PIP, true);
    rig.modes.select(kDocumentCrop);
    EXPECT_EQ(rig.calls, std::vector<std::string>{"doc"});
    EXPECT_TRUE(rig.panel.isHidden(C::ScrollView_MyVMPaintObjs));
    EXPECT_FALSE(rig.panel.isEnabled(C::Button_Pen));
    rig.modes.select(kStopMotion);
    EXPECT_FALSE(rig.panel.isHidden(C::ScrollView_MyVMPaintObjs));
    EXPECT_TRUE(rig.panel.isEnabled(C::Button_PIP));
    EXPECT_TRUE(rig.panel.isEnabled(C::Button_Pen));
    EXPECT_TRUE(rig.panel.isHidden(C::View_MyVMPaintObjs)); // Stop Motion hides the drawing layers
}

TEST(TransparentLayer, CentredWhenSmallerScrolledWithThePreviewWhereItFills)
{
    struct Case {
        QSize document, visible;
        QPoint previewScroll;
        QRect place;
        QPoint scroll;
    } cases[] = {
        {{640, 480}, {1000, 700}, {0, 0}, {180, 110, 640, 480}, {0, 0}},       // smaller: centred
        {{1920, 1080}, {1000, 700}, {300, 200}, {0, 0, 1920, 1080}, {300, 200}}, // larger: scrolled as the preview
        {{1920, 480}, {1000, 700}, {300, 200}, {0, 110, 1920, 480}, {300, 0}},  // wider only
        {{1000, 700}, {1000, 700}, {5, 6}, {0, 0, 1000, 700}, {5, 6}},          // exactly the view
    };
    for (const Case& c : cases) {
        EXPECT_EQ(transparentLayerPlace(c.document, c.visible), c.place);
        EXPECT_EQ(transparentLayerScroll(c.document, c.visible, c.previewScroll), c.scroll);
    }
}

TEST(PanelSlides, EachSlidingPanelHasItsEdge)
{
    EXPECT_EQ(slidingPanel(Control::View_BSide_Expand)->edge, SlideEdge::Bottom);
    EXPECT_EQ(slidingPanel(Control::View_BSide_Expand)->ms, 100);
    EXPECT_EQ(slidingPanel(Control::View_RSide)->edge, SlideEdge::Right);
    EXPECT_EQ(slidingPanel(Control::View_LSide)->edge, SlideEdge::Left);
    EXPECT_EQ(slidingPanel(Control::View_StopMotionThumb)->ms, 200);
    EXPECT_FALSE(slidingPanel(Control::Button_Snapshot));
}
