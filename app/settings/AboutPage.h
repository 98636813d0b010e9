// The About pages of the two settings windows: the program's name, version and copyright and, in
// the Visualizer's window, the name and firmware of the USB camera in use. Five clicks on the
// program's icon forget the chosen output folder, so the next start asks for one again.
#pragma once

#include <QWidget>

#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

namespace settings {

// The name of a picture size ("FHD", "13MP", else "%.1fMP").
std::string getResolutionMP(int32_t width, int32_t height);
// The largest width and the largest height (each on its own) of the Visualizer camera's
// formats, "%d x %d".
std::string findMaxResolution();
// The same over the Wi-Fi formats of the Visualizer (mode 0) or of pane 1 (mode 1); "0 x 0" else.
std::string findWifiMaxResolution();

class AboutPage : public QWidget {
    Q_OBJECT
public:
    enum class Window { Visualizer, Whiteboard };
    explicit AboutPage(Window window, QWidget* parent = nullptr);

    QPushButton* Button_AppIcon() const { return icon_; }
    QLabel* label(const std::string& outlet) const;
    uint64_t nCount_USB_Main_Cap_New() const { return clicks_; }
    void Button_AppIcon_click();
    void updateComponentsPosition_Value();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showDeviceRows(bool shown);
    Window window_;
    QPushButton* icon_ = nullptr;
    uint64_t clicks_ = 0;
};

} // namespace settings
