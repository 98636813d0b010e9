#include "settings/PIPSettingPage.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "settings/DeviceFacts.h"
#include "settings/KlemAnswerButton.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QStandardItemModel>

#include <array>

namespace settings {

namespace {

using G = GlobalVar;
QString q(const std::string& s) { return QString::fromStdString(s); }
QString localized(const std::string& key) { return q(platform::tr(key)); }
void post(const std::string& name) { platform::NotificationCenter::defaultCenter().post(name); }

constexpr int64_t kUsb = 0;
constexpr int32_t kVisualizer = 0, kSplitScreen = 1;
constexpr int64_t kStopMotionPanel = 2, kRecordPanel = 3;
constexpr int kCornerCount = 4;
constexpr int kPopUpWidth = 300;
constexpr QSize kCornerSize{130, 30};

std::vector<SettingKey> pipKeys()
{
    SettingKey merge{{"CaptureWithMerge"}, KeyControl::Radio, "Merge", &G::strSettings_PIP_CaptureWithMerge_Current,
                     &G::setStrSettings_PIP_CaptureWithMerge_Current, &G::strSettings_PIP_CaptureWithMerge_Default,
                     &G::setStrPIPSetting_CaptureWithMerge, nullptr, "No merge", "RadioButton_CaptureWithMerge",
                     "RadioButton_CaptureWithoutMerge"};
    SettingKey position{{"MergePosition"}, KeyControl::Hidden, "", &G::strSettings_PIP_MergePosition_Current,
                        &G::setStrSettings_PIP_MergePosition_Current, &G::strSettings_PIP_MergePosition_Default,
                        &G::setStrPIPSetting_MergePosition};
    return {merge, position};
}

// Fills a pop-up with titles and selects an item; a position it does not hold selects nothing.
void fill(QComboBox* box, const std::vector<DeviceRow>& rows, int64_t selected)
{
    box->clear();
    for (const auto& r : rows)
        box->addItem(q(r.displayName));
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? int(selected) : -1);
}

// Hides an item of a pop-up from the list and from the keyboard.
void hideItem(QComboBox* box, int row)
{
    if (auto* view = qobject_cast<QListView*>(box->view()))
        view->setRowHidden(row, true);
    if (auto* model = qobject_cast<QStandardItemModel*>(box->model()))
        model->item(row)->setEnabled(false);
}

QComboBox* popUp(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setMinimumWidth(kPopUpWidth);
    return box;
}

} // namespace

// ---- the Visualizer's page ----

PIPSettingPage::PIPSettingPage(QWidget* parent) : SettingsPage("PIP", pipKeys(), parent)
{
    devices_ = popUp(this, "PopUpButton_PIP");
    formats_ = popUp(this, "PopUpButton_Resolution");
    form()->insertRow(0, localized("Device"), devices_);
    form()->insertRow(1, localized("Resolution"), formats_);
    auto* cornersView = new QWidget(this);
    auto* grid = new QGridLayout(cornersView);
    grid->setContentsMargins(0, 0, 0, 0);
    // Laid out as the corners of the main picture: number, outlet, title, row, column.
    const std::array<std::tuple<int, const char*, const char*, int, int>, kCornerCount> spec = {{
        {1, "Button_PIPPos_BottomLeft", "Bottom Left", 1, 0},
        {2, "Button_PIPPos_UpperLeft", "Upper Left", 0, 0},
        {3, "Button_PIPPos_UpperRight", "Upper Right", 0, 1},
        {4, "Button_PIPPos_BottomRight", "Bottom Right", 1, 1},
    }};
    corners_.resize(kCornerCount);
    for (const auto& [number, name, title, r, c] : spec) {
        auto* b = new KlemAnswerButton(localized(title), cornersView);
        b->setObjectName(name);
        b->setCanSelected(true);
        b->setHasBorder(false);
        b->setButtonState(AnswerButtonStateNormal);
        b->setMinimumSize(kCornerSize);
        grid->addWidget(b, r, c);
        corners_[size_t(number - 1)] = b;
        connect(b, &QAbstractButton::clicked, this, [this, number = number] {
            const int i = keyIndex("MergePosition");
            auto& gv = GlobalVar::sharedInstance();
            const std::string value = std::to_string(number);
            gv.setStrPIPSetting_MergePosition(value);
            gv.setStrSettings_PIP_MergePosition_Current(value);
            updateButton_PIPPos_Status();
            store(size_t(i), value);
        });
    }
    mainCamera_ = new QLabel(localized("Main Camera"), this);
    mainCamera_->setObjectName("Label_MainCamera");
    form()->addRow(mainCamera_, cornersView);
    connect(devices_, &QComboBox::activated, this, &PIPSettingPage::myPopUpButton_PIP);
    connect(formats_, &QComboBox::activated, this, &PIPSettingPage::myPopUpButton_Resolution);

    auto& gv = GlobalVar::sharedInstance();
    auto* without = otherRadio("CaptureWithMerge");
    auto* with = static_cast<QRadioButton*>(control("CaptureWithMerge"));
    const bool merge = integerValue(gv.strPIPSetting_CaptureWithMerge()) == 1;
    if (gv.nConnectionType() != kUsb) {
        devices_->setEnabled(false);
        formats_->setEnabled(false);
        with->setEnabled(false);
        without->setEnabled(false);
        updateButton_PIPPos_Status();
        mainCamera_->setEnabled(false);
        for (auto* b : corners_)
            b->setEnabled(false);
    } else if (gv.nMainMode() == kVisualizer) {
        loadVisualizer();
    } else if (gv.nMainMode() == kSplitScreen) {
        devices_->setEnabled(false);
        formats_->setEnabled(false);
        showMerge(merge);
        with->setEnabled(false);
        without->setEnabled(false);
        for (auto* b : corners_)
            b->setEnabled(false);
    }
    // A stored merge choice follows the radio buttons; Default has its own refresh.
    onStored = [this](const std::string& key, const std::string& value) {
        if (key == "CaptureWithMerge")
            showMerge(integerValue(value) == 1);
    };
    onReset = [this] { afterReset(); };
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "event_Update_PIPResolutionContent", platform::Delivery::PostingThread, [this](const platform::Notification&) {
            platform::MainThread::runAndWait([this] { update_PIPResolutionContent(); });
        });
}

