#include "settings/DeviceManager.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "platform/LocalizedStrings.h"
#include "settings/DeviceFacts.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace settings {

namespace {

constexpr int64_t kUsb = 0, kAccessPoint = 1, kStation = 2;
constexpr int32_t kVisualizer = 0, kSplitScreen = 1;
constexpr int kTableMinimumHeight = 130;
constexpr int kNarrowColumnWidth = 120;

QString q(const std::string& s) { return QString::fromStdString(s); }

// The list the table shows: none for a mode or connection without one.
std::optional<DeviceList> shownList()
{
    auto& gv = GlobalVar::sharedInstance();
    const int64_t type = gv.nConnectionType();
    const int32_t mode = gv.nMainMode();
    if (type != kUsb && type != kAccessPoint && type != kStation)
        return std::nullopt;
    if (mode == kVisualizer)
        return type == kUsb ? DeviceList::VisualizerVideo : DeviceList::VisualizerWiFi;
    if (mode == kSplitScreen)
        return type == kUsb ? DeviceList::SSVideo : DeviceList::SSWiFi;
    return std::nullopt;
}

} // namespace

int64_t deviceManagerRowCount()
{
    const auto list = shownList();
    if (!list)
        return 0;
    const auto count = int64_t(deviceRows(*list).size());
    const int64_t type = GlobalVar::sharedInstance().nConnectionType();
    if (type == kAccessPoint)
        platformLog("AP count:" + std::to_string(count));
    else if (type == kStation)
        platformLog("STA count:" + std::to_string(count));
    return count;
}

std::optional<std::string> deviceManagerCellText(const std::string& column, int64_t row)
{
    auto& gv = GlobalVar::sharedInstance();
    const auto list = shownList();
    const bool known = column == "DeviceName" || column == "SSID" || column == "IP" || column == "Status";
    if (!list || !known)
        return std::nullopt;
    const auto rows = deviceRows(*list);
    // The lists may have shrunk since the rows were counted: a row no longer there stays empty.
    if (row < 0 || row >= int64_t(rows.size()))
        return std::string();
    const DeviceRow& r = rows[size_t(row)];
    const int64_t type = gv.nConnectionType();
    if (type == kUsb)
        return column == "DeviceName" ? r.displayName : std::string();
    const bool visualizer = gv.nMainMode() == kVisualizer;
    if (visualizer && gv.indexOfSelectedWiFiDev_Visualizer() < 0)
        return std::string();
    if (column == "DeviceName" || column == "SSID")
        return r.devName;
    if (column == "IP")
        return r.ipAddress;
    if (type == kAccessPoint)
        return visualizer ? platform::tr("Connected") : platform::tr(r.connection);
    const int64_t selected = visualizer ? gv.indexOfSelectedWiFiDev_Visualizer() : gv.indexOfSelectedSSWiFiDetect();
    return row == selected ? platform::tr(r.connection) : std::string();
}

int64_t deviceManagerPreselectedRow()
{
    auto& gv = GlobalVar::sharedInstance();
    const auto list = shownList();
    if (!list)
        return -1;
    switch (*list) {
    case DeviceList::VisualizerVideo:
        return gv.indexOfSelectedVideo_Visualizer() >= 0 ? gv.indexOfSelectedVideo_Visualizer() : -1;
    case DeviceList::VisualizerWiFi:
        return gv.indexOfSelectedWiFiDev_Visualizer() >= 0 ? gv.indexOfSelectedWiFiDev_Visualizer() : -1;
    default:
        return deviceRows(*list).empty() ? -1 : 0;
    }
}

DeviceManagerView::DeviceManagerView(QWidget* parent) : QWidget(parent)
{
    setObjectName("View_DeviceManager");
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(q(platform::tr("Device Manager")), this);
    label->setObjectName("Label_DeviceManager");
    table_ = new QTableWidget(0, int(std::size(kDeviceManagerColumns)), this);
    table_->setObjectName("TableView_DeviceManager");
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // The name takes the room left by the other columns.
    auto* header = table_->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < int(std::size(kDeviceManagerColumns)); ++c) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        table_->setColumnWidth(c, kNarrowColumnWidth);
    }
    table_->setMinimumHeight(kTableMinimumHeight);
    v->addWidget(label);
    v->addWidget(table_, 1);
}

void DeviceManagerView::reloadData()
{
    const int64_t rows = deviceManagerRowCount();
    table_->clearContents();
    table_->setRowCount(int(rows));
    for (int c = 0; c < int(std::size(kDeviceManagerColumns)); ++c) {
        const std::string column = kDeviceManagerColumns[c];
        const std::string header = column == "DeviceName" ? "Device Name" : column;
        table_->setHorizontalHeaderItem(c, new QTableWidgetItem(q(platform::tr(header))));
        for (int r = 0; r < int(rows); ++r) {
            const auto text = deviceManagerCellText(column, r);
            if (!text)
                continue;
            TableCellView* cell = pool_.makeView(column, [&]() -> TableCellView* {
                if (column == "DeviceName")
                    return new DeviceName_TableCellView;
                if (column == "SSID")
                    return new SSID_TableCellView;
                if (column == "IP")
                    return new IP_TableCellView;
                return new Status_TableCellView;
            });
            cell->textField()->setText(q(*text));
            table_->setCellWidget(r, c, cell);
        }
    }
    table_->clearSelection();
    if (const int64_t row = deviceManagerPreselectedRow(); row >= 0 && row < rows)
        table_->selectRow(int(row));
}

} // namespace settings
