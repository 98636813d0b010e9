#include "menus/CameraPopups.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceRecords.h"
#include "devices/StationLogin.h"
#include "devices/FindMyDevice2.h"
#include "devices/KestalCOM.h"
#include "devices/VVUVCController.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace menus {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
QString localized(const std::string& key) { return q(platform::tr(key)); }
void post(const std::string& name) { platform::NotificationCenter::defaultCenter().post(name); }

constexpr int kPopupWidth = 260;
constexpr int kRowHeight = 28;
constexpr int kLampLevels = 4;
constexpr int kStopMotionPanel = 2;
constexpr int kRecordingPanel = 3;
constexpr int kWifiFocusMax = 255;
constexpr int kWifiFocusMaxWide = 1023; // chip family 1
constexpr int kPowerLine50Hz = 1;
constexpr int kPowerLine60Hz = 2;
constexpr int kAccessPoint = 1;
constexpr std::chrono::milliseconds kLoginPoll{200};
constexpr int kPanes = 4;
constexpr int64_t kTwoPanes = 32; // the smallest split layout

// A slider and its value text: an empty text for a control that is not there; the text shows
// the value unchanged, also where the slider clamps it to its range.
void showSliderValue(QSlider* slider, QLabel* text, bool live, bool shown, int64_t min, int64_t max, int64_t value)
{
    slider->setEnabled(live);
    if (!shown) {
        text->clear();
        return;
    }
    const QSignalBlocker quiet(slider);
    slider->setRange(int(min), int(max));
    slider->setValue(int(value));
    text->setText(QString::number(value));
}

} // namespace

// ---- CameraPopup ----

CameraPopup::CameraPopup(MenuTarget target, std::string control, QWidget* parent)
    : QFrame(parent, Qt::Popup), target_(target), control_(std::move(control))
{
    setObjectName(q("Menu_" + control_));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    setStyleSheet("QFrame#" + objectName() + " { background: #f7f8fb; }");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    title_ = new QLabel(this);
    title_->setObjectName("Label_Title");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    layout->addWidget(title_);
    busyNote_ = new QLabel(localized("Waiting for the camera…"), this);
    busyNote_->setObjectName("Label_Busy");
    busyNote_->setStyleSheet("color: #6a6f80;");
    busyNote_->setVisible(false);
    setFixedWidth(kPopupWidth);
}

CameraPopup::~CameraPopup() = default;

void CameraPopup::popUpBeside(QWidget* anchor)
{
    adjustSize();
    if (anchor)
        move(anchor->mapToGlobal(QPoint(anchor->width() + 4, 0)));
    show();
}

void CameraPopup::request(const std::shared_ptr<KestalCOM>& channel, std::function<void(KestalCOM&)> operation,
                          std::function<void()> done)
{
    if (!channel) {
        if (done)
            done();
        return;
    }
    if (pending_++ == 0) {
        busyNote_->setVisible(true);
        busyChanged(true);
    }
    QPointer<CameraPopup> self(this);
    // The channel stays alive while its request runs: the operation holds it.
    channel->async([channel, operation = std::move(operation)](KestalCOM& k) { operation(k); },
                   [self, done = std::move(done)] {
                       if (!self)
                           return;
                       if (--self->pending_ == 0) {
                           self->busyNote_->setVisible(false);
                           self->busyChanged(false);
                       }
                       if (done)
                           done();
                   });
}

void CameraPopup::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (closed_)
        return;
    closed_ = true;
    post(target_.closeNotification(control_));
    close();
}

// ---- SliderPopup ----

SliderPopup::SliderPopup(MenuTarget target, std::string control, const std::string& titleKey, QWidget* parent)
    : CameraPopup(target, std::move(control), parent)
{
    title_->setText(localized(titleKey));
    auto* row = new QHBoxLayout;
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("Slider_" + q(titleKey));
    slider_->setAccessibleName(localized(titleKey));
    slider_->setTracking(false); // one camera write per release
    value_ = new QLabel(this);
    value_->setObjectName("TextField_CurrentValue");
    value_->setMinimumWidth(44);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(slider_, 1);
    row->addWidget(value_);
    default_ = new QPushButton(localized("Default"), this);
    default_->setObjectName("Button_Default");
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addLayout(row);
    box->addWidget(default_, 0, Qt::AlignRight);
    box->addWidget(busyNote_);
}

void SliderPopup::showRange(bool enabled, int64_t min, int64_t max, int64_t value)
{
    showSliderValue(slider_, value_, enabled && !busy(), enabled, min, max, value);
}

void SliderPopup::busyChanged(bool busy)
{
    slider_->setEnabled(!busy && !value_->text().isEmpty());
    default_->setEnabled(!busy);
}

// ---- Brightness ----