KlemAnswerButton* PIPSettingPage::corner(int number) const
{
    return number >= 1 && number <= kCornerCount ? corners_[size_t(number - 1)] : nullptr;
}

void PIPSettingPage::loadVisualizer()
{
    auto& gv = GlobalVar::sharedInstance();
    currentCamera_ = gv.indexOfSelectedVideo_VisualizerPIP();
    currentFormat_ = gv.indexOfSelectedVideoFormat_VisualizerPIP();
    const auto cameras = deviceRows(DeviceList::VisualizerPIP);
    devices_->clear();
    formats_->clear();
    if (cameras.empty()) {
        devices_->setEnabled(false);
        formats_->setEnabled(false);
    } else {
        devices_->setEnabled(true);
        formats_->setEnabled(true);
        fill(devices_, cameras, currentCamera_);
        fillFormats();
        applySameCameraRule(false);
        formats_->setCurrentIndex(currentFormat_ >= 0 && currentFormat_ < formats_->count() ? int(currentFormat_) : -1);
    }
    showMerge(integerValue(gv.strPIPSetting_CaptureWithMerge()) == 1);
    if (cameras.empty()) {
        control("CaptureWithMerge")->setEnabled(false);
        otherRadio("CaptureWithMerge")->setEnabled(false);
        for (auto* b : corners_)
            b->setEnabled(false);
    }
}

void PIPSettingPage::fillFormats()
{
    const auto formats = deviceRows(DeviceList::VisualizerPIPFormats);
    formats_->clear();
    for (const auto& f : formats)
        formats_->addItem(q(f.displayName));
}

void PIPSettingPage::applySameCameraRule(bool refresh)
{
    auto& gv = GlobalVar::sharedInstance();
    if (gv.indexOfSelectedVideo_VisualizerPIP() != gv.indexOfSelectedVideo_Visualizer())
        return;
    const int64_t panel = gv.nFuncExpandSelected();
    const auto formats = deviceRows(DeviceList::VisualizerPIPFormats);
    for (int i = 0; i < formats_->count() && i < int(formats.size()); ++i) {
        const auto& f = formats[size_t(i)];
        if ((panel == kStopMotionPanel && !f.underFHD) || (panel == kRecordPanel && !f.underFHD && !f.under4K))
            hideItem(formats_, i);
    }
    if (refresh || panel == kStopMotionPanel || panel == kRecordPanel) {
        gv.setIndexOfSelectedVideoFormat_VisualizerPIP(gv.indexOfSelectedVideoFormat_Visualizer());
        currentFormat_ = gv.indexOfSelectedVideoFormat_Visualizer();
    }
}

void PIPSettingPage::update_PIPResolutionContent()
{
    auto& gv = GlobalVar::sharedInstance();
    currentCamera_ = gv.indexOfSelectedVideo_VisualizerPIP();
    currentFormat_ = gv.indexOfSelectedVideoFormat_VisualizerPIP();
    formats_->setEnabled(true);
    fillFormats();
    applySameCameraRule(true);
    formats_->setCurrentIndex(currentFormat_ >= 0 && currentFormat_ < formats_->count() ? int(currentFormat_) : -1);
}

void PIPSettingPage::myPopUpButton_PIP(int item)
{
    if (item == currentCamera_)
        return;
    currentCamera_ = item;
    GlobalVar::sharedInstance().setIndexOfSelectedVideo_VisualizerPIP(item);
    post("event_Update_PIPSetting_Device");
}

