#include "core/AnnotationRecords.h"
#include "core/ColorArchive.h"
#include "core/GlobalVar.h"
#include "core/SettingsTemplate.h"
#include "core/WorkingFolders.h"
#include "core/tests/core_test_support.h"
#include "fake_visualizer_view.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "visualizer/MainViewController.h"

#include <gtest/gtest.h>

#include <atomic>

using platform::PValue;

namespace {

class ClosingController : public AppViewController {
public:
    void closeWindow() override { ++closes; }
    int closes = 0;
};

class MainViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        resetShellState();
        auto& gv = GlobalVar::sharedInstance();
        gv.setNMainMode(0);
        gv.setIsFindDevicesFinish(false);
        gv.setIndexOfSelectedWiFiDev_Visualizer(-1);
        gv.setIndexOfSelectedSSWiFiDetect(-1);
        gv.setArrayMyVMDisappearInkPenObjs(nullptr);
        gv.setArrayMyVMObjs(nullptr);
        generateWorkingPaths();
        setupSettingsDocument(SOLVIK_SETTINGS_PLIST);
    }
    void TearDown() override
    {
        for (auto& c : controllers)
            c->windowWillClose();
        controllers.clear();
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        auto& gv = GlobalVar::sharedInstance();
        gv.setMyViewController_Main(nullptr);
        gv.setIsSegueFrom_Main(false);
        resetShellState();
    }

    std::shared_ptr<MainViewController> make(VisualizerHooks hooks = {})
    {
        auto c = std::make_shared<MainViewController>(view, std::move(hooks));
        controllers.push_back(c);
        return c;
    }

    static DiscoveryResults usbCamera(bool ownMic, std::vector<DetectedAudioDevice> audio)
    {
        DiscoveryResults r;
        DetectedVideoDevice facetime;
        facetime.nDeviceType = 1;
        facetime.strUniqueID = "facetime";
        DetectedVideoDevice supported;
        supported.nDeviceType = 0;
        supported.strUniqueID = "uvc-1";
        supported.isInclude_Audio = ownMic;
        supported.strLocalizedName_Audio = "Camera Mic";
        r.arrayDetectVideoDevices = {facetime, supported};
        r.arrayDetectAudioDevices = std::move(audio);
        r.hasSupportBuiltInDevice = true;
        return r;
    }

    TempHome home;
    FakeVisualizerView view;
    std::vector<std::shared_ptr<MainViewController>> controllers;
};

