// Table cells with one text outlet, as the device lists, the Device Manager and the log list
// make them, and the pool a table takes them from: a cell is asked for by its identifier, reused
// when one of that identifier is free, else made and given the identifier.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;

namespace settings {

class TableCellView : public QWidget {
    Q_OBJECT
public:
    // outlet: the object name of the text field ("TextField_DeviceName").
    TableCellView(const std::string& outlet, QWidget* parent = nullptr);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    QLabel* textField() const { return text_; }

private:
    std::string identifier_;
    QLabel* text_ = nullptr;
};

// The cell classes by their outlet; each draws as a plain cell.
#define SOLVIK_TABLE_CELL(Class, Outlet)                                                               \
    struct Class : TableCellView {                                                                      \
        explicit Class(QWidget* parent = nullptr) : TableCellView(#Outlet, parent) {}                   \
        QLabel* Outlet() const { return textField(); }                                                  \
    };
SOLVIK_TABLE_CELL(DeviceName_TableCellView, TextField_DeviceName)
SOLVIK_TABLE_CELL(SSID_TableCellView, TextField_SSID)
SOLVIK_TABLE_CELL(IP_TableCellView, TextField_IP)
SOLVIK_TABLE_CELL(Status_TableCellView, TextField_Status)
SOLVIK_TABLE_CELL(WiFiSTAName_TableCellView, TextField_Name)
SOLVIK_TABLE_CELL(MenuVDevTableCellView, TextField_Device)
SOLVIK_TABLE_CELL(Log_TableCellView, TextField_LogFile)
#undef SOLVIK_TABLE_CELL

// Free cells by identifier. A table hands its cells back before it refills.
class TableCellPool {
public:
    ~TableCellPool();
    TableCellView* makeView(const std::string& identifier, const std::function<TableCellView*()>& create);
    void recycle(TableCellView* cell);

private:
    std::map<std::string, std::vector<TableCellView*>> free_;
};

} // namespace settings
