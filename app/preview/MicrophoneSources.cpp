#include "preview/MicrophoneSources.h"

#include "devices/DeviceRecords.h"

#include <pulse/pulseaudio.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace preview {

namespace {

// The card index whose sysfs id is `id`, or -1.
int cardIndexOf(const std::string& id, const std::filesystem::path& sysfs)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(sysfs / "class/sound", ec)) {
        const std::string folder = e.path().filename().string();
        if (folder.rfind("card", 0) != 0 || folder.size() == 4 ||
            folder.find_first_not_of("0123456789", 4) != std::string::npos || folder.size() > 8)
            continue;
        std::ifstream in(e.path() / "id");
        std::string text;
        std::getline(in, text);
        if (text == id)
            return std::stoi(folder.substr(4));
    }
    return -1;
}

struct Query {
    std::mutex mutex;
    std::condition_variable changed;
    pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
    bool listed = false;
    std::vector<SoundSource> sources;
};

void onState(pa_context* c, void* self)
{
    auto* q = static_cast<Query*>(self);
    {
        std::lock_guard lock(q->mutex);
        q->state = pa_context_get_state(c);
    }
    q->changed.notify_all();
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* self)
{
    auto* q = static_cast<Query*>(self);
    std::lock_guard lock(q->mutex);
    if (eol) {
        q->listed = true;
        q->changed.notify_all();
        return;
    }
    if (!info || !info->name)
        return;
    SoundSource s;
    s.name = info->name;
    s.description = info->description ? info->description : "";
    s.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    if (const char* card = pa_proplist_gets(info->proplist, "alsa.card")) {
        const std::string text = card;
        if (!text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos)
            s.alsaCard = std::stoi(text);
    }
    if (const char* name = pa_proplist_gets(info->proplist, "alsa.card_name"))
        s.alsaCardName = name;
    q->sources.push_back(std::move(s));
}

} // namespace

std::optional<std::vector<SoundSource>> PulseSourceList::sources(std::string& error)
{
    pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
    if (!loop) {
        error = "the sound server cannot be asked";
        return std::nullopt;
    }
    Query q;
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Solvik Visual");
    std::optional<std::vector<SoundSource>> result;
    const auto deadline = std::chrono::steady_clock::now() + bound_;
    if (context) {
        pa_context_set_state_callback(context, onState, &q);
        // No server is spawned for this question: without one the answer is "none".
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
            pa_threaded_mainloop_start(loop) >= 0) {
            std::unique_lock lock(q.mutex);
            const bool settled = q.changed.wait_until(lock, deadline, [&] {
                return q.state == PA_CONTEXT_READY || q.state == PA_CONTEXT_FAILED || q.state == PA_CONTEXT_TERMINATED;
            });
            const bool ready = settled && q.state == PA_CONTEXT_READY;
            lock.unlock();
            if (ready) {
                pa_threaded_mainloop_lock(loop);
                pa_operation* op = pa_context_get_source_info_list(context, onSource, &q);
                pa_threaded_mainloop_unlock(loop);
                lock.lock();
                if (op && q.changed.wait_until(lock, deadline, [&] { return q.listed; }))
                    result = q.sources;
                else
                    error = "the sound server did not list its sources in time";
                lock.unlock();
                if (op) {
                    pa_threaded_mainloop_lock(loop);
                    pa_operation_cancel(op);
                    pa_operation_unref(op);
                    pa_threaded_mainloop_unlock(loop);
                }
            } else {
                error = settled ? "no sound server is running" : "the sound server did not answer in time";
            }
            pa_threaded_mainloop_lock(loop);
            pa_context_disconnect(context);
            pa_threaded_mainloop_unlock(loop);
            pa_threaded_mainloop_stop(loop);
        } else {
            error = "no sound server is running";
        }
        pa_context_unref(context);
    } else {
        error = "the sound server cannot be asked";
    }
    pa_threaded_mainloop_free(loop);
    return result;
}

MicrophoneChoice chooseMicrophoneSource(const MyAudio2* microphone, SoundSourceList& server,
                                        const std::filesystem::path& sysfs)
{
    if (!microphone)
        return {{}, "no microphone is chosen"};
    std::string error;
    auto sources = server.sources(error);
    if (!sources)
        return {{}, error};
    int card = -1;
    if (microphone->device) {
        const std::string& node = microphone->device->devNode;
        constexpr std::string_view prefix = "hw:CARD=";
        if (node.rfind(prefix, 0) == 0)
            card = cardIndexOf(node.substr(prefix.size()), sysfs);
    }
    for (const auto& s : *sources)
        if (!s.monitor && card >= 0 && s.alsaCard == card)
            return {s.name, {}};
    for (const auto& s : *sources)
        if (!s.monitor && !microphone->strLocalizedName.empty() && s.alsaCardName == microphone->strLocalizedName)
            return {s.name, {}};
    return {{}, "the sound server offers no source for \"" + microphone->strLocalizedName + "\""};
}

} // namespace preview
