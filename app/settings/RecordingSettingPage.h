// The Record pages of the two settings windows: the Recording section's keys and the microphone
// of the active mode. The microphone switch is a settings key; the microphone choice is the
// mode's selected audio input in GlobalVar, announced to the mode's controller.
#pragma once

#include "settings/SettingsPage.h"

class QCheckBox;
class QComboBox;

namespace settings {

class RecordingSettingPage : public SettingsPage {
    Q_OBJECT
public:
    enum class Window { Visualizer, Whiteboard };
    RecordingSettingPage(Window window, QWidget* parent = nullptr);

    QComboBox* PopUpButton_Microphone() const { return microphone_; }
    QCheckBox* CheckBox_EnableMicrophone() const;
    void myPopUpButton_Microphone(int item);

private:
    void fillMicrophones();
    void selectMicrophone();
    void switchChanged(bool on);
    void afterReset();

    Window window_;
    QComboBox* microphone_ = nullptr;
};

} // namespace settings