TEST_F(MainViewControllerTest, StartUpGivesTheSharedStateItsStartValues)
{
    auto& gv = GlobalVar::sharedInstance();
    gv.setNLSideSelected_Mask(18);
    gv.setIsLSideSelected_Pen(true);
    gv.setFZoomValue_Visualizer(2.5f);
    gv.setNFuncExpandSelected(3);
    auto c = make();
    c->viewDidLoad();

    struct Case {
        const char* name;
        int64_t value, expected;
    };
    const Case cases[] = {
        {"nMainMode", gv.nMainMode(), 0},
        {"nFuncExpandSelected", gv.nFuncExpandSelected(), 1},
        {"nLSideSelected_Mask", gv.nLSideSelected_Mask(), 17},
        {"nLSideSelected_Highlight", gv.nLSideSelected_Highlight(), 34},
        {"nLSideSelected_GridLines", gv.nLSideSelected_GridLines(), 48},
        {"nLSideSelected_Shape", gv.nLSideSelected_Shape(), 97},
        {"nLSideSelected_Pen", gv.nLSideSelected_Pen(), 113},
        {"nLSideSelected_Eraser", gv.nLSideSelected_Eraser(), 20},
        {"nLSideSelected_LineOption", gv.nLSideSelected_LineOption(), 6},
        {"isLSideSelected_Pen", gv.isLSideSelected_Pen(), 0},
        {"nPreviewStatus_Visualizer_backup", gv.nPreviewStatus_Visualizer_backup(), -1},
        {"indexOfSelectedRotate_Visualizer_backup", gv.indexOfSelectedRotate_Visualizer_backup(), -1},
        {"nConnectionType", gv.nConnectionType(), 0},
        {"isSegueFrom_Main", gv.isSegueFrom_Main(), 1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.value, k.expected) << k.name;
    EXPECT_EQ(gv.fZoomValue_Visualizer(), 1.0f);
    EXPECT_EQ(gv.myViewController_Main(), c);
    EXPECT_TRUE(c->isSnapshotFinish);
    EXPECT_EQ(c->m_WritingQueue->label(), "AssetWriterQueue");
    EXPECT_EQ(c->m_PreviewRaw2NSImageQueue_VisualizerPIP->label(), "PreviewRaw2NSImageQueue_VisualizerPIP");
    EXPECT_EQ(c->strRecordingTempMOVFilePath, gv.stringOfPath_SharedPublicTemp() + "/movie.mov");
    EXPECT_EQ(view.at("PopUpButton_FPS").items.size(), 12u);
    EXPECT_EQ(view.at("PopUpButton_FPS").selected, 4); // the template's StopMotion_FPS_Index
    EXPECT_EQ(view.at("Label_StopMotion_Counting").text, "0 / 0");
    EXPECT_EQ(view.at("Label_Doc_MultiPageScan_Counting").text, "Page : 0");
    EXPECT_TRUE(view.at("ImageView_VisualizerPIP").hidden);
    EXPECT_TRUE(view.at("Button_ChangeDevicePIP").hidden);
    EXPECT_FALSE(view.at("Button_ChangeDevicePIP").canSelected);
    EXPECT_TRUE(view.at("ProgressIndicator_Waiting").hidden);
    EXPECT_TRUE(view.at("ProgressIndicator_Waiting").animating);
    EXPECT_EQ(view.at("TableView_Output").reloads, 1);
}

namespace {

std::vector<uint8_t> bytesOf(const PValue& v)
{
    const std::string xml = platform::toXml(v);
    return {xml.begin(), xml.end()};
}

// The shape of another program's keyed archive of a colour object: never read as a colour.
std::vector<uint8_t> keyedArchive()
{
    PValue top = PValue::dict();
    top.set("$archiver", "NSKeyedArchiver");
    top.set("$version", 100000.0);
    PValue root = PValue::dict();
    root.set("root", 1.0);
    top.set("$top", root);
    return bytesOf(top);
}

std::vector<uint8_t> components(double r, double g, double b, double a)
{
    PValue d = PValue::dict();
    d.set("Red", r);
    d.set("Green", g);
    d.set("Blue", b);
    d.set("Alpha", a);
    return bytesOf(d);
}

} // namespace

TEST_F(MainViewControllerTest, StartUpStoresTheColourOptionInTheSettingsFile)
{
    struct Case {
        const char* isSet;
        std::vector<uint8_t> stored;
        uint32_t expected;
    };
    const Case cases[] = {
        {"0", {}, 0xFFFF0000},                      // none stored: red
        {"1", archiveColor(0x800000FF), 0x800000FF}, // a stored half-transparent blue
        {"1", {'j', 'u', 'n', 'k'}, 0xFFFF0000},    // an archive that does not decode: red
        {"1", keyedArchive(), 0xFFFF0000},          // an old archive of a colour object: red
        {"1", components(2, 0, 0, 1), 0xFFFF0000},  // a component out of range: red
        {"1", components(0, 0.5, 1, 0.5), 0x800080FF},
    };
    for (const auto& k : cases) {
        auto& gv = GlobalVar::sharedInstance();
        gv.updatePlistSettings({"App", "ColorOption", "isSet"}, k.isSet);
        gv.updatePlistSettings({"App", "ColorOption", "Color"}, PValue::Data{k.stored});
        auto c = make();
        c->viewDidLoad();
        EXPECT_EQ(view.at("ColorWell_ColorOption").color, k.expected);
        EXPECT_EQ(view.at("TextField_ColorOptionL2").color, k.expected);
        auto file = platform::readPropertyList(gv.plistSettingsPath_SharedPublic());
        ASSERT_TRUE(std::holds_alternative<PValue>(file));
        const PValue& doc = std::get<PValue>(file);
        EXPECT_EQ(doc.findPath({"App", "ColorOption", "isSet"})->asString(), "1");
        EXPECT_EQ(unarchiveColor(doc.findPath({"App", "ColorOption", "Color"})->asData()->bytes), k.expected);
        EXPECT_EQ(gv.strApp_ColorOption_isSet(), "1");
        c->windowWillClose();
    }
}

TEST_F(MainViewControllerTest, StartUpClosesTheWindowItCameFrom)
{
    auto& gv = GlobalVar::sharedInstance();
    auto whiteboard = std::make_shared<ClosingController>();
    auto splitScreen = std::make_shared<ClosingController>();
    gv.setMyViewController_WhiteBoard(whiteboard);
    gv.setIsSegueFrom_WhiteBoard(true);
    gv.setMyViewController_SplitScreen(splitScreen);
    gv.setIsSegueFrom_SplitScreen(false);
    make()->viewDidLoad();
    EXPECT_EQ(whiteboard->closes, 1);
    EXPECT_FALSE(gv.isSegueFrom_WhiteBoard());
    EXPECT_EQ(splitScreen->closes, 0);
    gv.setMyViewController_WhiteBoard(nullptr);
    gv.setMyViewController_SplitScreen(nullptr);
}

// Strokes fade by their own step at each tick and leave the list when they reach 0.
TEST_F(MainViewControllerTest, DisappearingInkFadesAndVanishes)
{
    auto& gv = GlobalVar::sharedInstance();
    auto c = make();
    c->viewDidLoad();
    auto stroke = [](float alpha, int ticks) {
        auto s = std::make_shared<MyVMObj>();
        s->nObjType = MyVMObj::kObjTypeDisappearInk;
        s->fDisappearInk_AlphaValue = alpha;
        s->fDisappearInk_AlphaInterval = alpha / float(ticks);
        return s;
    };
    auto slow = stroke(1.0f, 100), fast = stroke(1.0f, 15), halfAlpha = stroke(0.5f, 25), opaque5s = stroke(1.0f, 25);
    auto ink = gv.arrayMyVMDisappearInkPenObjs_ensure();
    ink->assign({slow, fast, halfAlpha, opaque5s});

    // Paused while the annotation layer is drawing.
    c->isDisappearInkObjsUpdateDone = false;
    c->timer_ProcessingDisappearInk();
    EXPECT_EQ(fast->fDisappearInk_AlphaValue, 1.0f);

    c->isDisappearInkObjsUpdateDone = true;
    int tick = 0;
    auto until = [&](const std::shared_ptr<MyVMObj>& s) {
        while (tick < 200) {
            c->timer_ProcessingDisappearInk();
            ++tick;
            bool present = false;
            for (auto& item : ink->items())
                present |= item == s;
            if (!present)
                return tick;
        }
        return -1;
    };
    const int fastGone = until(fast);
    EXPECT_GE(fastGone, 15);
    EXPECT_LE(fastGone, 16); // float rounding may add one tick
    const int halfGone = until(halfAlpha);
    EXPECT_GE(halfGone, 25);
    EXPECT_LE(halfGone, 26);
    EXPECT_EQ(ink->count(), 1u + (until(opaque5s) > 26 ? 1u : 0u)); // the 5 s opaque stroke went with the half one
    EXPECT_EQ(slow->fDisappearInk_AlphaValue > 0, true);
    const int slowGone = until(slow);
    EXPECT_GE(slowGone, 100);
    EXPECT_LE(slowGone, 101);

    // Once empty: one redraw of the empty layer, then the clock idles.
    const int redraws = view.at("View_MyVMDisappearInkObjs").redraws;
    c->timer_ProcessingDisappearInk();
    EXPECT_FALSE(c->isDisappearInkObjsUpdateDone);
    c->timer_ProcessingDisappearInk();
    EXPECT_LE(view.at("View_MyVMDisappearInkObjs").redraws, redraws + 1);
}

// One ink clock per window, and it stops when the window closes; a later window has its own.
TEST_F(MainViewControllerTest, OneInkClockPerWindowStoppedWhenItCloses)
{
    auto first = make();
    first->viewDidLoad();
    EXPECT_TRUE(first->isInkTimerActive());
    first->viewWillAppear();
    first->viewWillDisappear();
    first->windowWillClose();
    EXPECT_FALSE(first->isInkTimerActive());

    auto second = make();
    second->viewDidLoad();
    EXPECT_TRUE(second->isInkTimerActive());
    EXPECT_FALSE(first->isInkTimerActive());
}

TEST_F(MainViewControllerTest, KeysOfTheFocusedWindow)
{
    auto& gv = GlobalVar::sharedInstance();
    auto c = make();
    c->viewDidLoad();
    std::vector<std::string> posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {"event_MyVM_LSideSelect_withKeyboardTab", "event_StopMotion_ThumbListDelSelectObj_withKeyDel"})
        center.addObserver(this, name, platform::Delivery::PostingThread,
                           [&posted](const platform::Notification& n) { posted.push_back(n.name); });
    struct Case {
        VisualizerKey key;
        bool modifier, selectTool;
        int32_t function;
        const char* event; // empty: nothing
    };
    const Case cases[] = {
        {VisualizerKey::Tab, false, true, 1, "event_MyVM_LSideSelect_withKeyboardTab"},
        {VisualizerKey::Tab, false, false, 1, ""},
        {VisualizerKey::Tab, true, true, 1, ""},
        {VisualizerKey::Backspace, false, false, 2, "event_StopMotion_ThumbListDelSelectObj_withKeyDel"},
        {VisualizerKey::ForwardDelete, false, false, 2, "event_StopMotion_ThumbListDelSelectObj_withKeyDel"},
        {VisualizerKey::Backspace, false, false, 1, ""},
        {VisualizerKey::Backspace, true, false, 2, ""},
        {VisualizerKey::Other, false, true, 2, ""},
    };
    for (const auto& k : cases) {
        posted.clear();
        gv.setIsLSideSelected_Select(k.selectTool);
        gv.setNFuncExpandSelected(k.function);
        const bool handled = c->keyDown(k.key, k.modifier);
        EXPECT_EQ(handled, *k.event != 0);
        EXPECT_EQ(posted, *k.event ? std::vector<std::string>{k.event} : std::vector<std::string>{});
    }
    gv.setIsLSideSelected_Select(false);
}

