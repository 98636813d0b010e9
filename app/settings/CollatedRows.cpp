#include "settings/CollatedRows.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <numeric>

namespace settings {

std::vector<int> collatedRowOrder(const std::vector<std::string>& names, size_t keepFirst, const std::string& localeName)
{
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    if (order.size() <= keepFirst + 1)
        return order;
    QCollator collator{localeName.empty() ? QLocale::system() : QLocale(QString::fromStdString(localeName))};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QString> shown;
    for (const std::string& n : names)
        shown.push_back(QString::fromStdString(n));
    std::stable_sort(order.begin() + long(keepFirst), order.end(),
                     [&](int a, int b) { return collator.compare(shown[size_t(a)], shown[size_t(b)]) < 0; });
    return order;
}

} // namespace settings
