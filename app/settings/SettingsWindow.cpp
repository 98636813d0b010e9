#include "settings/SettingsWindow.h"

#include "core/FindMyOutput.h"
#include "core/GlobalVar.h"
#include "core/Log.h"
#include "platform/ControlNames.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "settings/AboutPage.h"
#include "settings/DeviceManager.h"
#include "settings/KlemAnswerButton.h"
#include "settings/PIPSettingPage.h"
#include "settings/RecordingSettingPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStandardItemModel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <tuple>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

namespace fs = std::filesystem;
using G = GlobalVar;

QString q(const std::string& s) { return QString::fromStdString(s); }
QString localized(const std::string& key) { return q(platform::tr(key)); }
void post(const std::string& name) { platform::NotificationCenter::defaultCenter().post(name); }

constexpr QSize kWindowSize{800, 625};
constexpr int kCloseMargin = 10;
constexpr int kAboutTab = 7;
constexpr uint64_t kThousand = 1000;
constexpr uint64_t kKilobytesEnd = 1001000; // from here on the size reads in MB
constexpr QSize kWBWindowSize{596, 600};
constexpr int kDeviceManagerWidth = 560;
constexpr int kBmpItem = 1, kPngItem = 2, kTiffItem = 3;

// ---- the sections' keys ----

std::vector<SettingKey> generalKeys()
{
    return {
        checkKey({"ShowTooltip"}, "Show Tooltip", &G::strSettings_General_ShowTooltip_Current,
              &G::setStrSettings_General_ShowTooltip_Current, &G::strSettings_General_ShowTooltip_Default,
              &G::setStrGeneralSetting_ShowTooltip),
        // Shown only: the box has no action of its own; Default still resets the value.
        checkKey({"EnablePTZView"}, "Enable PTZ View", &G::strSettings_General_EnablePTZView_Current,
              &G::setStrSettings_General_EnablePTZView_Current, &G::strSettings_General_EnablePTZView_Default,
              &G::setStrGeneralSetting_EnablePTZView, KeyControl::ShownOnly),
        checkKey({"WifiAutoConnection"}, "Wi-Fi Auto Connection", &G::strSettings_General_WifiAutoConnection_Current,
              &G::setStrSettings_General_WifiAutoConnection_Current, &G::strSettings_General_WifiAutoConnection_Default,
              &G::setStrGeneralSetting_WifiAutoConnection),
    };
}