TEST_F(MainViewControllerTest, ZoomAndFreezeNotifications)
{
    auto& gv = GlobalVar::sharedInstance();
    auto c = make();
    c->viewDidLoad();
    c->viewWillAppear();
    auto& center = platform::NotificationCenter::defaultCenter();
    struct Case {
        float start;
        const char* event;
        float expected;
    };
    const Case cases[] = {{2.95f, "event_MenuV_ZoomIn", 3.0f},  {3.0f, "event_MenuV_ZoomIn", 3.0f},
                          {1.05f, "event_MenuV_ZoomOut", 1.0f}, {1.0f, "event_MenuV_ZoomOut", 1.0f},
                          {1.5f, "event_MenuV_ZoomIn", 1.6f}};
    for (const auto& k : cases) {
        gv.setFZoomValue_Visualizer(k.start);
        center.post(k.event);
        EXPECT_NEAR(gv.fZoomValue_Visualizer(), k.expected, 1e-5) << k.event << " from " << k.start;
    }
    for (auto [object, frozen] : {std::pair{"1", true}, std::pair{"0", false}, std::pair{"yes", false}}) {
        center.post("event_MenuV_Freeze", std::string(object));
        EXPECT_EQ(gv.isEnable_FreezeLiveVideo_Visualizer(), frozen) << object;
    }
    // A closed window hears nothing more.
    c->viewWillDisappear();
    gv.setFZoomValue_Visualizer(2.0f);
    center.post("event_MenuV_ZoomIn");
    EXPECT_EQ(gv.fZoomValue_Visualizer(), 2.0f);
}

