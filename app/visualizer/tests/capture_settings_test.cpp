#include "visualizer/CaptureSettings.h"

#include <gtest/gtest.h>

using namespace visualizer;

TEST(CaptureSettings, RequestsFollowTheSharedState)
{
    GlobalVar& gv = GlobalVar::sharedInstance();
    gv.setStringOfPath_Output("/tmp/out");
    gv.setStringOfPath_SharedPublicTemp("/tmp/pub/Temp");
    gv.setStrSettings_Snapshot_OutputFormat_Current("3");
    gv.setStrSettings_Snapshot_Quality_Current("2");
    gv.setStrSettings_Snapshot_FileNameSettings_Prefix_Current("IMG_");
    gv.setStrSettings_Snapshot_FileNameSettings_NamedBy_Current("1");
    gv.setStrSettings_Snapshot_Annotations_Current("1");
    gv.setStrSettings_PIP_CaptureWithMerge_Current("1");
    gv.setStrSettings_PIP_MergePosition_Current("3");
    gv.setFZoomValue_Visualizer(1.5f);
    gv.setIndexOfSelectedRotate_Visualizer(1);
    gv.setStrApp_USB_Main_CapNew("2");
    gv.setStrSettings_Recording_OutputFormat_Current("0");
    gv.setStrSettings_Recording_VideoQuality_Current("2");
    gv.setStrSettings_Recording_FileNameSettings_Prefix_Current("Rec");
    gv.setStrSettings_Recording_FileNameSettings_NamedBy_Current("0");
    gv.setStrSettings_Recording_EnableMicrophone_Current("1");
    gv.setStrSettings_StopMotion_OutputFormat_Current("1");
    gv.setStrSettings_StopMotion_VideoQuality_Current("0");
    gv.setStrSettings_StopMotion_FileNameSettings_Prefix_Current("SM");
    gv.setStrSettings_StopMotion_FileNameSettings_NamedBy_Current("0");
    gv.setNConnectionType(1);

    auto s = snapshotFileSettings(gv);
    EXPECT_EQ(s.outputFolder, "/tmp/out");
    EXPECT_EQ(s.outputFormat, "3");
    EXPECT_EQ(s.prefix, "IMG_");
    EXPECT_EQ(s.namedBy, "1");
    EXPECT_TRUE(snapshotAnnotationsOn(gv));
    EXPECT_TRUE(stillsFromRing(gv));

    auto g = snapshotGeometry(gv, 1920, 1080, true);
    EXPECT_FLOAT_EQ(g.zoom, 1.5f);
    EXPECT_EQ(g.rotateIndex, 1);
    EXPECT_TRUE(g.mergePip);
    EXPECT_EQ(g.mergePosition, 3);
    EXPECT_FALSE(snapshotGeometry(gv, 1920, 1080, false).mergePip);

    auto r = recordingRequest(gv, 1920, 1080, false, true, true);
    EXPECT_EQ(r.temporaryFolder, "/tmp/pub/Temp");
    EXPECT_TRUE(r.wifi);
    auto plan = planRecording(r);
    EXPECT_EQ(plan.movie.container, MovieContainer::Mov);
    EXPECT_EQ(plan.movie.width, 1080); // Wi-Fi turns the size with a quarter turn
    EXPECT_TRUE(recordSound(gv));

    auto e = stopMotionExportRequest(gv, 1280, 720, 6);
    EXPECT_EQ(e.outputFormat, "1");
    EXPECT_EQ(e.prefix, "SM");
    EXPECT_EQ(e.rotateIndex, 1);
    EXPECT_EQ(e.fpsIndex, 6);

    // Values outside the ranges fall back.
    gv.setFZoomValue_Visualizer(0.f);
    gv.setStrApp_USB_Main_CapNew("abc");
    EXPECT_FLOAT_EQ(snapshotGeometry(gv, 10, 10, false).zoom, 1.f);
    EXPECT_FALSE(stillsFromRing(gv));
}