std::vector<SettingKey> documentKeys()
{
    return {
        checkKey({"EnableMultipleCropping"}, "Enable Multiple Cropping", &G::strSettings_Document_EnableMultipleCropping_Current,
              &G::setStrSettings_Document_EnableMultipleCropping_Current,
              &G::strSettings_Document_EnableMultipleCropping_Default, &G::setStrDocumentSetting_EnableMultipleCropping),
        popUpKey({"ColorMode"}, "Color Mode", &G::strSettings_Document_ColorMode_Current, &G::setStrSettings_Document_ColorMode_Current,
              &G::strSettings_Document_ColorMode_Default, &G::setStrDocumentSetting_ColorMode,
              &G::arraySettings_Document_ColorMode_Contents),
        popUpKey({"OutputFormat"}, "Output Format", &G::strSettings_Document_OutputFormat_Current,
              &G::setStrSettings_Document_OutputFormat_Current, &G::strSettings_Document_OutputFormat_Default,
              &G::setStrDocumentSetting_OutputFormat, &G::arraySettings_Document_OutputFormat_Contents),
        popUpKey({"Quality"}, "Quality", &G::strSettings_Document_Quality_Current, &G::setStrSettings_Document_Quality_Current,
              &G::strSettings_Document_Quality_Default, &G::setStrDocumentSetting_Quality,
              &G::arraySettings_Document_Quality_Contents),
        popUpKey({"PDFUlvo_Image"}, "PDF", &G::strSettings_Document_PDFUlvo_Image_Current,
              &G::setStrSettings_Document_PDFUlvo_Image_Current, &G::strSettings_Document_PDFUlvo_Image_Default,
              &G::setStrDocumentSetting_PDFUlvo_Image, &G::arraySettings_Document_PDFUlvo_Image_Content),
        popUpKey({"PDFUlvo_Searchable"}, "PDF(Searchable)", &G::strSettings_Document_PDFUlvo_Searchable_Current,
              &G::setStrSettings_Document_PDFUlvo_Searchable_Current, &G::strSettings_Document_PDFUlvo_Searchable_Default,
              &G::setStrDocumentSetting_PDFUlvo_Searchable, &G::arraySettings_Document_PDFUlvo_Searchable_Content),
        popUpKey({"PaperSize"}, "Paper Size", &G::strSettings_Document_PaperSize_Current, &G::setStrSettings_Document_PaperSize_Current,
              &G::strSettings_Document_PaperSize_Default, &G::setStrDocumentSetting_PaperSize,
              &G::arraySettings_Document_PaperSize_Contents),
        [] {
            // The recognition languages in the user's collation, Auto first.
            SettingKey k = popUpKey({"OCRLanguage"}, "OCR Language", &G::strSettings_Document_OCRLanguage_Current,
                                    &G::setStrSettings_Document_OCRLanguage_Current, &G::strSettings_Document_OCRLanguage_Default,
                                    &G::setStrDocumentSetting_OCRLanguage, &G::arraySettings_Document_OCRLanguage_Contents);
            k.collated = true;
            return k;
        }(),
        prefixKey(&G::strSettings_Document_FileNameSettings_Prefix_Current, &G::setStrSettings_Document_FileNameSettings_Prefix_Current,
               &G::strSettings_Document_FileNameSettings_Prefix_Default, &G::setStrDocumentSetting_Prefix),
        popUpKey({"FileNameSettings", "NamedBy"}, "Named By", &G::strSettings_Document_FileNameSettings_NamedBy_Current,
              &G::setStrSettings_Document_FileNameSettings_NamedBy_Current,
              &G::strSettings_Document_FileNameSettings_NamedBy_Default, &G::setStrDocumentSetting_NamedBy,
              &G::arraySettings_Document_FileNameSettings_NamedBy_Contents),
    };
}

std::vector<SettingKey> snapshotKeys(bool whiteboard)
{
    SettingKey annotations{{"Annotations"}, KeyControl::Radio, "Capture with annotations",
                           &G::strSettings_Snapshot_Annotations_Current, &G::setStrSettings_Snapshot_Annotations_Current,
                           &G::strSettings_Snapshot_Annotations_Default, &G::setStrSnapshotSetting_Annotations, nullptr,
                           "Capture without annotations", "RadioButton_CaptureWithAnnotations",
                           "RadioButton_CaptureWithoutAnnotations"};
    std::vector<SettingKey> keys = {
        popUpKey({"OutputFormat"}, "Output Format", &G::strSettings_Snapshot_OutputFormat_Current,
              &G::setStrSettings_Snapshot_OutputFormat_Current, &G::strSettings_Snapshot_OutputFormat_Default,
              &G::setStrSnapshotSetting_OutputFormat, &G::arraySettings_Snapshot_OutputFormat_Contents),
        popUpKey({"Quality"}, "Quality", &G::strSettings_Snapshot_Quality_Current, &G::setStrSettings_Snapshot_Quality_Current,
              &G::strSettings_Snapshot_Quality_Default, &G::setStrSnapshotSetting_Quality,
              &G::arraySettings_Snapshot_Quality_Contents),
        annotations,
        prefixKey(&G::strSettings_Snapshot_FileNameSettings_Prefix_Current, &G::setStrSettings_Snapshot_FileNameSettings_Prefix_Current,
               &G::strSettings_Snapshot_FileNameSettings_Prefix_Default, &G::setStrSnapshotSetting_Prefix),
        popUpKey({"FileNameSettings", "NamedBy"}, "Named By", &G::strSettings_Snapshot_FileNameSettings_NamedBy_Current,
              &G::setStrSettings_Snapshot_FileNameSettings_NamedBy_Current,
              &G::strSettings_Snapshot_FileNameSettings_NamedBy_Default, &G::setStrSnapshotSetting_NamedBy,
              &G::arraySettings_Snapshot_FileNameSettings_NamedBy_Contents),
    };
    // The Whiteboard draws no annotation layer over a camera: its page has no such choice.
    if (whiteboard)
        keys.erase(keys.begin() + 2);
    return keys;
}