BrightnessPopup::BrightnessPopup(MenuTarget target, QWidget* parent) : SliderPopup(target, "Brightness", "Brightness", parent)
{
    connect(slider_, &QSlider::valueChanged, this, &BrightnessPopup::valueChanged_Brightness);
    connect(default_, &QPushButton::clicked, this, &BrightnessPopup::Button_Default_click);
    if (MenuTarget::usb()) {
        auto uvc = target_.uvc();
        if (uvc && uvc->brightSupported())
            showRange(true, uvc->minBright(), uvc->maxBright(), uvc->bright());
        else
            showRange(false, 0, 0, 0);
        return;
    }
    auto channel = target_.kestal();
    showWifiFields(); // the values of the last answer until the camera answers again
    // A pane trusts its own copy for chip family 1, whose writes it keeps there itself.
    if (target_.isPane() && target_.asicType() != 0)
        return;
    QPointer<BrightnessPopup> self(this);
    request(channel, [](KestalCOM& k) { k.QueryAllPropertyState(); }, [self] {
        if (self)
            self->showWifiFields();
    });
}

void BrightnessPopup::showWifiFields()
{
    auto k = target_.kestal();
    if (!k) {
        showRange(false, 0, 0, 0);
        return;
    }
    if (target_.isPane())
        platformLog("< QueryAllProperty, Brightness: " + std::to_string(k->nBrightness) + " (" +
                    std::to_string(k->nMinBrightness) + ", " + std::to_string(k->nMaxBrightness) + ", " +
                    std::to_string(k->nDefaultBrightness) + ") >");
    showRange(true, k->nMinBrightness, k->nMaxBrightness, k->nBrightness);
}

void BrightnessPopup::storeWifiValue(int32_t value)
{
    if (target_.asicType() != 1)
        return;
    if (auto k = target_.kestal())
        k->nBrightness = value;
    if (target_.isPane())
        for (int other : sameCameraPanes(target_.pane, false))
            if (auto k = GlobalVar::sharedInstance().pane(other).objKestal())
                k->nBrightness = value;
}

void BrightnessPopup::valueChanged_Brightness(int value)
{
    value_->setText(QString::number(value));
    if (MenuTarget::usb()) {
        if (auto uvc = target_.uvc())
            uvc->setBright(value);
        if (target_.isPane())
            for (int other : sameCameraPanes(target_.pane, true))
                GlobalVar::sharedInstance().pane(other).uvcSS()->setBright(value);
        return;
    }
    if (target_.isPane())
        platformLog("< adj. brightness:" + std::to_string(value) + " >");
    // The channel's worker runs the writes one after another, so the camera ends at the last
    // value chosen; the write outlives the pop-up.
    auto channel = target_.kestal();
    if (!channel)
        return;
    channel->async([channel, value](KestalCOM& k) { k.SetBrightness(uint32_t(value)); });
    storeWifiValue(value);
}

void BrightnessPopup::Button_Default_click()
{
    if (MenuTarget::usb()) {
        auto uvc = target_.uvc();
        if (!uvc)
            return;
        uvc->resetBright();
        showRange(uvc->brightSupported(), uvc->minBright(), uvc->maxBright(), uvc->bright());
        if (target_.isPane())
            for (int other : sameCameraPanes(target_.pane, true))
                GlobalVar::sharedInstance().pane(other).uvcSS()->resetBright();
        return;
    }
    auto channel = target_.kestal();
    if (!channel)
        return;
    const int32_t d = channel->nDefaultBrightness;
    request(channel, [d](KestalCOM& k) { k.SetBrightness(uint32_t(d)); });
    const QSignalBlocker quiet(slider_);
    slider_->setValue(d);
    value_->setText(QString::number(d));
    storeWifiValue(d);
}

// ---- Backlight ----

BacklightPopup::BacklightPopup(MenuTarget target, QWidget* parent) : SliderPopup(target, "Backlight", "Backlight", parent)
{
    connect(slider_, &QSlider::valueChanged, this, &BacklightPopup::valueChanged_Backlight);
    connect(default_, &QPushButton::clicked, this, &BacklightPopup::Button_Default_click);
    if (!MenuTarget::usb()) {
        // A pane's Wi-Fi camera: the range comes with the camera's property answer, the
        // value with its backlight answer; both are asked off the main thread.
        auto channel = target_.kestal();
        auto showAnswer = [this] {
            auto k = target_.kestal();
            if (!k) {
                showRange(false, 0, 0, 0);
                return;
            }
            platformLog("< current backlight " + std::to_string(k->nBacklightCompensation) + " >");
            showRange(true, k->nMinBacklightCompensation, k->nMaxBacklightCompensation, k->nBacklightCompensation);
        };
        showAnswer();
        default_->setEnabled(false);
        QPointer<BacklightPopup> self(this);
        request(channel, [](KestalCOM& k) {
            k.QueryAllPropertyState();
            k.GetBacklight();
        }, [self, showAnswer] {
            if (self) {
                showAnswer();
                self->default_->setEnabled(false);
            }
        });
        return;
    }
    auto uvc = target_.uvc();
    if (uvc && uvc->backlightSupported())
        showRange(true, uvc->minBacklight(), uvc->maxBacklight(), uvc->backlight());
    else
        showRange(false, 0, 0, 0);
}