TEST_F(MainViewControllerTest, MiniaturisingKeepsTheObserversAndTheCamera)
{
    int stops = 0;
    VisualizerHooks hooks;
    hooks.preview.stopCaptureSessions = [&](MainViewController&) { ++stops; };
    auto c = make(hooks);
    c->viewDidLoad();
    c->viewWillAppear();
    auto& center = platform::NotificationCenter::defaultCenter();
    const size_t observers = center.observerCount("event_MenuV_ZoomIn");
    EXPECT_EQ(observers, 1u);

    center.post("MyVM_WindowWillMiniaturize");
    EXPECT_TRUE(c->isScreen_Miniaturize);
    c->viewWillDisappear();
    EXPECT_EQ(stops, 0);
    EXPECT_TRUE(c->isObserving());
    c->viewWillAppear(); // back from the Dock: nothing added, the layout clears the flag
    EXPECT_EQ(center.observerCount("event_MenuV_ZoomIn"), observers);
    EXPECT_FALSE(c->isScreen_Miniaturize);

    c->viewWillDisappear();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(center.observerCount("event_MenuV_ZoomIn"), 0u);
}

TEST_F(MainViewControllerTest, TooltipsFollowTheSetting)
{
    auto& gv = GlobalVar::sharedInstance();
    auto c = make();
    c->viewDidLoad();
    gv.setStrSettings_General_ShowTooltip_Current("1");
    view.at("Button_DocMultiPageScanMode").state = 3;
    c->setupTooltips();
    EXPECT_EQ(view.at("Button_Mask").toolTip, "Tooltip_Mark"); // no translation: the key itself
    EXPECT_EQ(view.at("Button_Record").toolTip, "Record");
    EXPECT_EQ(view.at("Button_DocMultiPageScanMode").toolTip, "Export");
    // The mask's choices show only a picture: their tooltips say which mask.
    EXPECT_EQ(view.at("Button_LSide_Mask").toolTip, "Black mask");
    EXPECT_EQ(view.at("Button_LSide_MaskTransparent").toolTip, "Transparent mask");
    for (const char* setting : {"0", "", "yes"}) {
        gv.setStrSettings_General_ShowTooltip_Current(setting);
        platform::NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Tooltip");
        c->viewWillAppear();
        platform::NotificationCenter::defaultCenter().post("event_Update_GeneralSetting_Tooltip");
        int withTip = 0;
        for (auto& [name, outlet] : view.outlets)
            withTip += !outlet.toolTip.empty();
        EXPECT_EQ(withTip, 0) << "ShowTooltip \"" << setting << "\"";
        c->viewWillDisappear();
    }
}

