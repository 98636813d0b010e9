// The Device Manager table of the Visualizer's General settings page: the cameras of the current
// mode and connection, one row each, with name, SSID, address and connection state. The rows are
// read when the page loads and not followed afterwards.
#pragma once

#include "settings/TableCellViews.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QTableWidget;

namespace settings {

// Column identifiers, in display order.
inline constexpr const char* kDeviceManagerColumns[] = {"DeviceName", "SSID", "IP", "Status"};

int64_t deviceManagerRowCount();
// The text of a cell; none for a column or connection that has no cell.
std::optional<std::string> deviceManagerCellText(const std::string& column, int64_t row);
// The row selected when the page loads, -1 for none.
int64_t deviceManagerPreselectedRow();

class DeviceManagerView : public QWidget {
    Q_OBJECT
public:
    explicit DeviceManagerView(QWidget* parent = nullptr);
    QTableWidget* table() const { return table_; }
    void reloadData();

private:
    QTableWidget* table_ = nullptr;
    TableCellPool pool_;
};

} // namespace settings