void BacklightPopup::valueChanged_Backlight(int value)
{
    value_->setText(QString::number(value));
    if (!MenuTarget::usb()) {
        platformLog("< adj. backlight:" + std::to_string(value) + " >");
        if (auto channel = target_.kestal())
            channel->async([channel, value](KestalCOM& k) { k.SetBacklight(uint32_t(value)); });
        return;
    }
    if (target_.isPane())
        platformLog("< UVC setBacklight:" + std::to_string(value) + " >");
    if (auto uvc = target_.uvc())
        uvc->setBacklight(value);
    if (target_.isPane())
        for (int other : sameCameraPanes(target_.pane, true))
            GlobalVar::sharedInstance().pane(other).uvcSS()->setBacklight(value);
}

void BacklightPopup::Button_Default_click()
{
    auto uvc = target_.uvc();
    if (!MenuTarget::usb() || !uvc || !uvc->backlightSupported())
        return;
    uvc->resetBacklight();
    showRange(true, uvc->minBacklight(), uvc->maxBacklight(), uvc->backlight());
    if (target_.isPane())
        for (int other : sameCameraPanes(target_.pane, true))
            GlobalVar::sharedInstance().pane(other).uvcSS()->resetBacklight();
}

// ---- ListPopup ----

ListPopup::ListPopup(MenuTarget target, std::string control, const std::string& titleKey, QWidget* parent)
    : CameraPopup(target, std::move(control), parent)
{
    title_->setText(localized(titleKey));
    table_ = new QListWidget(this);
    table_->setObjectName("TableView_" + q(titleKey));
    table_->setAccessibleName(localized(titleKey));
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addWidget(table_);
    box->addWidget(busyNote_);
    connect(table_, &QListWidget::itemSelectionChanged, this, [this] {
        const auto rows = table_->selectionModel()->selectedRows();
        if (!marking_ && rows.size() == 1)
            rowChosen(rows.front().row());
    });
}

void ListPopup::setRows(const std::vector<std::string>& texts)
{
    table_->clear();
    for (const auto& t : texts) {
        auto* item = new QListWidgetItem(localized(t), table_);
        item->setSizeHint(QSize(0, kRowHeight));
    }
    table_->setFixedHeight(int(texts.size()) * kRowHeight + 2 * table_->frameWidth() + 2);
}

void ListPopup::markRow(int64_t row)
{
    marking_ = true;
    table_->clearSelection();
    if (row >= 0 && row < table_->count())
        table_->setCurrentRow(int(row), QItemSelectionModel::ClearAndSelect);
    marking_ = false;
}

void ListPopup::busyChanged(bool busy) { table_->setEnabled(!busy); }

// ---- Lamp ----

LampPopup::LampPopup(MenuTarget target, QWidget* parent) : ListPopup(target, "Lamp", "Lamp", parent)
{
    setRows({"OFF", "Level 1", "Level 2", "Level 3"});
    auto& gv = GlobalVar::sharedInstance();
    if (!MenuTarget::usb()) {
        // Over Wi-Fi every copy asks the camera first, so the marked row is the camera's level.
        markRow(target_.kestal() ? target_.kestal()->nLamp.load() : -1);
        QPointer<LampPopup> self(this);
        request(target_.kestal(), [](KestalCOM& k) { k.GetLamp(); }, [self] {
            if (!self)
                return;
            const int32_t level = self->target_.kestal()->nLamp;
            // The Visualizer's level follows what the camera reports; a pane's stays as its
            // start-up left it.
            if (!self->target_.isPane())
                self->setStoredLevel(level);
            self->markRow(level);
        });
        return;
    }
    if (target_.isPane()) {
        auto uvc = target_.uvc();
        // The extension unit's answer as an unsigned 32-bit value: a failed read never matches a row.
        const uint32_t level = uvc ? uint32_t(uvc->get_Kestal_LampControl()) : UINT32_MAX;
        gv.pane(target_.pane).setNSSLamp(int64_t(level));
    }
    markRow(storedLevel());
}

int64_t LampPopup::storedLevel() const
{
    auto& gv = GlobalVar::sharedInstance();
    return target_.isPane() ? gv.pane(target_.pane).nSSLamp() : gv.indexOfSelectedLamp_Visualizer();
}

void LampPopup::setStoredLevel(int64_t level) const
{
    auto& gv = GlobalVar::sharedInstance();
    if (target_.isPane())
        gv.pane(target_.pane).setNSSLamp(level);
    else
        gv.setIndexOfSelectedLamp_Visualizer(level);
}

void LampPopup::rowChosen(int row)
{
    const int64_t stored = storedLevel();
    platformLog(target_.isPane() ? "< select: " + std::to_string(row) + ", current: " + std::to_string(int32_t(stored)) + " >"
                                 : "** selected item:" + std::to_string(row) + ", cuttent:" + std::to_string(int32_t(stored)));
    if (row == stored)
        return;
    if (!MenuTarget::usb()) {
        request(target_.kestal(), [row](KestalCOM& k) { k.SetLamp(row); });
    } else {
        auto record = target_.usbRecord();
        auto uvc = target_.uvc();
        if (!record || !uvc || (record->strEU_Class != "Kestal" && record->strEU_Class != "Halvy"))
            return;
        uvc->set_Kestal_LampControl(row);
    }
    setStoredLevel(row);
}

