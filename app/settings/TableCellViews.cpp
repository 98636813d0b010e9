#include "settings/TableCellViews.h"

#include <QHBoxLayout>
#include <QLabel>

namespace settings {

TableCellView::TableCellView(const std::string& outlet, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    text_ = new QLabel(this);
    text_->setObjectName(QString::fromStdString(outlet));
    row->addWidget(text_);
}

TableCellPool::~TableCellPool()
{
    for (auto& [identifier, cells] : free_)
        for (auto* cell : cells)
            delete cell;
}

TableCellView* TableCellPool::makeView(const std::string& identifier, const std::function<TableCellView*()>& create)
{
    auto& cells = free_[identifier];
    if (!cells.empty()) {
        TableCellView* cell = cells.back();
        cells.pop_back();
        return cell;
    }
    TableCellView* cell = create();
    cell->setIdentifier(identifier);
    return cell;
}

void TableCellPool::recycle(TableCellView* cell)
{
    if (!cell)
        return;
    cell->setParent(nullptr);
    cell->hide();
    free_[cell->identifier()].push_back(cell);
}

} // namespace settings