std::vector<SettingKey> stopMotionKeys()
{
    return {
        popUpKey({"OutputFormat"}, "Output Format", &G::strSettings_StopMotion_OutputFormat_Current,
              &G::setStrSettings_StopMotion_OutputFormat_Current, &G::strSettings_StopMotion_OutputFormat_Default,
              &G::setStrStopMotionSetting_OutputFormat, &G::arraySettings_StopMotion_OutputFormat_Contents),
        popUpKey({"VideoQuality"}, "Video Quality", &G::strSettings_StopMotion_VideoQuality_Current,
              &G::setStrSettings_StopMotion_VideoQuality_Current, &G::strSettings_StopMotion_VideoQuality_Default,
              &G::setStrStopMotionSetting_VideoQuality, &G::arraySettings_StopMotion_VideoQuality_Contents),
        prefixKey(&G::strSettings_StopMotion_FileNameSettings_Prefix_Current,
               &G::setStrSettings_StopMotion_FileNameSettings_Prefix_Current,
               &G::strSettings_StopMotion_FileNameSettings_Prefix_Default, &G::setStrStopMotionSetting_Prefix),
        popUpKey({"FileNameSettings", "NamedBy"}, "Named By", &G::strSettings_StopMotion_FileNameSettings_NamedBy_Current,
              &G::setStrSettings_StopMotion_FileNameSettings_NamedBy_Current,
              &G::strSettings_StopMotion_FileNameSettings_NamedBy_Default, &G::setStrStopMotionSetting_NamedBy,
              &G::arraySettings_StopMotion_FileNameSettings_NamedBy_Contents),
    };
}

std::vector<SettingKey> exportLogKeys(bool whiteboard)
{
    return {{{}, KeyControl::CheckBox, "Enable log recording to file", &G::strSettings_ExportLog_Current,
             &G::setStrSettings_ExportLog_Current, &G::strSettings_ExportLog_Default, &G::setStrExportLogEnable, nullptr,
             {}, whiteboard ? "CheckBox_EnableExpLogRecord" : "CheckBox_EnableExportLogRecording"}};
}

// ---- pages with more than their keys ----

SettingsPage* generalPage(bool whiteboard, QWidget* parent)
{
    auto keys = generalKeys();
    // The Whiteboard's page shows, stores and resets the tooltip switch only.
    if (whiteboard)
        keys.resize(1);
    auto* page = new SettingsPage("General", keys, parent);
    auto& gv = GlobalVar::sharedInstance();
    gv.setStrGeneralSetting_Output(gv.stringOfPath_Output());
    auto* row = new QWidget(page);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto* path = new QLineEdit(q(gv.stringOfPath_Output()), row);
    path->setObjectName("TextField_Output");
    path->setReadOnly(true);
    path->setMinimumWidth(360);
    auto* browse = new QPushButton(localized("Browse"), row);
    browse->setObjectName("Button_Browse");
    h->addWidget(path, 1);
    h->addWidget(browse);
    page->form()->insertRow(0, localized("File Saving Location"), row);
    QObject::connect(browse, &QPushButton::clicked, page, [page, path] {
        const QString chosen = QFileDialog::getExistingDirectory(page, localized("File Saving Location"), path->text());
        if (chosen.isEmpty())
            return;
        auto& g = GlobalVar::sharedInstance();
        g.setStrGeneralSetting_Output(chosen.toStdString());
        g.setStringOfPath_Output(chosen.toStdString());
        path->setText(chosen);
        // A plain path: the folder needs no separate grant of access here.
        platform::UserDefaults::setString("OutputPath_Final", chosen.toStdString());
        platform::UserDefaults::synchronize();
        if (!g.myOutput())
            g.setMyOutput(std::make_shared<FindMyOutput>());
        g.myOutput()->findFilesIn(chosen.toStdString());
        post("event_Update_GeneralSetting_Output");
    });
    page->onStored = [](const std::string& key, const std::string&) {
        if (key == "ShowTooltip")
            post("event_Update_GeneralSetting_Tooltip");
    };
    page->onReset = [] { post("event_Update_GeneralSetting_Tooltip"); };
    if (!whiteboard) {
        auto* devices = new DeviceManagerView(page);
        devices->setMinimumWidth(kDeviceManagerWidth);
        // Made visible for a chosen connection; before one is chosen it keeps the layout's state.
        const int64_t type = gv.nConnectionType();
        if (type >= 0 && type <= 2)
            devices->setVisible(true);
        page->form()->addRow(devices);
        devices->reloadData();
    }
    return page;
}