// ---- Rotate ----

namespace {
constexpr std::array<int64_t, 4> kStopMotionRotations = {0, 2, 4, 5};
}

RotatePopup::RotatePopup(MenuTarget target, QWidget* parent) : ListPopup(target, "Rotate", "Rotate", parent)
{
    auto& gv = GlobalVar::sharedInstance();
    fourRows_ = !target_.isPane() && gv.nFuncExpandSelected() == kStopMotionPanel;
    if (fourRows_)
        setRows({"0°", "180°", "Flip", "Mirror"});
    else
        setRows({"0°", "90°", "180°", "270°", "Flip", "Mirror"});
    const int64_t stored = target_.isPane() ? gv.pane(target_.pane).nSSRotate() : gv.indexOfSelectedRotate_Visualizer();
    int64_t row = stored;
    if (fourRows_) {
        auto at = std::find(kStopMotionRotations.begin(), kStopMotionRotations.end(), stored);
        row = at == kStopMotionRotations.end() ? -1 : at - kStopMotionRotations.begin();
    }
    markRow(row);
}

int64_t RotatePopup::rotationOfRow(int row) const
{
    if (!fourRows_)
        return row;
    return row >= 0 && row < int(kStopMotionRotations.size()) ? kStopMotionRotations[size_t(row)] : 0;
}

void RotatePopup::rowChosen(int row)
{
    auto& gv = GlobalVar::sharedInstance();
    const int64_t rotation = rotationOfRow(row);
    if (!target_.isPane()) {
        if (rotation != gv.indexOfSelectedRotate_Visualizer())
            gv.setIndexOfSelectedRotate_Visualizer(rotation);
        return;
    }
    PaneState& pane = gv.pane(target_.pane);
    if (rotation != pane.nSSRotate() && pane.nStatus_Preview() == 1)
        pane.setNSSRotate(rotation);
}

// ---- Focus ----

FocusPopup::FocusPopup(MenuTarget target, QWidget* parent) : CameraPopup(target, "Focus", parent)
{
    if (!target_.isPane())
        platformLog("< Focus viewDidLoad >");
    title_->setText(localized("Focus"));
    check_ = new QCheckBox(localized("Auto Focus"), this);
    check_->setObjectName("CheckBox_AutoFocus");
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("Slider_Focus");
    slider_->setAccessibleName(localized("Focus"));
    slider_->setTracking(false);
    value_ = new QLabel(this);
    value_->setObjectName("TextField_Focus");
    value_->setMinimumWidth(44);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    default_ = new QPushButton(localized("Default"), this);
    default_->setObjectName("Button_Default");
    auto* row = new QHBoxLayout;
    row->addWidget(slider_, 1);
    row->addWidget(value_);
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addWidget(check_, 0, Qt::AlignLeft); // its click area is its box and title
    box->addLayout(row);
    box->addWidget(default_, 0, Qt::AlignRight);
    box->addWidget(busyNote_);
    connect(check_, &QCheckBox::clicked, this, &FocusPopup::CheckBox_AutoFocus_click);
    connect(slider_, &QSlider::valueChanged, this, &FocusPopup::valueChanged_Focus);
    connect(default_, &QPushButton::clicked, this, &FocusPopup::Button_Default_click);

    wifi_ = !MenuTarget::usb();
    if (wifi_) {
        default_->hide();
        auto channel = target_.kestal();
        auto showAnswer = [this] {
            auto k = target_.kestal();
            check_->setChecked(k && k->nOneTouchAF == 1);
            if (check_->isChecked() || !k)
                showSlider(false);
            else
                showSlider(true, 0, wifiMaximum(), k->nFocus);
        };
        showAnswer(); // the last answer until the camera answers again
        QPointer<FocusPopup> self(this);
        request(channel, [](KestalCOM& k) {
            k.GetOneTouchAF();
            k.GetFocus();
        }, [self, showAnswer] {
            if (self)
                showAnswer();
        });
        return;
    }
    if (isOmbrel())
        reopenOmbrel();
    showUsbState();
}

int FocusPopup::wifiMaximum() const { return target_.asicType() == 1 ? kWifiFocusMaxWide : kWifiFocusMax; }

bool FocusPopup::isOmbrel() const
{
    auto record = target_.usbRecord();
    return record && record->strEU_Class == "Ombrel";
}

void FocusPopup::reopenOmbrel()
{
    // A fresh controller reads every control anew from the camera; one that cannot be opened
    // leaves the present controller in place.
    auto record = target_.usbRecord();
    if (auto fresh = VVUVCController::initWithDeviceIDString(record->strUniqueID))
        target_.setUvc(std::shared_ptr<VVUVCController>(std::move(fresh)));
}