TEST_F(MainViewControllerTest, LiveResizeKeepsSizeTrackingAreaAndIndicatorInStep)
{
    auto& gv = GlobalVar::sharedInstance();
    auto c = make();
    c->viewDidLoad();
    view.windowSize = {1500, 930};
    view.contentSize = {1500, 900};
    view.at("ClipView_RenderPreview_Visualizer").frame = {{0, 0}, {900.7, 600.2}};
    view.at("ProgressIndicator_Waiting").frame = {{0, 0}, {32, 32}};
    view.at("View_BSide").frame = {{110, 0}, {800, 64}};
    view.at("View_Doc_MultiPageScan").frame = {{0, 0}, {200, 40}};
    view.at("Label_Doc_MultiPageScan_Tooltip").frame = {{0, 0}, {100, 20}};
    c->mainViewWindowDidEndLiveResize();
    EXPECT_EQ(gv.fWindowWidth(), 1500);
    EXPECT_EQ(gv.fWindowHeight(), 930);
    auto area = gv.trackingArea_For_View_USide();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->rect, (platform::CGRect{{0, 0}, {1500, 900}}));
    EXPECT_EQ(area->options, 0x223u);
    EXPECT_EQ(c->nCurrent_ClipViewW_Visualizer, 900);
    EXPECT_EQ(c->nCurrent_ClipViewH_Visualizer, 600);
    EXPECT_EQ(view.at("ProgressIndicator_Waiting").frame.origin, (platform::CGPoint{(900.7 - 32) / 2, (600.2 - 32) / 2}));
    EXPECT_EQ(view.at("View_Doc_MultiPageScan").frame.origin, (platform::CGPoint{920, 10}));
    EXPECT_EQ(view.at("Label_Doc_MultiPageScan_Tooltip").frame.origin, (platform::CGPoint{970, 69}));
    c->mainViewWindowDidEndLiveResize();
    EXPECT_NE(gv.trackingArea_For_View_USide(), area); // replaced, one at a time
}