// The Whiteboard's snapshot page: no BMP to choose (a stored BMP still shows), and a quality
// only for the formats that have one.
void whiteboardSnapshotRules(SettingsPage* page)
{
    auto* format = static_cast<QComboBox*>(page->control("OutputFormat"));
    auto* quality = page->control("Quality");
    if (format->count() > kBmpItem) {
        if (auto* view = qobject_cast<QListView*>(format->view()))
            view->setRowHidden(kBmpItem, true);
        if (auto* model = qobject_cast<QStandardItemModel*>(format->model()))
            model->item(kBmpItem)->setEnabled(false);
    }
    auto applyQuality = [quality](int64_t outputFormat) {
        quality->setEnabled(outputFormat != kPngItem && outputFormat != kTiffItem);
    };
    applyQuality(integerValue(GlobalVar::sharedInstance().strSnapshotSetting_OutputFormat()));
    page->onStored = [applyQuality](const std::string& key, const std::string& value) {
        if (key == "OutputFormat")
            applyQuality(integerValue(value));
    };
    page->onReset = [applyQuality] { applyQuality(integerValue(GlobalVar::sharedInstance().strSnapshotSetting_OutputFormat())); };
}

SettingsPage* documentPage(QWidget* parent)
{
    auto* page = new SettingsPage("Document", documentKeys(), parent);
    // Document export reads the two compression choices as numbers.
    auto numbers = [] {
        auto& g = GlobalVar::sharedInstance();
        g.setNPDFImageCompression(int32_t(integerValue(g.strSettings_Document_PDFUlvo_Image_Current())));
        g.setNPDFSearchableCompression(int32_t(integerValue(g.strSettings_Document_PDFUlvo_Searchable_Current())));
    };
    numbers();
    page->onStored = [numbers](const std::string&, const std::string&) { numbers(); };
    page->onReset = [numbers] {
        numbers();
        // The multi-page dialog's format belongs to this section and resets with it.
        auto& g = GlobalVar::sharedInstance();
        const std::string value = g.strSettings_Document_Multipage_OutputFormat_Default();
        g.setStrSettings_Document_Multipage_OutputFormat_Current(value);
        storeCurrent("Document", {"Multipage_OutputFormat"}, value);
    };
    return page;
}

} // namespace

// ---- Export Log ----

std::string logSizeText(uint64_t bytes)
{
    const std::string size = platform::tr("Size");
    if (bytes < kThousand)
        return size + ": " + std::to_string(bytes) + " Bytes";
    if (bytes < kKilobytesEnd)
        return size + ": " + std::to_string(bytes / kThousand) + " KB";
    const float mb = float(bytes) / float(kThousand) / float(kThousand);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", double(mb));
    return size + ": " + text + " MB";
}

bool copyLogFile(const fs::path& from, const fs::path& to, bool replace)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // Written beside the destination and then moved in place: a failed copy leaves it as it was.
    fs::path temp = to;
    temp += ".part-" + std::to_string(::getpid());
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0 || ::write(out, buffer, size_t(n)) != n) {
            ok = false;
            break;
        }
    }
    ok = ::fsync(out) == 0 && ok;
    ::close(out);
    ::close(in);
    if (ok) {
        // Without leave to replace, link() refuses an existing destination.
        ok = replace ? ::rename(temp.c_str(), to.c_str()) == 0 : ::link(temp.c_str(), to.c_str()) == 0;
    }
    ::unlink(temp.c_str());
    return ok;
}

