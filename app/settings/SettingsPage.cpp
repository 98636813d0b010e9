#include "settings/SettingsPage.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "platform/LocalizedStrings.h"
#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include "settings/CollatedRows.h"

#include <QComboBox>

#include <numeric>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace settings {

namespace {
QString q(const std::string& s) { return QString::fromStdString(s); }
// The key's own name; a section that is itself one key (ExportLog) has an empty path and none.
std::string keyName(const SettingKey& k) { return k.path.empty() ? std::string() : k.path.back(); }
QString localized(const std::string& key) { return q(platform::tr(key)); }
} // namespace

SettingKey popUpKey(std::vector<std::string> path, std::string title, Getter cur, Setter setCur, Getter def, Setter work,
                 ListGetter contents)
{
    return {std::move(path), KeyControl::PopUp, std::move(title), cur, setCur, def, work, contents};
}

SettingKey checkKey(std::vector<std::string> path, std::string title, Getter cur, Setter setCur, Getter def, Setter work,
                 KeyControl control)
{
    return {std::move(path), control, std::move(title), cur, setCur, def, work};
}

SettingKey prefixKey(Getter cur, Setter setCur, Getter def, Setter work)
{
    return {{"FileNameSettings", "Prefix"}, KeyControl::Text, "Prefix", cur, setCur, def, work, nullptr, {}, "TextField_Prefix"};
}

bool storeCurrent(const std::string& section, const std::vector<std::string>& path, const std::string& value)
{
    return GlobalVar::sharedInstance().editPlistSettings([&](platform::PValue* root) {
        if (!root)
            return;
        platform::PValue* at = root->find("Settings");
        at = at ? at->find(section) : nullptr;
        for (const auto& key : path)
            at = at ? at->find(key) : nullptr;
        // A missing key path changes nothing in the document.
        if (at && at->isDict())
            at->set("Current", platform::PValue(value));
    });
}

SettingsPage::SettingsPage(std::string section, std::vector<SettingKey> keys, QWidget* parent)
    : QWidget(parent), section_(std::move(section)), keys_(std::move(keys))
{
    setObjectName(q(section_ + "SettingPage"));
    build();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, "event_Set" + section_ + "SettingsToDefault", platform::Delivery::PostingThread,
        [this](const platform::Notification&) { resetToDefaults(); });
}

SettingsPage::~SettingsPage() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void SettingsPage::build()
{
    auto& gv = GlobalVar::sharedInstance();
    form_ = new QFormLayout(this);
    form_->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form_->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form_->setContentsMargins(24, 20, 24, 20);
    form_->setVerticalSpacing(12);
    form_->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    for (size_t i = 0; i < keys_.size(); ++i) {
        const SettingKey& k = keys_[i];
        const std::string name = k.objectName.empty() ? keyName(k) : k.objectName;
        QWidget* w = nullptr;
        QRadioButton* other = nullptr;
        switch (k.control) {
        case KeyControl::PopUp: {
            auto* box = new QComboBox(this);
            std::vector<std::string> shown;
            for (const auto& item : (gv.*k.contents)())
                shown.push_back(localized(item).toStdString());
            std::vector<int> order(shown.size());
            std::iota(order.begin(), order.end(), 0);
            if (k.collated)
                order = collatedRowOrder(shown);
            // Each row carries its index, which is the value stored whatever the shown order.
            for (int row : order)
                box->addItem(q(shown[size_t(row)]), row);
            connect(box, &QComboBox::activated, this,
                    [this, i, box](int index) { store(i, std::to_string(box->itemData(index).toInt())); });
            form_->addRow(localized(k.title), box);
            w = box;
            break;
        }
        case KeyControl::CheckBox:
        case KeyControl::ShownOnly: {
            auto* box = new QCheckBox(localized(k.title), this);
            if (k.control == KeyControl::CheckBox)
                connect(box, &QCheckBox::clicked, this, [this, i](bool on) { store(i, on ? "1" : "0"); });
            form_->addRow(QString(), box);
            w = box;
            break;
        }
        case KeyControl::Radio: {
            auto* with = new QRadioButton(localized(k.title), this);
            other = new QRadioButton(localized(k.otherTitle), this);
            other->setObjectName(q(k.otherObjectName.empty() ? name + "_Without" : k.otherObjectName));
            auto* group = new QButtonGroup(this);
            group->addButton(with);
            group->addButton(other);
            // Clicking a button that is on stores its value again.
            connect(with, &QRadioButton::clicked, this, [this, i](bool on) { if (on) store(i, "1"); });
            connect(other, &QRadioButton::clicked, this, [this, i](bool on) { if (on) store(i, "0"); });
            auto* column = new QWidget(this);
            auto* v = new QVBoxLayout(column);
            v->setContentsMargins(0, 0, 0, 0);
            v->addWidget(with, 0, Qt::AlignLeft); // a click lands on the button's own area
            v->addWidget(other, 0, Qt::AlignLeft);
            form_->addRow(QString(), column);
            w = with;
            break;
        }
        case KeyControl::Hidden:
            break;
        case KeyControl::Text: {
            auto* field = new QLineEdit(this);
            field->setMinimumWidth(220);
            connect(field, &QLineEdit::textEdited, this, [this, i](const QString& t) { store(i, t.toStdString()); });
            form_->addRow(localized(k.title), field);
            w = field;
            break;
        }
        }
        if (w)
            w->setObjectName(q(name));
        controls_.push_back(w);
        others_.push_back(other);
        const std::string value = (gv.*k.current)();
        (gv.*k.setWorking)(value);
        show(i, value);
    }
}