TEST_F(MainViewControllerTest, SavedControlStatesComeBackExactly)
{
    auto c = make();
    c->viewDidLoad();
    view.at("Button_Settings").enabled = false; // already disabled before the snapshot
    c->saveControlGroup(ControlGroup::Snapshot);
    EXPECT_FALSE(view.at("Button_VisualizerMode").enabled);
    EXPECT_TRUE(view.at("TextField_ColorOptionL1").hidden);
    c->restoreControlGroup(ControlGroup::Snapshot);
    EXPECT_TRUE(view.at("Button_VisualizerMode").enabled);
    EXPECT_FALSE(view.at("Button_Settings").enabled);
    EXPECT_FALSE(view.at("TextField_ColorOptionL1").hidden);

    // Showing the waiting indicator twice and hiding it once restores the first save.
    view.at("Button_Pen").enabled = true;
    c->display_ProgressIndicator_Waiting();
    c->display_ProgressIndicator_Waiting();
    EXPECT_FALSE(view.at("Button_Pen").enabled);
    c->hidden_ProgressIndicator_Waiting();
    EXPECT_TRUE(view.at("Button_Pen").enabled);

    // Document crop leaves the move tool alone.
    c->saveControlGroup(ControlGroup::DocCrop);
    EXPECT_TRUE(view.at("Button_Move").enabled);
    EXPECT_FALSE(view.at("Button_Shape").enabled);
    c->restoreControlGroup(ControlGroup::DocCrop);
    EXPECT_TRUE(view.at("Button_Shape").enabled);
}

TEST_F(MainViewControllerTest, ADisconnectedCameraStartsTheSearchAgainOnce)
{
    auto& gv = GlobalVar::sharedInstance();
    std::atomic<int> stops{0}, finders{0};
    VisualizerHooks hooks;
    hooks.preview.stopCaptureSessions = [&](MainViewController&) { ++stops; };
    hooks.devices.func_EnterFindDevicesUI = [&](MainViewController&) { ++finders; };
    auto c = make(hooks);
    gv.setIsAVCaptureSessionErrorKey(false);
    c->funcCaptureSessionRuntimeError(-11800);
    EXPECT_EQ(stops, 0);
    gv.setIsFindDevicesFinish(true);
    c->funcCaptureSessionRuntimeError(-11808);
    EXPECT_TRUE(gv.isAVCaptureSessionErrorKey());
    EXPECT_FALSE(gv.isFindDevicesFinish());
    c->funcCaptureSessionRuntimeError(-11808);
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(pumpUntil([&] { return finders == 1; }));
    gv.setIsAVCaptureSessionErrorKey(false);
}