ExportLogPage::ExportLogPage(bool whiteboard, QWidget* parent) : QWidget(parent), whiteboard_(whiteboard)
{
    setObjectName(whiteboard ? "WBExportLogSettingPage" : "ExportLogSettingPage");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(24, 20, 24, 20);
    switch_ = new SettingsPage("ExportLog", exportLogKeys(whiteboard), this);
    switch_->form()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(switch_);
    table_ = new QListWidget(this);
    table_->setObjectName("TableView_Log");
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    v->addWidget(table_, 1);
    auto* row = new QHBoxLayout;
    size_ = new QLabel(this);
    size_->setObjectName("TextField_LogSize");
    // The Visualizer's page has the interface's own buttons, the Whiteboard's plain ones.
    if (whiteboard) {
        export_ = new QPushButton(localized("Export"), this);
        delete_ = new QPushButton(localized("Delete"), this);
    } else {
        auto* exportButton = new KlemAnswerButton(localized("Export"), this);
        auto* deleteButton = new KlemAnswerButton(localized("Delete"), this);
        for (auto* b : {exportButton, deleteButton}) {
            b->setCanSelected(false);
            b->setHasBorder(true);
        }
        export_ = exportButton;
        delete_ = deleteButton;
    }
    export_->setObjectName("Button_Export");
    delete_->setObjectName("Button_Delete");
    for (auto* b : {export_, delete_})
        b->setMinimumSize(100, 30);
    row->addWidget(size_, 1);
    row->addWidget(export_);
    row->addWidget(delete_);
    v->addLayout(row);
    connect(export_, &QAbstractButton::clicked, this, &ExportLogPage::Button_Export_click);
    connect(delete_, &QAbstractButton::clicked, this, &ExportLogPage::Button_Delete_click);
    connect(table_, &QListWidget::itemSelectionChanged, this, &ExportLogPage::selectionChanged);
    chooseDestination = [this](const std::string& suggested) {
        // The dialog asks before it lets an existing file be chosen.
        return QFileDialog::getSaveFileName(this, localized("Export"), q(suggested)).toStdString();
    };
    confirm = [this](const std::string& title, const std::string& text) {
        QMessageBox box(QMessageBox::Critical, q(title), q(title), QMessageBox::Ok | QMessageBox::Cancel, this);
        box.setInformativeText(q(text));
        return box.exec() == QMessageBox::Ok;
    };
    funcFindFilesIn(GlobalVar::sharedInstance().stringOfPath_SharedPublicLog());
    reloadTable();
    selectionChanged();
}

ExportLogPage::~ExportLogPage() = default;

QWidget* ExportLogPage::recordingSwitch() const
{
    return switch_->control(whiteboard_ ? "CheckBox_EnableExpLogRecord" : "CheckBox_EnableExportLogRecording");
}

void ExportLogPage::funcFindFilesIn(const std::string& folder)
{
    std::vector<std::pair<fs::file_time_type, LogFile>> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find(".txt") == std::string::npos)
            continue;
        // Only files of the folder itself: a link, wherever it points, is not a log file.
        std::error_code sec;
        if (!fs::is_regular_file(it->symlink_status(sec)))
            continue;
        found.push_back({fs::last_write_time(it->path(), sec), {name, folder + "/" + name}});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    logs_.clear();
    for (auto& [time, log] : found)
        logs_.push_back(std::move(log));
    platformLog("FindFiles " + std::to_string(logs_.size()) + " log files.");
}

void ExportLogPage::reloadTable()
{
    table_->clear();
    for (const auto& log : logs_)
        table_->addItem(q(log.title));
}

void ExportLogPage::selectionChanged()
{
    const auto rows = table_->selectionModel() ? table_->selectionModel()->selectedRows() : QModelIndexList{};
    export_->setEnabled(!rows.isEmpty());
    delete_->setEnabled(!rows.isEmpty());
    size_->clear();
    for (const auto& index : rows) {
        if (index.row() >= int(logs_.size()))
            continue;
        std::error_code ec;
        const auto st = fs::symlink_status(logs_[size_t(index.row())].path, ec);
        const uintmax_t bytes = !ec && fs::is_regular_file(st) ? fs::file_size(logs_[size_t(index.row())].path, ec) : 0;
        size_->setText(q(logSizeText(ec ? 0 : bytes)));
    }
}

