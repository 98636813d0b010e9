// The Visualizer window: the widgets carry the outlet names, and the window answers the
// controller's requests by outlet. Geometry the controller sees is bottom-left based; the
// conversion to Qt's top-left geometry happens here only.
#pragma once

#include "visualizer/MainViewController.h"
#include "visualizer/VisualizerView.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

#include <map>
#include <memory>
#include <vector>

namespace visualizer {
class AnnotationWidgets;
class VisualizerCapture;
}

class VisualizerWindow : public QWidget, public VisualizerView {
    Q_OBJECT
public:
    explicit VisualizerWindow(QWidget* parent = nullptr);
    ~VisualizerWindow() override;

    MainViewController& controller() { return *controller_; }
    std::shared_ptr<MainViewController> controllerPtr() { return controller_; }
    QWidget* outlet(const std::string& name) const;
    // Snapshot, recording, stop motion and the output-file panel.
    visualizer::VisualizerCapture& capture() { return *capture_; }
    // The annotation layer: drawing, tools and overlays.
    visualizer::AnnotationWidgets& annotation() { return *annotation_; }
    // The application's menus, shown above the panels.
    void setMenuBar(QWidget* menuBar);
    // The connection-type chooser over this window (the camera buttons open it).
    void openConnectionChooser();
    // A notice over the bottom of the picture, with an optional action button; the user closes
    // it, or the next notice replaces it.
    void showStatus(const std::string& message, const std::string& actionTitle = {}, std::function<void()> action = {});
    void hideStatus();
    // The smallest size at which every panel still shows its controls.
    static QSize minimumWindowSize();

    // VisualizerView
    bool hasOutlet(const std::string& outlet) const override;
    void setHidden(const std::string& outlet, bool hidden) override;
    bool isHidden(const std::string& outlet) const override;
    void setEnabled(const std::string& outlet, bool enabled) override;
    bool isEnabled(const std::string& outlet) const override;
    void setText(const std::string& outlet, const std::string& text) override;
    std::string text(const std::string& outlet) const override;
    void setToolTip(const std::string& outlet, const std::string& tip) override;
    void setAccessibleName(const std::string& outlet, const std::string& name) override;
    std::string toolTip(const std::string& outlet) const override;
    void setButtonState(const std::string& outlet, uint64_t state) override;
    uint64_t buttonState(const std::string& outlet) const override;
    void setButtonFlags(const std::string& outlet, bool canSelected, bool hasBorder) override;
    void setCornerRadius(const std::string& outlet, double radius) override;
    void setPopUpItems(const std::string& outlet, const std::vector<std::string>& items) override;
    void selectPopUpItem(const std::string& outlet, int64_t index) override;
    int64_t selectedPopUpItem(const std::string& outlet) const override;
    void setColor(const std::string& outlet, uint32_t argb) override;
    uint32_t color(const std::string& outlet) const override;
    void setImageNamed(const std::string& outlet, const std::string& name) override;
    std::string imageName(const std::string& outlet) const override;
    void setAnimating(const std::string& outlet, bool animating) override;
    void reloadData(const std::string& outlet) override;
    void setNeedsDisplay(const std::string& outlet) override;
    platform::CGRect frame(const std::string& outlet) const override;
    void setFrameOrigin(const std::string& outlet, platform::CGPoint origin) override;
    platform::CGSize windowFrameSize() const override;
    platform::CGSize viewSize() const override;
    platform::CGPoint scrollOrigin(const std::string& outlet) const override;
    void setScrollOrigin(const std::string& outlet, platform::CGPoint origin) override;
    void runWarningAlert(const std::string& message, const std::string& informative) override;
    void closeWindow() override;

    // Lays the left tool panel out again at its present size.
    void layOutToolPanel() { layoutLeftPanel(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void nameControls();
    void buildOutlets();
    // The looks of the outlets: icons, titles, plates and overlays.
    void setUpLooks();
    void setUpPlates();
    void setUpStatusLine();
    void connectWindowButtons();
    void restoreWindowFrame();
    // Follows a panel's showing, hiding and size (eventFilter).
    void watch(QWidget* panel);
    // Lays the panels out again after the current event (a panel was shown or hidden).
    void requestLayout();
    void layoutPanels();
    void layoutPreviewOverlays(const QRect& preview);
    void layoutLeftPanel();
    void applyColor(QWidget* w, uint32_t argb);
    // Keeps the frame for the next mode window; persist: also for the next run.
    void storeWindowFrame(bool persist);

    std::map<std::string, QWidget*> outlets_;
    std::map<std::string, uint32_t> colors_;
    std::map<std::string, std::string> images_;
    std::shared_ptr<MainViewController> controller_;
    QTimer resizeEnd_; // Qt has no end of a live resize: a quiet moment after the last resize stands for it
    QTimer previewAreaChanged_; // the picture's visible part changed size: told once the layout is done
    bool closed_ = false;
    QWidget* menuBar_ = nullptr;
    bool layoutQueued_ = false;
    bool destroying_ = false; // no layout once the window is being taken down
    std::vector<QPointer<QWidget>> watched_; // the panels whose showing, hiding or size this window follows
    QWidget* statusLine_ = nullptr;
    std::function<void()> statusAction_;
    std::unique_ptr<visualizer::VisualizerCapture> capture_;
    visualizer::AnnotationWidgets* annotation_ = nullptr; // a child of the window
};