// ----- Device wait: a camera is started once discovery reports it, on the main thread.

struct StartLog {
    std::atomic<int> usb{0}, wifi{0};
    std::atomic<bool> onMain{true};
};

VisualizerHooks recordingHooks(StartLog& log, DiscoveryResults found)
{
    VisualizerHooks h;
    h.devices.discoveryResults = [found] { return found; };
    h.devices.canOpenUVC = [](const std::string& id) { return id == "uvc-1"; };
    h.preview.startRunning_AVFoundation_AfterFindDevices_Visualizer = [&log](MainViewController&) {
        log.onMain = log.onMain && platform::MainThread::isCurrent();
        ++log.usb;
    };
    h.preview.startRunning_WiFi_AfterFindDevices_Visualizer = [&log](MainViewController&) {
        log.onMain = log.onMain && platform::MainThread::isCurrent();
        ++log.wifi;
    };
    return h;
}

TEST_F(MainViewControllerTest, SupportedUsbCameraStartsWithoutTheFinder)
{
    struct Case {
        const char* name;
        bool ownMic;
        std::vector<DetectedAudioDevice> audio;
        int64_t mic;
    };
    const Case cases[] = {
        {"built-in microphone chosen", false, {{nullptr, false, "USB Mic"}, {nullptr, true, "Built-in"}}, 1},
        {"first microphone when none is built in", false, {{nullptr, false, "USB Mic"}, {nullptr, false, "Other"}}, 0},
        {"camera's own microphone", true, {{nullptr, true, "Built-in"}, {nullptr, false, "Camera Mic"}}, 1},
        {"camera's own microphone missing", true, {{nullptr, true, "Built-in"}}, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto& gv = GlobalVar::sharedInstance();
        gv.setIsFindDevicesFinish(false);
        StartLog log;
        int finders = 0;
        auto hooks = recordingHooks(log, usbCamera(k.ownMic, k.audio));
        hooks.devices.func_EnterFindDevicesUI = [&](MainViewController&) { ++finders; };
        auto c = make(hooks);
        c->viewDidLoad();
        EXPECT_TRUE(gv.isFindDevicesFinish());
        ASSERT_TRUE(pumpUntil([&] { return log.usb == 1; }));
        EXPECT_TRUE(log.onMain);
        EXPECT_EQ(finders, 0);
        EXPECT_EQ(gv.indexOfSelectedVideo_Visualizer(), 1); // the supported camera, not the built-in one
        EXPECT_EQ(gv.indexOfSelectedVideo_VisualizerPIP(), 1);
        EXPECT_EQ(gv.arrayVideo_Visualizer()->count(), 2u);
        EXPECT_EQ(gv.indexOfSelectedAudio(), k.mic);
        EXPECT_TRUE(c->hasAudio);
        EXPECT_TRUE(c->hasVideo);
        EXPECT_FALSE(view.at("Button_DeviceConnect").hidden);
        EXPECT_EQ(view.at("ImageView_DeviceConnect").image, "Link_USB");
        EXPECT_TRUE(view.at("Button_PIP").enabled);
        EXPECT_TRUE(view.at("Button_Snapshot").enabled);
        c->windowWillClose();
    }
}

TEST_F(MainViewControllerTest, NoUsableCameraShowsTheFinderAndDisablesTheTools)
{
    auto& gv = GlobalVar::sharedInstance();
    StartLog log;
    std::atomic<int> finders{0};
    DiscoveryResults onlyBuiltIn = usbCamera(false, {});
    onlyBuiltIn.arrayDetectVideoDevices.pop_back(); // the computer's own camera alone
    onlyBuiltIn.hasSupportBuiltInDevice = false;
    auto hooks = recordingHooks(log, onlyBuiltIn);
    hooks.devices.func_EnterFindDevicesUI = [&](MainViewController&) {
        ++finders;
        GlobalVar::sharedInstance().setIsFindDevicesFinish(true); // closed without a camera
    };
    auto c = make(hooks);
    c->viewDidLoad();
    EXPECT_FALSE(gv.isFindDevicesFinish());
    ASSERT_TRUE(pumpUntil([&] { return finders == 1 && !view.at("Button_DeviceDisconnect").hidden &&
                                       !view.at("Button_Snapshot").enabled; }));
    EXPECT_TRUE(pumpUntil([&] { return !view.at("Button_Menu_Visualizer").enabled; }));
    EXPECT_FALSE(c->hasVideo);
    EXPECT_FALSE(c->hasAudio);
    EXPECT_FALSE(view.at("Button_Pen").enabled);
    EXPECT_TRUE(view.at("TextField_ColorOptionL1").hidden);
    EXPECT_EQ(log.usb, 0);
}

TEST_F(MainViewControllerTest, AWaitEndsWithoutACameraWhenTheWindowCloses)
{
    auto& gv = GlobalVar::sharedInstance();
    StartLog log;
    auto c = make(recordingHooks(log, usbCamera(false, {})));
    gv.setNConnectionType(2);
    gv.updatePlistSettings({"App", "StartConnectionType", "Current"}, "2");
    c->viewDidLoad(); // no Wi-Fi camera found: the finder is due and the wait polls
    EXPECT_FALSE(gv.isFindDevicesFinish());
    c->windowWillClose(); // returns once the window's threads have ended
    gv.setIsFindDevicesFinish(true);
    EXPECT_EQ(log.usb + log.wifi, 0);
    gv.setIsFindDevicesFinish(false);
    gv.setNConnectionType(0);
}

TEST_F(MainViewControllerTest, AccessPointCheckDecidesBetweenStreamAndAlert)
{
    struct Case {
        const char* name;
        long status;
        int expectedASIC; // -1: not set
        bool streamed;
    };
    const Case cases[] = {
        {"a Halvy camera answers", 2, 1, true},
        {"another camera answers", 1, 0, true},
        {"the request fails", 0, -1, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto& gv = GlobalVar::sharedInstance();
        gv.setNConnectionType(1);
        gv.updatePlistSettings({"App", "StartConnectionType", "Current"}, "1");
        gv.setIndexOfSelectedWiFiDev_Visualizer(0);
        gv.setIsFindDevicesFinish(false);
        StartLog log;
        DiscoveryResults found;
        found.arrayDetectWiFiDevices = {{nullptr, "Camera-1", "127.0.0.1"}};
        auto hooks = recordingHooks(log, found);
        std::atomic<int> queried{0}, asic{-1};
        hooks.devices.AP_QueryAll = [&](const std::string& ip) { queried += ip == "127.0.0.1"; };
        hooks.devices.GetAPQueryAllStatus = [&] { return k.status; };
        hooks.devices.setNASICType = [&](MyWiFiDevice2&, int v) { asic = v; };
        auto c = make(hooks);
        c->viewDidLoad();
        EXPECT_TRUE(gv.isFindDevicesFinish());
        if (k.streamed)
            ASSERT_TRUE(pumpUntil([&] { return log.wifi == 1; }));
        else
            ASSERT_TRUE(pumpUntil([&] { return !view.alerts.empty(); }));
        EXPECT_EQ(queried, 1);
        EXPECT_EQ(view.at("ImageView_DeviceConnect").image, k.streamed ? "Link_WiFi_AP" : "");
        EXPECT_EQ(view.at("Button_Menu_Visualizer").enabled, k.streamed);
        EXPECT_TRUE(view.at("ProgressIndicator_Waiting").hidden);
        if (!k.streamed) {
            EXPECT_EQ(view.alerts.front(), "Device: Camera-1 | Connection Error!");
        }
        view.alerts.clear();
        c->windowWillClose();
    }
    GlobalVar::sharedInstance().setNConnectionType(0);
}

} // namespace