void PIPSettingPage::myPopUpButton_Resolution(int item)
{
    if (item == currentFormat_)
        return;
    currentFormat_ = item;
    GlobalVar::sharedInstance().setIndexOfSelectedVideoFormat_VisualizerPIP(item);
    post("event_Update_PIPSetting_Resolution");
}

void PIPSettingPage::updateButton_PIPPos_Status()
{
    const std::string corner = GlobalVar::sharedInstance().strPIPSetting_MergePosition();
    for (int n = 1; n <= kCornerCount; ++n) {
        corners_[size_t(n - 1)]->setEnabled(true);
        corners_[size_t(n - 1)]->setButtonState(corner == std::to_string(n) ? AnswerButtonStateSelected : AnswerButtonStateNormal);
    }
}

void PIPSettingPage::showMerge(bool merge)
{
    mainCamera_->setEnabled(merge);
    const int64_t corner = integerValue(GlobalVar::sharedInstance().strPIPSetting_MergePosition());
    for (int n = 1; n <= kCornerCount; ++n) {
        auto* b = corners_[size_t(n - 1)];
        b->setEnabled(merge);
        b->setButtonState(merge && corner == n ? AnswerButtonStateSelected : AnswerButtonStateNormal);
    }
}

void PIPSettingPage::afterReset()
{
    auto& gv = GlobalVar::sharedInstance();
    const bool merge = integerValue(gv.strPIPSetting_CaptureWithMerge()) == 1;
    if (gv.nConnectionType() != kUsb) {
        control("CaptureWithMerge")->setEnabled(false);
        otherRadio("CaptureWithMerge")->setEnabled(false);
        updateButton_PIPPos_Status();
        mainCamera_->setEnabled(false);
        for (auto* b : corners_)
            b->setEnabled(false);
        return;
    }
    if (merge) {
        mainCamera_->setEnabled(true);
        updateButton_PIPPos_Status();
        return;
    }
    showMerge(false);
}

// ---- the Whiteboard's twin ----

WBPIPSettingsPage::WBPIPSettingsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName("WBPIPSettingPage");
    auto* form = new QFormLayout(this);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setContentsMargins(24, 20, 24, 20);
    form->setVerticalSpacing(12);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    devices_ = popUp(this, "PopUpButton_PIPDevice");
    formats_ = popUp(this, "PopUpButton_PIPResolution");
    auto* deviceLabel = new QLabel(localized("Device"), this);
    deviceLabel->setObjectName("Label_PIPDevice");
    auto* formatLabel = new QLabel(localized("Resolution"), this);
    formatLabel->setObjectName("Label_PIPResolution");
    form->addRow(deviceLabel, devices_);
    form->addRow(formatLabel, formats_);
    connect(devices_, &QComboBox::activated, this, &WBPIPSettingsPage::myPopUpButton_PIPDevice);
    connect(formats_, &QComboBox::activated, this, &WBPIPSettingsPage::myPopUpButton_PIPResoultion);
    auto& gv = GlobalVar::sharedInstance();
    if (gv.nConnectionType() != kUsb) {
        devices_->setEnabled(false);
        formats_->setEnabled(false);
        return;
    }
    currentCamera_ = gv.indexOfSelectedWBVideoPIP();
    currentFormat_ = gv.indexOfSelectedWBVideoPIPFormat();
    const auto cameras = deviceRows(DeviceList::WBPIP);
    const bool any = !cameras.empty();
    devices_->setEnabled(any);
    formats_->setEnabled(any);
    if (any) {
        fill(devices_, cameras, currentCamera_);
        fill(formats_, deviceRows(DeviceList::WBPIPFormats), currentFormat_);
    }
}

WBPIPSettingsPage::~WBPIPSettingsPage() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void WBPIPSettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The Whiteboard reports its new camera's formats only to a page on screen.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "event_Update_SelectedPIPResolution", platform::Delivery::PostingThread, [this](const platform::Notification&) {
            platform::MainThread::runAndWait([this] { func_Update_SelectedPIPResolution(); });
        });
}

void WBPIPSettingsPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void WBPIPSettingsPage::func_Update_SelectedPIPResolution()
{
    currentFormat_ = GlobalVar::sharedInstance().indexOfSelectedWBVideoPIPFormat();
    formats_->setEnabled(true);
    fill(formats_, deviceRows(DeviceList::WBPIPFormats), currentFormat_);
}

void WBPIPSettingsPage::myPopUpButton_PIPDevice(int item)
{
    if (item == currentCamera_)
        return;
    currentCamera_ = item;
    GlobalVar::sharedInstance().setIndexOfSelectedWBVideoPIP(item);
    post("event_Update_WB_PIPSetting_Device");
}

void WBPIPSettingsPage::myPopUpButton_PIPResoultion(int item)
{
    if (item == currentFormat_)
        return;
    currentFormat_ = item;
    GlobalVar::sharedInstance().setIndexOfSelectedWBVideoPIPFormat(item);
    post("event_Update_WB_PIPSetting_Resolution");
}

} // namespace settings
