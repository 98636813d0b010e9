// Named notifications: a poster sends "event_…", observers receive it on the main thread or on
// the posting thread, as each one asked when it registered.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    std::any object;                          // the sender's payload, if any
    std::map<std::string, std::any> userInfo; // named values
};

enum class Delivery { MainThread, PostingThread };

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = uint64_t;

    static NotificationCenter& defaultCenter();

    // owner groups observers so that removeObserver(owner) drops them all (may be null).
    Token addObserver(const void* owner, std::string name, Delivery delivery, Handler handler);
    // After this returns, the handler is not called again; a call running on another thread
    // is waited for (bounded), a call on this thread (removal from inside the handler) is not.
    void removeObserver(Token token);
    void removeObserver(const void* owner);

    void post(const std::string& name, std::any object = {}, std::map<std::string, std::any> userInfo = {});
    size_t observerCount(const std::string& name) const;

private:
    struct Entry;
    void retire(const std::shared_ptr<Entry>& entry);
    static void deliver(const std::shared_ptr<Entry>& entry, const Notification& note);

    mutable std::mutex mutex_;
    std::multimap<std::string, std::shared_ptr<Entry>> byName_;
    Token next_ = 1;
};

} // namespace platform
