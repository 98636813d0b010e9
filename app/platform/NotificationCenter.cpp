#include "NotificationCenter.h"

#include "DispatchQueue.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

struct NotificationCenter::Entry {
    Token token;
    const void* owner;
    std::string name;
    Delivery delivery;
    Handler handler;
    std::atomic<bool> removed{false};
    std::recursive_timed_mutex calling; // held while the handler runs
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void* owner, std::string name, Delivery delivery,
                                                          Handler handler)
{
    auto entry = std::make_shared<Entry>();
    entry->owner = owner;
    entry->name = name;
    entry->delivery = delivery;
    entry->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    entry->token = next_++;
    byName_.emplace(std::move(name), entry);
    return entry->token;
}

void NotificationCenter::retire(const std::shared_ptr<Entry>& entry)
{
    entry->removed = true;
    // Wait for a call in progress on another thread; a recursive mutex lets a handler remove
    // itself. The bound keeps a stuck handler from freezing the caller.
    if (entry->calling.try_lock_for(std::chrono::seconds(5)))
        entry->calling.unlock();
}

void NotificationCenter::removeObserver(Token token)
{
    std::shared_ptr<Entry> found;
    {
        std::lock_guard lock(mutex_);
        for (auto it = byName_.begin(); it != byName_.end(); ++it)
            if (it->second->token == token) {
                found = it->second;
                byName_.erase(it);
                break;
            }
    }
    if (found)
        retire(found);
}

void NotificationCenter::removeObserver(const void* owner)
{
    std::vector<std::shared_ptr<Entry>> found;
    {
        std::lock_guard lock(mutex_);
        for (auto it = byName_.begin(); it != byName_.end();) {
            if (it->second->owner == owner) {
                found.push_back(it->second);
                it = byName_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& e : found)
        retire(e);
}

void NotificationCenter::deliver(const std::shared_ptr<Entry>& entry, const Notification& note)
{
    std::lock_guard call(entry->calling);
    if (!entry->removed)
        entry->handler(note);
}

void NotificationCenter::post(const std::string& name, std::any object, std::map<std::string, std::any> userInfo)
{
    std::vector<std::shared_ptr<Entry>> targets;
    {
        std::lock_guard lock(mutex_);
        auto [first, last] = byName_.equal_range(name);
        for (auto it = first; it != last; ++it)
            targets.push_back(it->second);
    }
    if (targets.empty())
        return;
    auto note = std::make_shared<const Notification>(Notification{name, std::move(object), std::move(userInfo)});
    for (auto& entry : targets) {
        if (entry->delivery == Delivery::PostingThread || MainThread::isCurrent())
            deliver(entry, *note);
        else
            MainThread::post([entry, note] { deliver(entry, *note); });
    }
}

size_t NotificationCenter::observerCount(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return byName_.count(name);
}

} // namespace platform