void ExportLogPage::Button_Export_click()
{
    const int row = table_->currentRow();
    if (row < 0 || row >= int(logs_.size()))
        return;
    const LogFile log = logs_[size_t(row)];
    const std::string chosen = chooseDestination ? chooseDestination(log.title) : std::string();
    if (chosen.empty())
        return;
    WriteLogFile("  Export Log: OK click...\n");
    WriteLogFile("    to:" + chosen + "\n");
    bool replace = false;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(chosen, ec))) {
        // Never replaced without the user's word.
        replace = confirm && confirm(fs::path(chosen).filename().string(), platform::tr("A file of this name exists. Replace it?"));
        if (!replace)
            return;
    }
    copyLogFile(log.path, chosen, replace);
}

void ExportLogPage::Button_Delete_click()
{
    const int row = table_->currentRow();
    if (row < 0 || row >= int(logs_.size()))
        return;
    const LogFile log = logs_[size_t(row)];
    WriteLogFile("\nExport Log: Delete click...\n");
    const std::string today = QDate::currentDate().toString("yyyyMMdd").toStdString() + ".txt";
    if (!(confirm && confirm(log.title, platform::tr("Are you sure you want to delete selected file")))) {
        WriteLogFile("  Export Log: Cancel click...\n");
        return;
    }
    WriteLogFile("  Export Log: OK click...\n");
    std::error_code ec;
    fs::remove(log.path, ec); // a link would be removed itself, never what it points at
    if (log.title.find(today) != std::string::npos && !fs::exists(fs::symlink_status(log.path, ec))) {
        // Today's file exists again for every log writer.
        const int fd = ::open(log.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    funcFindFilesIn(GlobalVar::sharedInstance().stringOfPath_SharedPublicLog());
    reloadTable();
    selectionChanged();
}

// ---- the window ----

SettingsWindow::SettingsWindow(QWidget* parent) : SettingsWindow(Window::Visualizer, parent) {}

SettingsWindow::SettingsWindow(Window window, QWidget* parent) : QDialog(parent), window_(window)
{
    const bool wb = window_ == Window::Whiteboard;
    setObjectName(wb ? "WBSettingsViewController" : "SettingsViewController");
    setWindowTitle(localized("Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(wb ? kWBWindowSize : kWindowSize);
    auto* v = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("TabView_Settings");
    v->addWidget(tabs_, 1);
    if (wb)
        buildWhiteboardTabs();
    else
        buildTabs();
    auto* buttons = new QWidget(this);
    buttons->setObjectName("View_Buttons");
    buttons->setFixedHeight(44);
    default_ = new QPushButton(localized("Default"), buttons);
    default_->setObjectName("Button_Default");
    close_ = new QPushButton(localized("Close"), buttons);
    close_->setObjectName("Button_Close");
    for (auto* b : {default_, close_})
        b->setFixedSize(110, 32);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(kCloseMargin, 6, kCloseMargin, 6);
    row->addWidget(default_);
    row->addStretch(1);
    row->addWidget(close_);
    // Controls named by a label beside them, or by nothing a screen reader reads.
    platform::nameControls(this, {{"TabView_Settings", "Settings"},
                                  {"TextField_Output", "Output folder"},
                                  {"TableView_DeviceManager", "Cameras"},
                                  {"TableView_Log", "Log files"},
                                  {"PopUpButton_Microphone", "Microphone"}});
    // The About page's icon shows a picture alone: its name is its tooltip while tooltips are on.
    platform::nameControls(this, {{"Button_AppIcon", "About"}},
                           integerValue(GlobalVar::sharedInstance().strSettings_General_ShowTooltip_Current()) == 1);
    platform::nameInnerParts(this);
    row->addStretch(0); // grows on the About tab, so that Close stands in the middle
    v->addWidget(buttons);
    connect(default_, &QPushButton::clicked, this, &SettingsWindow::Button_Default_click);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    // The Whiteboard's window keeps its buttons in place on every tab.
    if (!wb)
        connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
            selected_ = index;
            update_Button_Close_Position();
        });
    tabs_->setCurrentIndex(0);
    if (!wb)
        update_Button_Close_Position();
}

void SettingsWindow::buildTabs()
{
    // Created in this order; Stop Motion stands before Record in the tab row.
    auto* general = generalPage(false, tabs_);
    auto* pip = new PIPSettingPage(tabs_);
    auto* document = documentPage(tabs_);
    auto* snapshot = new SettingsPage("Snapshot", snapshotKeys(false), tabs_);
    auto* recording = new RecordingSettingPage(RecordingSettingPage::Window::Visualizer, tabs_);
    auto* stopMotion = new SettingsPage("StopMotion", stopMotionKeys(), tabs_);
    exportLog_ = new ExportLogPage(false, tabs_);
    about_ = new AboutPage(AboutPage::Window::Visualizer, tabs_);
    pages_ = {general, pip, document, snapshot, recording, stopMotion};
    tabs_->addTab(general, localized("General"));
    tabs_->addTab(pip, localized("PIP"));
    tabs_->addTab(document, localized("Document Crop"));
    tabs_->addTab(snapshot, localized("Snapshot"));
    tabs_->addTab(stopMotion, localized("Stop Motion"));
    tabs_->addTab(recording, localized("Record"));
    tabs_->addTab(exportLog_, localized("Export Log"));
    tabs_->addTab(about_, localized("About"));
}

void SettingsWindow::buildWhiteboardTabs()
{
    auto* general = generalPage(true, tabs_);
    wbPip_ = new WBPIPSettingsPage(tabs_);
    auto* snapshot = new SettingsPage("Snapshot", snapshotKeys(true), tabs_);
    whiteboardSnapshotRules(snapshot);
    auto* recording = new RecordingSettingPage(RecordingSettingPage::Window::Whiteboard, tabs_);
    exportLog_ = new ExportLogPage(true, tabs_);
    about_ = new AboutPage(AboutPage::Window::Whiteboard, tabs_);
    pages_ = {general, snapshot, recording};
    tabs_->addTab(general, localized("General"));
    tabs_->addTab(wbPip_, localized("PIP"));
    tabs_->addTab(snapshot, localized("Snapshot"));
    tabs_->addTab(recording, localized("Record"));
    tabs_->addTab(exportLog_, localized("Export Log"));
    tabs_->addTab(about_, localized("About"));
}

SettingsWindow::~SettingsWindow() = default;

SettingsPage* SettingsWindow::page(const std::string& section) const
{
    for (auto* p : pages_)
        if (p->section() == section)
            return p;
    return nullptr;
}

void SettingsWindow::update_Button_Close_Position()
{
    const bool about = selected_ == kAboutTab;
    auto* row = static_cast<QHBoxLayout*>(close_->parentWidget()->layout());
    row->setStretch(3, about ? 1 : 0);
    default_->setVisible(!about);
}

void SettingsWindow::Button_Default_click()
{
    // The Whiteboard's window leaves the sections it has no page of (and its PIP page has no keys).
    const std::vector<const char*> sections =
        window_ == Window::Whiteboard
            ? std::vector<const char*>{"General", "Snapshot", "Recording", "ExportLog"}
            : std::vector<const char*>{"General", "PIP", "Document", "Snapshot", "StopMotion", "Recording", "ExportLog"};
    for (const char* section : sections)
        post(std::string("event_Set") + section + "SettingsToDefault");
}

namespace {
void showOnce(QPointer<SettingsWindow>& open, SettingsWindow::Window window, QWidget* over)
{
    if (!open) {
        open = new SettingsWindow(window, over ? over->window() : nullptr);
        // Keeps the buttons' places as the window's width changes.
        open->show();
    } else {
        open->show();
    }
    open->raise();
    open->activateWindow();
}
} // namespace

void showSettingsWindow(QWidget* over)
{
    static QPointer<SettingsWindow> open;
    showOnce(open, SettingsWindow::Window::Visualizer, over);
}

void showWBSettingsWindow(QWidget* over)
{
    static QPointer<SettingsWindow> open;
    showOnce(open, SettingsWindow::Window::Whiteboard, over);
}

} // namespace settings
