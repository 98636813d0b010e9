#include "settings/RecordingSettingPage.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "settings/DeviceFacts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>

namespace settings {

namespace {

using G = GlobalVar;
QString q(const std::string& s) { return QString::fromStdString(s); }
constexpr int64_t kUsb = 0;
constexpr int32_t kVisualizer = 0, kSplitScreen = 1, kWhiteboard = 2;
constexpr int kMicrophoneWidth = 320;

std::vector<SettingKey> recordingKeys()
{
    return {
        popUpKey({"OutputFormat"}, "Output Format", &G::strSettings_Recording_OutputFormat_Current,
              &G::setStrSettings_Recording_OutputFormat_Current, &G::strSettings_Recording_OutputFormat_Default,
              &G::setStrRecordingSetting_OutputFormat, &G::arraySettings_Recording_OutputFormat_Contents),
        popUpKey({"VideoQuality"}, "Video Quality", &G::strSettings_Recording_VideoQuality_Current,
              &G::setStrSettings_Recording_VideoQuality_Current, &G::strSettings_Recording_VideoQuality_Default,
              &G::setStrRecordingSetting_VideoQuality, &G::arraySettings_Recording_VideoQuality_Contents),
        checkKey({"EnableMic"}, "Enable Microphone", &G::strSettings_Recording_EnableMicrophone_Current,
              &G::setStrSettings_Recording_EnableMicrophone_Current, &G::strSettings_Recording_EnableMicrophone_Default,
              &G::setStrRecordingSetting_EnableMicrophone),
        prefixKey(&G::strSettings_Recording_FileNameSettings_Prefix_Current,
               &G::setStrSettings_Recording_FileNameSettings_Prefix_Current,
               &G::strSettings_Recording_FileNameSettings_Prefix_Default, &G::setStrRecordingSetting_Prefix),
        popUpKey({"FileNameSettings", "NamedBy"}, "Named By", &G::strSettings_Recording_FileNameSettings_NamedBy_Current,
              &G::setStrSettings_Recording_FileNameSettings_NamedBy_Current,
              &G::strSettings_Recording_FileNameSettings_NamedBy_Default, &G::setStrRecordingSetting_NamedBy,
              &G::arraySettings_Recording_FileNameSettings_NamedBy_Contents),
    };
}


std::string cameraTitle(const DeviceRow& r) { return r.devName + " (" + r.ipAddress + ")"; }

void select(QComboBox* box, int64_t item) { box->setCurrentIndex(item >= 0 && item < box->count() ? int(item) : -1); }

} // namespace

RecordingSettingPage::RecordingSettingPage(Window window, QWidget* parent)
    : SettingsPage("Recording", recordingKeys(), parent), window_(window)
{
    microphone_ = new QComboBox(this);
    microphone_->setObjectName("PopUpButton_Microphone");
    microphone_->setMinimumWidth(kMicrophoneWidth);
    // The microphone stands under its switch.
    int row = -1;
    QFormLayout::ItemRole role;
    form()->getWidgetPosition(CheckBox_EnableMicrophone(), &row, &role);
    form()->insertRow(row + 1, QString(), microphone_);
    fillMicrophones();
    selectMicrophone();
    connect(microphone_, &QComboBox::activated, this, &RecordingSettingPage::myPopUpButton_Microphone);
    onStored = [this](const std::string& key, const std::string& value) {
        if (key == "EnableMic")
            switchChanged(integerValue(value) == 1);
    };
    onReset = [this] { afterReset(); };
}

QCheckBox* RecordingSettingPage::CheckBox_EnableMicrophone() const { return static_cast<QCheckBox*>(control("EnableMic")); }

void RecordingSettingPage::fillMicrophones()
{
    auto& gv = GlobalVar::sharedInstance();
    const bool usb = gv.nConnectionType() == kUsb;
    const int32_t mode = gv.nMainMode();
    microphone_->clear();
    if (window_ == Window::Whiteboard) {
        if (mode != kWhiteboard)
            return;
        const auto inputs = deviceRows(DeviceList::WBAudio);
        for (size_t i = 0; i < inputs.size(); ++i)
            microphone_->addItem(q(std::to_string(i) + ": " + inputs[i].localName));
        return;
    }
    if (mode == kVisualizer && usb) {
        for (const auto& r : deviceRows(DeviceList::VisualizerAudio))
            microphone_->addItem(q(r.displayName));
    } else if (mode == kVisualizer) {
        // Over Wi-Fi the sound comes with the camera's stream: its first camera stands for it.
        const auto cameras = deviceRows(DeviceList::VisualizerWiFi);
        if (!cameras.empty())
            microphone_->addItem(q(cameraTitle(cameras.front())));
    } else if (mode == kSplitScreen && usb) {
        for (const auto& r : deviceRows(DeviceList::SSAudio))
            microphone_->addItem(q(r.displayName));
    } else if (mode == kSplitScreen) {
        for (const auto& r : deviceRows(DeviceList::SSWiFi))
            microphone_->addItem(q(cameraTitle(r)));
    }
}

void RecordingSettingPage::selectMicrophone()
{
    auto& gv = GlobalVar::sharedInstance();
    const bool on = integerValue(gv.strRecordingSetting_EnableMicrophone()) == 1;
    const int32_t mode = gv.nMainMode();
    if (window_ == Window::Whiteboard) {
        if (mode != kWhiteboard)
            return;
        const bool any = microphone_->count() > 0;
        CheckBox_EnableMicrophone()->setEnabled(any);
        if (!any) {
            // Shown off without an input; the stored setting keeps its value.
            CheckBox_EnableMicrophone()->setChecked(false);
            microphone_->setEnabled(false);
            return;
        }
        select(microphone_, gv.indexOfSelectedWBAudio());
        microphone_->setEnabled(on);
        return;
    }
    if (mode != kVisualizer && mode != kSplitScreen)
        return;
    const bool usb = gv.nConnectionType() == kUsb;
    if (mode == kVisualizer)
        select(microphone_, usb ? gv.indexOfSelectedAudio() : -1);
    else
        select(microphone_, usb ? gv.indexOfSelectedSSAudio() : gv.pane(1).indexOfSelectedSSWiFiDevice() - 1);
    microphone_->setEnabled(on);
}

void RecordingSettingPage::switchChanged(bool on)
{
    auto& gv = GlobalVar::sharedInstance();
    if (!on) {
        microphone_->setEnabled(false);
        return;
    }
    if (window_ == Window::Whiteboard) {
        microphone_->setEnabled(!deviceRows(DeviceList::WBAudio).empty());
        return;
    }
    if (gv.nConnectionType() != kUsb) {
        microphone_->setEnabled(true);
        return;
    }
    const auto& facts = deviceFacts();
    if (gv.nMainMode() == kVisualizer)
        microphone_->setEnabled(facts.detectedAudioInputs && facts.detectedAudioInputs() > 0);
    else if (gv.nMainMode() == kSplitScreen)
        microphone_->setEnabled(!deviceRows(DeviceList::SSAudio).empty());
}

void RecordingSettingPage::myPopUpButton_Microphone(int item)
{
    auto& gv = GlobalVar::sharedInstance();
    if (window_ == Window::Whiteboard) {
        gv.setIndexOfSelectedWBAudio(item);
    } else {
        // Over Wi-Fi the list holds cameras, not audio inputs: their position is no microphone's,
        // so nothing is stored and the recording keeps the stream's own sound.
        if (gv.nConnectionType() != kUsb)
            return;
        if (gv.nMainMode() == kVisualizer)
            gv.setIndexOfSelectedAudio(item);
        else if (gv.nMainMode() == kSplitScreen)
            gv.setIndexOfSelectedSSAudio(item);
    }
    platform::NotificationCenter::defaultCenter().post("event_Update_MicrophoneDevice");
}

void RecordingSettingPage::afterReset()
{
    auto& gv = GlobalVar::sharedInstance();
    const bool on = integerValue(gv.strRecordingSetting_EnableMicrophone()) == 1;
    if (window_ == Window::Whiteboard) {
        microphone_->setEnabled(on);
        return;
    }
    selectMicrophone();
    microphone_->setEnabled(on);
}

} // namespace settings
