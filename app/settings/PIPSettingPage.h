// The picture-in-picture pages of the two settings windows. The Visualizer's chooses the inset's
// camera and format (the live selection in GlobalVar, announced to the Visualizer) and whether and
// in which corner the inset is merged into snapshots (settings keys). The Whiteboard's twin has
// the camera and format only.
#pragma once

#include "settings/SettingsPage.h"

#include <cstdint>
#include <vector>

class KlemAnswerButton;
class QComboBox;
class QLabel;

namespace settings {

class PIPSettingPage : public SettingsPage {
    Q_OBJECT
public:
    explicit PIPSettingPage(QWidget* parent = nullptr);

    QComboBox* PopUpButton_PIP() const { return devices_; }
    QComboBox* PopUpButton_Resolution() const { return formats_; }
    QLabel* Label_MainCamera() const { return mainCamera_; }
    KlemAnswerButton* corner(int number) const; // 1 bottom left, 2 upper left, 3 upper right, 4 bottom right
    int64_t nCurrentSelected_PIP() const { return currentCamera_; }
    int64_t nCurrentSelected_Resolution() const { return currentFormat_; }

    void myPopUpButton_PIP(int item);
    void myPopUpButton_Resolution(int item);
    void update_PIPResolutionContent();
    void updateButton_PIPPos_Status();

private:
    void loadVisualizer();
    void fillFormats();
    // Hides the formats the open capture panel cannot take and, where the inset shows the main
    // camera, follows the main camera's format (on loading only with Stop Motion or Record open).
    void applySameCameraRule(bool refresh);
    void showMerge(bool merge);
    void afterReset();

    QComboBox* devices_ = nullptr;
    QComboBox* formats_ = nullptr;
    QLabel* mainCamera_ = nullptr;
    std::vector<KlemAnswerButton*> corners_; // by number - 1
    int64_t currentCamera_ = 0;
    int64_t currentFormat_ = 0;
};

class WBPIPSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit WBPIPSettingsPage(QWidget* parent = nullptr);
    ~WBPIPSettingsPage() override;
    QComboBox* PopUpButton_PIPDevice() const { return devices_; }
    QComboBox* PopUpButton_PIPResolution() const { return formats_; }
    void myPopUpButton_PIPDevice(int item);
    void myPopUpButton_PIPResoultion(int item);
    void func_Update_SelectedPIPResolution();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QComboBox* devices_ = nullptr;
    QComboBox* formats_ = nullptr;
    int64_t currentCamera_ = 0;
    int64_t currentFormat_ = 0;
};

} // namespace settings