void FocusPopup::showUsbState()
{
    auto uvc = target_.uvc();
    const bool afSupported = uvc && uvc->autoFocusSupported();
    const bool afOn = afSupported && uvc->autoFocus();
    check_->setChecked(afOn);
    check_->setEnabled(afSupported && !isOmbrel());
    default_->setEnabled(!(afOn && isOmbrel()));
    if (!uvc || !uvc->focusSupported() || afOn)
        showSlider(false);
    else
        showSlider(true, uvc->minFocus(), uvc->maxFocus(), uvc->focus());
}

void FocusPopup::showSlider(bool enabled, int64_t min, int64_t max, int64_t value)
{
    value_->setEnabled(enabled);
    showSliderValue(slider_, value_, enabled && !busy(), enabled, min, max, value);
}

void FocusPopup::busyChanged(bool busy)
{
    check_->setEnabled(!busy);
    slider_->setEnabled(!busy && !value_->text().isEmpty());
}

void FocusPopup::CheckBox_AutoFocus_click(bool on)
{
    if (wifi_) {
        request(target_.kestal(), [on](KestalCOM& k) { k.SetOneTouchAF(on ? 1 : 0); });
        if (on) {
            showSlider(false);
            return;
        }
        QPointer<FocusPopup> self(this);
        request(target_.kestal(), [](KestalCOM& k) { k.GetFocus(); }, [self] {
            if (self && self->target_.kestal())
                self->showSlider(true, 0, self->wifiMaximum(), self->target_.kestal()->nFocus);
        });
        return;
    }
    auto uvc = target_.uvc();
    if (!uvc)
        return;
    uvc->setAutoFocus(on);
    if (!on && uvc->focusSupported())
        showSlider(true, uvc->minFocus(), uvc->maxFocus(), uvc->focus());
    else
        showSlider(false);
}

void FocusPopup::valueChanged_Focus(int value)
{
    value_->setText(QString::number(value));
    if (wifi_) {
        request(target_.kestal(), [value](KestalCOM& k) { k.SetFocus(uint32_t(value)); });
        return;
    }
    if (auto uvc = target_.uvc())
        uvc->setFocus(value);
}

void FocusPopup::Button_Default_click()
{
    if (wifi_)
        return;
    if (auto uvc = target_.uvc()) {
        uvc->resetAutoFocus();
        uvc->resetFocus();
    }
    if (isOmbrel())
        reopenOmbrel();
    showUsbState();
}

// ---- Resolution ----

namespace {

struct FormatFields {
    std::shared_ptr<SharedArray<std::shared_ptr<MyVideoFormat2>>> list;
    int64_t selected = -1;
};

FormatFields formatFields(const MenuTarget& t, bool usb)
{
    auto& gv = GlobalVar::sharedInstance();
    if (t.isPane()) {
        PaneState& p = gv.pane(t.pane);
        return usb ? FormatFields{p.arraySSVideoFormats(), p.indexOfSelectedSSDeviceFormat()}
                   : FormatFields{p.arraySSWiFiFormats(), p.indexOfSelectedSSWiFiFormat()};
    }
    return usb ? FormatFields{gv.arrayMySelectedVideoFormats_Visualizer(), gv.indexOfSelectedVideoFormat_Visualizer()}
               : FormatFields{gv.arrayMySelectedWiFiDevFormats_Visualizer(), gv.indexOfSelectedWiFiDevFormat_Visualizer()};
}

} // namespace

ResolutionPopup::ResolutionPopup(MenuTarget target, QWidget* parent) : ListPopup(target, "Resolution", "Resolution", parent)
{
    const bool usb = MenuTarget::usb();
    FormatFields f = formatFields(target_, usb);
    std::vector<std::string> texts;
    const size_t count = f.list ? f.list->count() : 0;
    for (size_t i = 0; i < count; ++i) {
        auto format = f.list->at(int64_t(i));
        texts.push_back(format ? format->strDisplayDescription : std::string());
    }
    setRows(texts);
    for (int i = 0; i < table_->count(); ++i)
        table_->item(i)->setData(Qt::AccessibleTextRole, table_->item(i)->text()); // texts are not translated keys
    for (size_t i = 0; i < texts.size(); ++i)
        table_->item(int(i))->setText(q(texts[i]));
    markRow(f.selected);
    if (target_.isPane())
        return;
    // The Visualizer lists only the sizes its open capture panel can take.
    const int panel = GlobalVar::sharedInstance().nFuncExpandSelected();
    int shown = 0;
    for (size_t i = 0; i < count; ++i) {
        auto format = f.list->at(int64_t(i));
        bool hide = false;
        if (panel == kRecordingPanel)
            hide = !format || (!format->isFormatUnder_FHD && !format->isFormatUnder_4K);
        else if (panel == kStopMotionPanel)
            hide = !format || !format->isFormatUnder_FHD;
        table_->item(int(i))->setHidden(hide);
        shown += hide ? 0 : 1;
    }
    table_->setFixedHeight(shown * kRowHeight + 2 * table_->frameWidth() + 2);
}

