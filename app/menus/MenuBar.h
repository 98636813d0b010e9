// The camera menu bars: the Visualizer's (opened by its camera-menu button) and one per
// split-screen pane (opened by the pane's menu button). A narrow column of buttons whose rows
// depend on the connection and on what the camera supports; seven of them open the camera
// pop-ups, the others act at once through GlobalVar and notifications.
#pragma once

#include "menus/MenuTarget.h"

#include <QFrame>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class KlemAnswerButton;
class QLabel;

namespace menus {

// What the layout reads, gathered once when the bar opens.
struct BarState {
    bool usb = true;
    int64_t deviceType = 0;        // of the selected USB record
    bool hasRecord = false;        // a USB record and its UVC controller are there
    int64_t vid = 0, pid = 0;
    bool brightSupported = false, backlightSupported = false;
    bool autoFocusSupported = false, focusSupported = false;
    bool lampSupported = false;    // the record's extension-unit lamp
    bool focusModeSupported = false; // built-in cameras: the capture device's auto-focus mode
    int64_t previewStatus = 0;     // 0 fit, 1 one-to-one
    int64_t paneStatus = 1;        // panes: 0 empty, 1 streaming, 2 picture
    bool frozen = false;
};

// Vertical positions (y of the row's bottom edge, growing upward) of the shown controls, by
// outlet name; a control not in the map is hidden.
using BarRows = std::map<std::string, int>;
BarRows visualizerBarRows(const BarState& s);
BarRows paneBarRows(int pane, const BarState& s);
// The two supported cameras that never get a Brightness button.
bool isNoBrightnessCamera(int64_t vid, int64_t pid);
// Reads the state of the bar of the given target from GlobalVar.
BarState readBarState(const MenuTarget& target);

class MenuBar : public QFrame {
    Q_OBJECT
public:
    // Height of the bar view: rows are placed from its bottom edge upward.
    static constexpr int kBarHeight = 420;
    static constexpr int kBarWidth = 170;

    explicit MenuBar(MenuTarget target, QWidget* parent = nullptr);
    ~MenuBar() override;

    KlemAnswerButton* button(const std::string& outlet) const;
    QWidget* control(const std::string& outlet) const;
    // The y coordinate a control was given (growing upward); -1 when hidden.
    int rowOf(const std::string& outlet) const;
    // Shows the bar under the given button.
    void popUpBelow(QWidget* anchor);
    // The pop-up a button opened last (null once it closed).
    QWidget* openPopup() const { return popup_; }

    // One-button autofocus of the camera (a right-click on Focus).
    void Button_Focus_click();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void layoutRows();
    void setupTooltips();
    void observe();
    void applyRecordingRule();
    void openPopup(const std::string& control);
    void act(const std::string& outlet);
    void zoomPane(int step);
    void openImage();

    MenuTarget target_;
    std::map<std::string, KlemAnswerButton*> buttons_;
    QFrame* separator_ = nullptr;
    BarRows rows_;
    QWidget* popup_ = nullptr;
    bool closed_ = false;
    int64_t deviceType_ = 0;
};

// Makes a window's camera-menu button open the bar of the given target below it.
void attachMenuButton(QWidget* menuButton, MenuTarget target);

} // namespace menus