QWidget* SettingsPage::control(const std::string& key) const
{
    for (size_t i = 0; i < keys_.size(); ++i)
        if ((!key.empty() && keyName(keys_[i]) == key) || keys_[i].objectName == key)
            return controls_[i];
    return nullptr;
}

QRadioButton* SettingsPage::otherRadio(const std::string& key) const
{
    for (size_t i = 0; i < keys_.size(); ++i)
        if (!key.empty() && keyName(keys_[i]) == key)
            return others_[i];
    return nullptr;
}

int SettingsPage::keyIndex(const std::string& key) const
{
    for (size_t i = 0; i < keys_.size(); ++i)
        if (!key.empty() && keyName(keys_[i]) == key)
            return int(i);
    return -1;
}

void SettingsPage::show(size_t i, const std::string& value)
{
    const int64_t n = integerValue(value);
    QWidget* w = controls_[i];
    switch (keys_[i].control) {
    case KeyControl::Hidden:
        break;
    case KeyControl::PopUp:
        static_cast<QComboBox*>(w)->setCurrentIndex(n >= 0 && n < static_cast<QComboBox*>(w)->count()
                                                        ? static_cast<QComboBox*>(w)->findData(int(n))
                                                        : -1);
        break;
    case KeyControl::CheckBox:
    case KeyControl::ShownOnly:
        static_cast<QCheckBox*>(w)->setChecked(n == 1);
        break;
    case KeyControl::Radio:
        static_cast<QRadioButton*>(w)->setChecked(n == 1);
        others_[i]->setChecked(n != 1);
        break;
    case KeyControl::Text:
        static_cast<QLineEdit*>(w)->setText(q(value));
        break;
    }
}

void SettingsPage::store(size_t i, const std::string& value)
{
    auto& gv = GlobalVar::sharedInstance();
    const SettingKey& k = keys_[i];
    (gv.*k.setWorking)(value);
    (gv.*k.setCurrent)(value);
    storeCurrent(section_, k.path, value);
    if (onStored)
        onStored(keyName(k), value);
}

void SettingsPage::resetToDefaults()
{
    auto& gv = GlobalVar::sharedInstance();
    std::vector<std::pair<std::vector<std::string>, std::string>> values;
    for (const SettingKey& k : keys_) {
        if (k.control == KeyControl::ShownOnly && !k.setCurrent)
            continue;
        const std::string value = (gv.*k.defaultValue)();
        (gv.*k.setWorking)(value);
        (gv.*k.setCurrent)(value);
        values.emplace_back(k.path, value);
    }
    // One write for the whole section.
    gv.editPlistSettings([&](platform::PValue* root) {
        platform::PValue* sectionDict = root ? root->find("Settings") : nullptr;
        sectionDict = sectionDict ? sectionDict->find(section_) : nullptr;
        for (const auto& [path, value] : values) {
            platform::PValue* at = sectionDict;
            for (const auto& key : path)
                at = at ? at->find(key) : nullptr;
            if (at && at->isDict())
                at->set("Current", platform::PValue(value));
        }
    });
    platform::MainThread::runAndWait([this, &gv] {
        for (size_t i = 0; i < keys_.size(); ++i)
            show(i, (gv.*keys_[i].current)());
        if (onReset)
            onReset();
    });
}

} // namespace settings
