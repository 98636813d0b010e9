// The common mechanics of the settings pages: each page shows the keys of one section of the
// settings document, stores every change at once (its working copy and the current value in
// GlobalVar, the document in memory, then the whole document written atomically) and resets
// its section to the stored defaults on the section's reset event.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class GlobalVar;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QRadioButton;

namespace settings {

enum class KeyControl {
    PopUp,     // the item index, "%d"
    CheckBox,  // "1" or "0"
    ShownOnly, // a check box that shows the value and stores nothing
    Radio,     // a pair: the with button stores "1", the without button "0"
    Text,      // as typed
    Hidden,    // no control of its own: the page stores it through store() and resets it
};

using Getter = std::string (GlobalVar::*)() const;
using Setter = void (GlobalVar::*)(std::string);
using ListGetter = std::vector<std::string> (GlobalVar::*)() const;

struct SettingKey {
    std::vector<std::string> path; // below Settings/<section>, e.g. {"FileNameSettings", "Prefix"}
    KeyControl control;
    std::string title;             // the label, check box or with-button text
    Getter current;
    Setter setCurrent;
    Getter defaultValue;
    Setter setWorking;
    ListGetter contents = nullptr; // pop-ups: the item titles
    std::string otherTitle = {};   // radio pairs: the without button
    std::string objectName = {};   // the control's outlet name
    std::string otherObjectName = {}; // radio pairs: the without button's outlet name
    bool collated = false;            // pop-ups: rows after the first shown in the locale's collation
};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // section: "General", "Snapshot", ...; the reset event is event_Set<section>SettingsToDefault.
    SettingsPage(std::string section, std::vector<SettingKey> keys, QWidget* parent = nullptr);
    ~SettingsPage() override;

    const std::string& section() const { return section_; }
    // The control of a key by its last path element ("Prefix", "OutputFormat").
    QWidget* control(const std::string& key) const;
    QRadioButton* otherRadio(const std::string& key) const;
    // Stores a value of the key at index i as a user's change does.
    void store(size_t i, const std::string& value);
    // Called after each stored value (page-specific follow-ups) and after a reset.
    std::function<void(const std::string& key, const std::string& value)> onStored;
    std::function<void()> onReset;
    void resetToDefaults();
    QFormLayout* form() const { return form_; }
    // The index of a key by its last path element; -1 when the page has no such key.
    int keyIndex(const std::string& key) const;

private:
    void build();
    void show(size_t i, const std::string& value);

    std::string section_;
    std::vector<SettingKey> keys_;
    std::vector<QWidget*> controls_;
    std::vector<QRadioButton*> others_;
    QFormLayout* form_ = nullptr;
};

// Keys by their control: a pop-up with its item titles, a check box (or a shown-only one), the
// file-name prefix of a section.
SettingKey popUpKey(std::vector<std::string> path, std::string title, Getter cur, Setter setCur, Getter def, Setter work,
                    ListGetter contents);
SettingKey checkKey(std::vector<std::string> path, std::string title, Getter cur, Setter setCur, Getter def, Setter work,
                    KeyControl control = KeyControl::CheckBox);
SettingKey prefixKey(Getter cur, Setter setCur, Getter def, Setter work);

// Sets Settings/<section>/<path...>/Current (or Settings/<section>/Current for an empty path)
// in the document in memory and writes the whole document atomically once.
bool storeCurrent(const std::string& section, const std::vector<std::string>& path, const std::string& value);

} // namespace settings