void ResolutionPopup::rowChosen(int row)
{
    auto& gv = GlobalVar::sharedInstance();
    const bool usb = MenuTarget::usb();
    FormatFields f = formatFields(target_, usb);
    if (!target_.isPane())
        platformLog(usb ? "<* (" + std::to_string(f.list ? f.list->count() : 0) + "),Selected: " + std::to_string(row) +
                              ", Before: " + std::to_string(f.selected) + " *>"
                        : "<* Selected: " + std::to_string(row) + ", Before: " + std::to_string(f.selected) + " *>");
    if (row == f.selected || !f.list)
        return;
    auto format = f.list->at(row);
    if (target_.isPane()) {
        PaneState& p = gv.pane(target_.pane);
        if (usb) {
            p.setIndexOfSelectedSSDeviceFormat(row);
            p.setMySelectedSSVideoFormat(format);
        } else {
            p.setIndexOfSelectedSSWiFiFormat(row);
            p.setMySelectedSSWiFiFormat(format);
        }
        post("event_ChangeSSResolution" + std::to_string(target_.pane));
        return;
    }
    if (usb) {
        gv.setIndexOfSelectedVideoFormat_Visualizer(row);
        gv.setMySelectedVideoFormat_Visualizer(format);
        if (gv.indexOfSelectedVideo_VisualizerPIP() == gv.indexOfSelectedVideo_Visualizer()) {
            gv.setIndexOfSelectedVideoFormat_VisualizerPIP(row);
            auto pip = gv.arrayMySelectedVideoFormats_VisualizerPIP();
            gv.setMySelectedVideoFormat_VisualizerPIP(pip ? pip->at(row) : nullptr);
        }
    } else {
        gv.setIndexOfSelectedWiFiDevFormat_Visualizer(row);
        gv.setMySelectedWiFiDevFormat_Visualizer(format);
    }
    post("event_ChangeDeviceFormat_Visualizer");
}

// ---- Device ----

int64_t chooseDefaultFormat(const std::vector<std::pair<int, int>>& sizes, int defaultWidth, int defaultHeight)
{
    int bestWidth = 0, bestHeight = 0;
    int64_t best = -1;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const auto [w, h] = sizes[i];
        if (w == defaultWidth && h == defaultHeight)
            return int64_t(i);
        if (w > bestWidth || h > bestHeight) {
            bestWidth = w;
            bestHeight = h;
            best = int64_t(i);
        }
    }
    return best;
}

std::function<void(QWidget*)>& DevicePopup::startStationLogin()
{
    static std::function<void(QWidget*)> start;
    return start;
}

DevicePopup::DevicePopup(MenuTarget target, QWidget* parent) : CameraPopup(target, "Device", parent)
{
    title_->setText(localized("Device"));
    devices_ = new QComboBox(this);
    devices_->setObjectName("PopUpButton_Device");
    devices_->setAccessibleName(localized("Device"));
    devices_->view()->setAccessibleName(localized("Device"));
    powerLabel_ = new QLabel(localized("Power Line Frequency"), this);
    powerLabel_->setObjectName("Label_PowerLineFrequency");
    radio50_ = new QRadioButton("50 Hz", this);
    radio50_->setObjectName("RadioButton_50Hz");
    radio60_ = new QRadioButton("60 Hz", this);
    radio60_->setObjectName("RadioButton_60Hz");
    radios_ = new QButtonGroup(this);
    radios_->addButton(radio50_, kPowerLine50Hz);
    radios_->addButton(radio60_, kPowerLine60Hz);
    auto* row = new QHBoxLayout;
    row->addWidget(radio50_);
    row->addWidget(radio60_);
    row->addStretch(1);
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->addWidget(devices_);
    box->addWidget(powerLabel_);
    box->addLayout(row);
    box->addWidget(busyNote_);
    fill();
    connect(devices_, &QComboBox::activated, this, &DevicePopup::PopUpButton_Device_click);
    // Closed on request: the split-screen window's after it switched the pane's camera.
    QPointer<DevicePopup> self(this);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, target_.isPane() ? "event_ClosedMenuDevice" + std::to_string(target_.pane) + "_Window" : "event_Close_MenuVDev",
        platform::Delivery::MainThread, [self](const platform::Notification&) {
            if (self)
                self->close();
        });
    connect(radios_, &QButtonGroup::idClicked, this, &DevicePopup::RadioButton_click);
}

