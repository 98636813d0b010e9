#include "core/GlobalVar.h"

#include <charconv>
#include <cmath>

using platform::PValue;

GlobalVar& GlobalVar::sharedInstance()
{
    // A function-local static is created once even when several threads ask first at once;
    // the others wait for it. Never freed: callers may reach it until the process ends.
    static GlobalVar* instance = new GlobalVar();
    return *instance;
}

GlobalVar::GlobalVar()
{
    setNConnectionType(-1);
    setRectWindowPos(platform::CGRect{});
    setIsWindowFullScreen(false);
    setIsChangeMode(false);
}

std::optional<PValue> GlobalVar::plistSettingsData() const
{
    std::lock_guard lock(settingsMutex_);
    return plistSettingsData_;
}

void GlobalVar::closeWindowsSeguedFrom(const AppViewController* self, bool (GlobalVar::*ownFlag)() const)
{
    struct Mode {
        bool (GlobalVar::*flag)() const;
        void (GlobalVar::*clear)(bool);
        std::shared_ptr<AppViewController> (GlobalVar::*controller)() const;
    };
    static constexpr Mode modes[] = {
        {&GlobalVar::isSegueFrom_Startup, &GlobalVar::setIsSegueFrom_Startup, &GlobalVar::myViewController_Startup},
        {&GlobalVar::isSegueFrom_SetOutput, &GlobalVar::setIsSegueFrom_SetOutput,
         &GlobalVar::myViewController_SetOutput},
        {&GlobalVar::isSegueFrom_Main, &GlobalVar::setIsSegueFrom_Main, &GlobalVar::myViewController_Main},
        {&GlobalVar::isSegueFrom_SplitScreen, &GlobalVar::setIsSegueFrom_SplitScreen,
         &GlobalVar::myViewController_SplitScreen},
        {&GlobalVar::isSegueFrom_WhiteBoard, &GlobalVar::setIsSegueFrom_WhiteBoard,
         &GlobalVar::myViewController_WhiteBoard},
    };
    for (const auto& m : modes) {
        if (m.flag == ownFlag || !(this->*m.flag)())
            continue;
        if (auto c = (this->*m.controller)(); c && c.get() != self)
            c->closeWindow();
        (this->*m.clear)(false);
    }
}

void GlobalVar::setPlistSettingsData(std::optional<PValue> tree)
{
    std::lock_guard lock(settingsMutex_);
    if (tree && !tree->isDict())
        tree.reset();
    plistSettingsData_ = std::move(tree);
}

std::optional<PValue> GlobalVar::plistSettingsValue(std::initializer_list<std::string> path) const
{
    std::lock_guard lock(settingsMutex_);
    if (!plistSettingsData_)
        return std::nullopt;
    const PValue* at = plistSettingsData_->findPath(path);
    if (!at)
        return std::nullopt;
    return *at;
}

std::string GlobalVar::plistSettingsString(std::initializer_list<std::string> path) const
{
    auto v = plistSettingsValue(path);
    if (!v)
        return {};
    if (auto s = v->asString())
        return *s;
    if (v->isInteger())
        return std::to_string(*v->asInteger());
    if (auto b = v->asBool())
        return *b ? "1" : "0";
    if (auto d = v->asReal()) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *d);
        return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    return {};
}

bool GlobalVar::updatePlistSettings(std::initializer_list<std::string> path, PValue value)
{
    return editPlistSettings([&](PValue* root) {
        if (!root || path.size() == 0)
            return;
        PValue* at = root;
        auto last = path.end() - 1;
        for (auto it = path.begin(); it != last; ++it) {
            at = at->find(*it);
            if (!at || !at->isDict())
                return;
        }
        at->set(*last, std::move(value));
    });
}

bool GlobalVar::editPlistSettings(const std::function<void(PValue* root)>& edit)
{
    std::lock_guard lock(settingsMutex_);
    edit(plistSettingsData_ ? &*plistSettingsData_ : nullptr);
    return saveLocked();
}

bool GlobalVar::savePlistSettings()
{
    std::lock_guard lock(settingsMutex_);
    return saveLocked();
}

bool GlobalVar::saveLocked()
{
    // With no tree there is nothing to write: the file on disk stays as it is.
    if (!plistSettingsData_)
        return false;
    auto path = plistSettingsPath_SharedPublic();
    if (path.empty())
        return false;
    return !platform::writePropertyList(path, *plistSettingsData_).has_value();
}
