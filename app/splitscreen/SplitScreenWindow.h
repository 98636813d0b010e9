// The Split Screen window: the mode bar, two to four panes in six arrangements, the bottom
// panel (layout, snapshot, record, stop) and the pane controls (menu button, close button,
// spinner, notice). Widgets carry their outlet names; the logic is the controller's. The pane
// geometry is computed bottom-left based and converted to Qt's top-left geometry here only.
// The left tool panel (ViewLSide) and the drawing layer over the panes (View_DrawObjsLayer) are
// SplitDrawingWidgets'.
#pragma once

#include "splitscreen/SplitScreenViewController.h"

#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <string>

class KlemAnswerButton;
class QCheckBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class QTimer;

namespace preview {
class DropImageView;
}
namespace visualizer {
class CaptureSound;
class OutputPanelController;
class OutputPanelView;
}

namespace splitscreen {

class SplitDrawingWidgets;

class SplitScreenWindow : public QWidget, public SplitScreenView {
    Q_OBJECT
public:
    explicit SplitScreenWindow(QWidget* parent = nullptr);
    ~SplitScreenWindow() override;

    SplitScreenViewController& controller() { return *controller_; }
    std::shared_ptr<SplitScreenViewController> controllerPtr() { return controller_; }
    // The widget of an outlet ("Button_Snapshot", "FuncView_Preview2", ...); null when unknown.
    QWidget* outlet(const std::string& name) const;
    // Where the panes lie (the area under the mode bar), in window coordinates.
    QRect paneArea() const;
    // Where a floating panel may stand over the panes: below the buttons along their tops, clear
    // of the side panels, in window coordinates.
    QRect panelRoom() const;
    // Places every pane for nSplitMode and hands the geometry to the controller.
    void update_FuncViewPosition_for_SplitMode(int64_t mode);
    // The mode buttons' switch to another window ("SM_To_VM_Segue", "SM_To_WM_Segue").
    std::function<void(const std::string& segue)> performSegue;

    static QSize minimumWindowSize() { return {800, 520}; }

    // SplitScreenView
    void showPanePicture(int pane, const preview::FramePtr& display) override;
    void setSpinnerShown(int pane, bool shown) override;
    void setPaneNotice(int pane, const std::string& text) override;
    void paneStatusChanged(int pane) override;
    void layoutChanged() override;
    void recordingChanged(bool recording) override;
    void outputWritten(const std::filesystem::path& file) override;
    void showMessage(const std::string& text) override;
    void showDeviceConnection(bool connected) override;
    void setDrawingToolsEnabled(bool enabled) override;
    void setMenuButtonsEnabled(bool enabled) override;
    void setBottomPanelEnabled(bool enabled) override;
    void showConnectionError(const std::string& deviceName) override;
    // The tool panel's camera buttons: the connection-type chooser.
    void openConnectionChooser();
    int selectedPane() const { return selectedPane_; }
    // The last message shown (tests read it instead of a dialog).
    const std::string& lastMessage() const { return lastMessage_; }
    const std::filesystem::path& lastOutput() const { return lastOutput_; }
    // The tool panel and the drawing over the panes.
    SplitDrawingWidgets& drawingWidgets() { return *drawingWidgets_; }
    // Marks a pane as the selected one (its title strip).
    void selectPane(int pane);
    // command+Delete (Ctrl+Backspace here) or forward delete: the selected output files to the
    // Trash after the question.
    void func_GDKeyboardClick(const std::string& command);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SplitDrawingWidgets;
    // Where the next mode window opens (GlobalVar's window frame).
    void storeWindowFrame();
    struct PaneWidgets {
        QWidget* frame = nullptr;
        QWidget* strip = nullptr; // the title strip, coloured when the pane is selected
        QScrollArea* scroll = nullptr;
        preview::DropImageView* image = nullptr;
        QProgressBar* spinner = nullptr;
        KlemAnswerButton* menu = nullptr;
        KlemAnswerButton* cancel = nullptr;
        QLabel* notice = nullptr;
    };
    void buildModeBar();
    void buildPanes();
    void buildBottomPanel();
    void buildOutputPanel();
    void setup_SS_Tooltips();
    void draw_FuncView_SelectedStatus();
    void layoutBars();
    void layoutPaneControls(int pane);
    void setModeButtons();
    void modeButtonClicked(int mode);
    PaneGeometry readGeometry() const;
    KlemAnswerButton* addButton(QWidget* parent, const std::string& name, const std::string& title);
    void registerOutlet(QWidget* w, const std::string& name);

    std::shared_ptr<SplitScreenViewController> controller_;
    std::unique_ptr<visualizer::CaptureSound> captureSound_;
    std::array<PaneWidgets, kMaxPanes> panes_;
    std::map<std::string, QWidget*> outlets_;
    QWidget* modeBar_ = nullptr;
    QWidget* bottomPanel_ = nullptr;
    QWidget* toolPanel_ = nullptr;
    QWidget* outputPanel_ = nullptr;
    std::unique_ptr<visualizer::OutputPanelController> outputController_;
    visualizer::OutputPanelView* outputView_ = nullptr;
    int selectedPane_ = 1;
    SplitDrawingWidgets* drawingWidgets_ = nullptr;
    QCheckBox* drawLayerCheck_ = nullptr;
    QLabel* message_ = nullptr;
    QTimer* messageTimer_ = nullptr;
    std::string lastMessage_;
    std::filesystem::path lastOutput_;
    bool findingStarted_ = false;
};

} // namespace splitscreen