DevicePopup::~DevicePopup() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void DevicePopup::fill()
{
    auto& gv = GlobalVar::sharedInstance();
    const bool usb = MenuTarget::usb();
    if (target_.isPane()) {
        devices_->addItem(localized("Select device"));
        if (auto* model = qobject_cast<QStandardItemModel*>(devices_->model()))
            model->item(0)->setEnabled(false);
    }
    if (usb) {
        auto list = target_.isPane() ? gv.arraySSVideoDevices() : gv.arrayVideo_Visualizer();
        for (size_t i = 0; list && i < list->count(); ++i)
            devices_->addItem(q(list->at(int64_t(i)) ? list->at(int64_t(i))->strDisplayLocalizedName : ""));
    } else {
        auto list = target_.isPane() ? gv.arraySSWiFiDevices() : gv.arrayWiFiDev_Visualizer();
        for (size_t i = 0; list && i < list->count(); ++i)
            if (auto d = list->at(int64_t(i)))
                devices_->addItem(q(d->str_devname + " (" + d->str_ip_address + ")"));
    }
    int64_t selected;
    if (target_.isPane())
        selected = usb ? gv.pane(target_.pane).indexOfSelectedSSDevice() : gv.pane(target_.pane).indexOfSelectedSSWiFiDevice();
    else
        selected = usb ? gv.indexOfSelectedVideo_Visualizer() : gv.indexOfSelectedWiFiDev_Visualizer();
    devices_->setCurrentIndex(selected >= 0 && selected < devices_->count() ? int(selected) : -1);

    if (!usb) {
        auto channel = target_.kestal();
        showPowerLine(false, channel ? channel->nPowerLineFrequency.load() : 0);
        QPointer<DevicePopup> self(this);
        request(channel, [](KestalCOM& k) { k.GetPowerLineFrequency(); }, [self] {
            if (self && self->target_.kestal())
                self->showPowerLine(false, self->target_.kestal()->nPowerLineFrequency);
        });
        return;
    }
    auto uvc = target_.uvc();
    bool live = uvc && uvc->powerLineSupported();
    if (target_.isPane()) {
        live = live && gv.pane(target_.pane).indexOfSelectedSSDevice() >= 1;
    } else {
        auto record = target_.usbRecord();
        live = live && record && record->nDeviceType != kDeviceTypeBuiltIn;
    }
    showPowerLine(live, live ? uvc->powerLine() : 0);
}

void DevicePopup::showPowerLine(bool live, int64_t value)
{
    radios_->setExclusive(false);
    radio50_->setChecked(value == kPowerLine50Hz);
    radio60_->setChecked(value == kPowerLine60Hz);
    radios_->setExclusive(true);
    radio50_->setEnabled(live);
    radio60_->setEnabled(live);
    if (!target_.isPane())
        powerLabel_->setEnabled(live);
}

void DevicePopup::busyChanged(bool busy) { devices_->setEnabled(!busy); }

void DevicePopup::RadioButton_click(int powerLine)
{
    if (!MenuTarget::usb())
        return;
    if (auto uvc = target_.uvc())
        uvc->setPowerLine(powerLine);
}

void DevicePopup::PopUpButton_Device_click(int item)
{
    auto& gv = GlobalVar::sharedInstance();
    const bool usb = MenuTarget::usb();
    int64_t current;
    if (target_.isPane())
        current = usb ? gv.pane(target_.pane).indexOfSelectedSSDevice() : gv.pane(target_.pane).indexOfSelectedSSWiFiDevice();
    else
        current = usb ? gv.indexOfSelectedVideo_Visualizer() : gv.indexOfSelectedWiFiDev_Visualizer();
    if (item == current) {
        if (!target_.isPane())
            gv.setIsMENUVisualizer_DeviceChanged(false);
        return;
    }
    if (!target_.isPane())
        gv.setIsMENUVisualizer_DeviceChanged(true);
    if (usb)
        chooseUsb(item);
    else
        chooseWifi(item, current);
}

void DevicePopup::chooseUsb(int64_t item)
{
    auto& gv = GlobalVar::sharedInstance();
    if (target_.isPane()) {
        gv.pane(target_.pane).setIndexOfSelectedSSDevice(item);
        post("event_ChangeSSDevice" + std::to_string(target_.pane));
        return;
    }
    auto list = gv.arrayVideo_Visualizer();
    auto record = list ? list->at(item) : nullptr;
    gv.setIndexOfSelectedVideo_Visualizer(item);
    gv.setMySelectedVideo_Visualizer(record);
    std::vector<devices::MyVideoFormat2Ptr> formats;
    if (record && record->device && gv.myDevices2()) {
        FindMyDevice2& finder = *gv.myDevices2();
        formats = record->isSupportSWInterpolation
                      ? finder.findDeviceFormats(*record->device, true, record->nSWInterpolationWidth,
                                                 record->nSWInterpolationHeight, record->strSWInterpolationMP)
                      : finder.findDeviceFormats(*record->device);
    }
    gv.setArrayMySelectedVideoFormats_Visualizer(std::make_shared<SharedArray<devices::MyVideoFormat2Ptr>>(formats));
    std::vector<std::pair<int, int>> sizes;
    for (const auto& f : formats)
        sizes.emplace_back(f ? f->width : 0, f ? f->height : 0);
    const int64_t chosen = record ? chooseDefaultFormat(sizes, record->nDefaultResolutionWidth, record->nDefaultResolutionHeight) : -1;
    const bool matched = chosen >= 0 && sizes[size_t(chosen)] == std::make_pair(int(record->nDefaultResolutionWidth),
                                                                                   int(record->nDefaultResolutionHeight));
    // No formats at all: no format is selected, and the camera is still handed over.
    gv.setIndexOfSelectedVideoFormat_Visualizer(chosen);
    gv.setMySelectedVideoFormat_Visualizer(chosen >= 0 ? formats[size_t(chosen)] : nullptr);
    auto pipRecord = gv.mySelectedVideo_VisualizerPIP();
    const bool pipFollows = matched ? gv.indexOfSelectedVideo_VisualizerPIP() == item
                                    : pipRecord && record && pipRecord->strLocalizedName_Video == record->strLocalizedName_Video &&
                                          pipRecord->nDeviceType == kDeviceTypeBuiltIn && record->nDeviceType == kDeviceTypeBuiltIn;
    if (chosen >= 0 && pipFollows) {
        auto pip = gv.arrayMySelectedVideoFormats_VisualizerPIP();
        gv.setIndexOfSelectedVideoFormat_VisualizerPIP(chosen);
        gv.setMySelectedVideoFormat_VisualizerPIP(pip ? pip->at(chosen) : nullptr);
    }
    post("event_ChangeDevice_Visualizer");
    if (record && record->isInclude_Audio) {
        gv.setIndexOfSelectedAudio(record->indexOfDetectAudioDevices);
        post("event_Update_MicrophoneDevice");
    }
}

void DevicePopup::chooseWifi(int64_t item, int64_t before)
{
    auto& gv = GlobalVar::sharedInstance();
    const bool accessPoint = gv.nConnectionType() == kAccessPoint;
    if (target_.isPane()) {
        gv.pane(target_.pane).setIndexOfSelectedSSWiFiDevice(item);
        if (accessPoint) {
            post("event_ChangeSSDevice" + std::to_string(target_.pane));
            return;
        }
    } else {
        auto list = gv.arrayWiFiDev_Visualizer();
        gv.setIndexOfSelectedWiFiDev_Visualizer(item);
        gv.setMySelectedWiFiDev_Visualizer(list ? list->at(item) : nullptr);
        if (accessPoint) {
            post("event_ChangeDevice_Visualizer");
            return;
        }
    }
    // Station mode: the login decides; the pop-up waits for it without holding the window.
    auto list = target_.isPane() ? gv.arraySSWiFiDevices() : gv.arrayWiFiDev_Visualizer();
    auto chosen = list ? list->at(target_.isPane() ? item - 1 : item) : nullptr;
    gv.setStringOfDisplayDeviceName(chosen ? chosen->str_devname : std::string());
    if (target_.isPane()) {
        gv.setNSSNum_MenuDevice_STALogin(target_.pane);
        if (!chosen || !paneNeedsLoginDialog(target_.pane, *chosen)) {
            post("event_ChangeSSDevice" + std::to_string(target_.pane));
            return;
        }
    }
    gv.setIsSTALoginDone(false);
    if (startStationLogin())
        startStationLogin()(this);
    waitForLogin(before);
}

bool paneNeedsLoginDialog(int pane, const MyWiFiDevice2& camera)
{
    auto& gv = GlobalVar::sharedInstance();
    // A camera another visible pane shows is logged in already.
    bool inUse = false;
    const int64_t entry = gv.pane(pane).indexOfSelectedSSWiFiDevice();
    for (int other = 1; other <= kPanes; ++other)
        if (other != pane && paneInLayout(other, gv.nSplitMode()) && gv.nSplitMode() >= kTwoPanes &&
            gv.pane(other).indexOfSelectedSSWiFiDevice() == entry)
            inUse = true;
    if (integerValue(gv.strSettings_General_WifiAutoConnection_Current()) == 1)
        return !inUse;
    const auto root = gv.plistSettingsData();
    const devices::LoginRecord stored =
        devices::findLoginRecord(root ? &*root : nullptr, camera.str_devname, *devices::secretStore());
    const auto config = devices::deviceLinkConfig();
    const bool known = stored.index >= 0
                           ? stored.name == camera.str_acctnam && stored.password && *stored.password == camera.str_acctpwd
                           : camera.str_acctnam == config.defaultStationUser && camera.str_acctpwd == config.defaultStationPassword;
    return !known && !inUse;
}

void DevicePopup::waitForLogin(int64_t before)
{
    // Polled on the main thread's timer, so the login dialog and the window stay live. The
    // timer belongs to the application: the wait goes on after the pop-up has closed.
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(kLoginPoll);
    const MenuTarget target = target_;
    QPointer<DevicePopup> self(this);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, target, before, self] {
        auto& gv = GlobalVar::sharedInstance();
        if (!gv.isSTALoginDone())
            return;
        poll->stop();
        poll->deleteLater();
        if (!gv.isSTALoginOK()) {
            if (target.isPane()) {
                gv.pane(target.pane).setIndexOfSelectedSSWiFiDevice(before);
            } else {
                gv.setIndexOfSelectedWiFiDev_Visualizer(before);
                auto list = gv.arrayWiFiDev_Visualizer();
                gv.setMySelectedWiFiDev_Visualizer(list ? list->at(before) : nullptr);
            }
            if (self)
                self->devices_->setCurrentIndex(int(before));
        }
        post(target.isPane() ? "event_ChangeSSDevice" + std::to_string(target.pane) : "event_ChangeDevice_Visualizer");
    });
    poll->start();
}

} // namespace menus
