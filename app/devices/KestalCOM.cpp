#include "devices/KestalCOM.h"

#include "core/StateCodes.h"
#include "devices/CameraHttp.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceLog.h"
#include "platform/DispatchQueue.h"
#include "platform/StringFormat.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <climits>
#include <cstdio>
#include <utility>

using namespace devices;

namespace {

std::string idQuery(uint32_t id)
{
    return "id=" + std::to_string(id);
}

std::string idValueQuery(uint32_t id, uint32_t value)
{
    return "id=" + std::to_string(id) + ",value=" + std::to_string(value);
}

} // namespace

std::string devices::modelOf(const std::string& reply)
{
    if (reply.find("Halvy") != std::string::npos)
        return "Halvy";
    if (reply.find("Kestal") != std::string::npos)
        return "Kestal";
    return "";
}

int32_t devices::readLeadingInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(INT32_MAX) + 1);
    v = negative ? -v : v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

std::optional<int32_t> devices::readTaggedValue(const std::string& reply, uint32_t tag)
{
    const std::string number = std::to_string(tag);
    const std::string open = "<" + number + ">";
    const std::string close = "</" + number + ">";
    size_t o = reply.find(open);
    size_t c = reply.find(close);
    if (o == std::string::npos || c == std::string::npos || c < o + open.size())
        return std::nullopt;
    return readLeadingInt(reply.substr(o + open.size(), c - o - open.size()));
}

uint32_t devices::rotateValue(int32_t r)
{
    return (r >= 1 && r <= 5) ? uint32_t(r) << 16 | 8 : 8;
}

uint32_t devices::lampValue(int32_t l)
{
    return (l >= 1 && l <= 3) ? uint32_t(l) << 16 | 9 : 9;
}

uint32_t devices::freezeValue(int32_t state)
{
    return state == 1 ? 65546 : 10;
}

uint32_t devices::oneTouchAFValue(int32_t state)
{
    return state == 1 ? 65550 : 14;
}

KestalCOM::KestalCOM()
    : cancel_(std::make_shared<CancelToken>()), queue_(std::make_unique<platform::DispatchQueue>("KestalCOM"))
{
}

KestalCOM::~KestalCOM()
{
    {
        // Under the lock a request takes its token by: one that took it before is abandoned
        // below, one after sees the channel closing.
        std::lock_guard lock(mutex_);
        closing_ = true; // operations still queued fail at once instead of asking the camera
    }
    abandonRequests();
    queue_.reset();
    std::vector<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& w : workers)
        if (w.thread.joinable())
            w.thread.join();
}

void KestalCOM::abandonRequests()
{
    std::shared_ptr<CancelToken> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(cancel_, std::make_shared<CancelToken>());
    }
    old->cancel();
}

KestalCOM& KestalCOM::sharedInstance()
{
    static KestalCOM instance;
    return instance;
}

void KestalCOM::setStr_ip_address(std::string address)
{
    std::lock_guard lock(mutex_);
    address_ = std::move(address);
}

std::string KestalCOM::str_ip_address() const
{
    std::lock_guard lock(mutex_);
    return address_;
}

std::string KestalCOM::strWifiDeviceModel() const
{
    std::lock_guard lock(mutex_);
    return model_;
}

std::string KestalCOM::strWifiDeviceASICType() const
{
    std::lock_guard lock(mutex_);
    return asicType_;
}

std::string KestalCOM::urlFor(const std::string& path, const std::string& query) const
{
    uint16_t port = deviceLinkConfig().httpPort;
    std::string host = str_ip_address();
    if (port != 80)
        host.append(":").append(std::to_string(port));
    return "http://" + host + path + query;
}

void KestalCOM::complete(std::atomic<bool>& flag)
{
    {
        std::lock_guard lock(mutex_);
        flag = true;
    }
    completed_.notify_all();
}

void KestalCOM::send(std::atomic<bool>& flag, const std::string& path, const std::string& query,
                     std::chrono::milliseconds timeout, Handler handler)
{
    flag = false;
    const std::string address = str_ip_address();
    const uint16_t port = deviceLinkConfig().httpPort;
    std::shared_ptr<CancelToken> cancel;
    {
        // The closing flag and the token are read together: a request that saw the channel open
        // but took the token the destructor put in after abandoning the last would wait on the
        // camera for its whole time limit.
        std::lock_guard lock(mutex_);
        if (!closing_)
            cancel = cancel_;
    }
    if (!cancel) {
        handler(false, "the channel is closing");
        complete(flag);
        return;
    }
    // The address goes into a URL: only an IPv4 dotted quad is accepted.
    if (!isDottedQuad(address)) {
        platformLog("<* ** Error:not an IPv4 address: " + address + " ** *>");
        handler(false, "not an IPv4 address");
        complete(flag);
        return;
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t([this, &flag, address, port, target = path + query, timeout, handler = std::move(handler), done, cancel] {
        // The targets are built from numbers only and go out as built, commas unescaped, as the
        // camera expects them.
        const CameraReply reply = cameraGet(address, port, target, timeout, cancel.get());
        answering_ = reply.answered;
        if (reply.ok)
            handler(true, reply.body);
        else
            handler(false, reply.error);
        complete(flag);
        *done = true;
    });
    std::lock_guard lock(mutex_);
    // Reap the threads of finished requests so the list stays short.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (*it->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
    workers_.push_back({std::move(t), done});
}

void KestalCOM::wait(std::atomic<bool>& flag, std::chrono::milliseconds timeout)
{
    // The request itself ends within its time-out; the margin covers the handler.
    const auto deadline = std::chrono::steady_clock::now() + timeout + std::chrono::seconds(2);
    if (platform::MainThread::isCurrent() && QCoreApplication::instance()) {
        while (!flag && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::unique_lock lock(mutex_);
            completed_.wait_for(lock, std::chrono::milliseconds(20), [&] { return flag.load(); });
        }
        return;
    }
    std::unique_lock lock(mutex_);
    completed_.wait_until(lock, deadline, [&] { return flag.load(); });
}

void KestalCOM::async(std::function<void(KestalCOM&)> operation, std::function<void()> done)
{
    queue_->async([this, operation = std::move(operation), done = std::move(done)] {
        operation(*this);
        if (done)
            platform::MainThread::post(done);
    });
}

// ---- requests ----

void KestalCOM::modelRequest(bool asicType)
{
    send(isQueryAllComplete, kQueryPath, "", deviceLinkConfig().httpTimeout, [this, asicType](bool ok, const std::string& body) {
        std::string result;
        if (ok) {
            platformLog("<* CGI:" + body + " *>");
            result = modelOf(body);
        } else {
            platformLog("<* ** Error:" + body + " ** *>");
        }
        std::lock_guard lock(mutex_);
        (asicType ? asicType_ : model_) = result;
    });
}

void KestalCOM::Kestal_GetWifiDeviceModel()
{
    modelRequest(false);
}

void KestalCOM::Kestal_GetWifiDeviceASICType()
{
    modelRequest(true);
}

std::string KestalCOM::GetWifiDeviceModel()
{
    Kestal_GetWifiDeviceModel();
    wait(isQueryAllComplete, deviceLinkConfig().httpTimeout);
    return strWifiDeviceModel();
}

std::string KestalCOM::GetWifiDeviceASICType()
{
    Kestal_GetWifiDeviceASICType();
    wait(isQueryAllComplete, deviceLinkConfig().httpTimeout);
    return strWifiDeviceASICType();
}

void KestalCOM::Kestal_AP_QueryAllPropertyState()
{
    nAPQueryAllStatus = kAPQueryPending;
    platformLog("<* * AP Mode connect check... * *>");
    send(isQueryAllComplete, kQueryPath, "", deviceLinkConfig().accessPointCheckTimeout, [this](bool ok, const std::string& body) {
        if (!ok) {
            platformLog("<* * Error code:-1 * *> " + body);
            nAPQueryAllStatus = kAPQueryFailed;
            return;
        }
        nAPQueryAllStatus = body.find("Halvy") != std::string::npos ? kAPQueryAnsweredByHalvy : kAPQueryAnswered;
    });
}

int64_t KestalCOM::AP_QueryAll()
{
    Kestal_AP_QueryAllPropertyState();
    wait(isQueryAllComplete, deviceLinkConfig().accessPointCheckTimeout);
    if (nAPQueryAllStatus == kAPQueryPending)
        nAPQueryAllStatus = kAPQueryFailed; // the wait's bound passed first
    return nAPQueryAllStatus;
}

void KestalCOM::Kestal_QueryAllPropertyState()
{
    send(isQueryAllComplete, kQueryPath, "", deviceLinkConfig().httpTimeout, [this](bool ok, const std::string& body) {
        if (!ok) {
            platformLog("<* ** Error:" + body + " ** *>");
            return;
        }
        const bool halvy = body.find("Halvy") != std::string::npos;
        auto read4 = [&](uint32_t id, std::atomic<int32_t>* fields[4], bool skipDefault) {
            for (uint32_t kind = 1; kind <= 4; ++kind) {
                if (kind == 4 && skipDefault)
                    continue;
                // A missing tag leaves its field as it was.
                if (auto v = readTaggedValue(body, id | kind << 24))
                    *fields[kind - 1] = *v;
            }
        };
        std::atomic<int32_t>* brightness[4] = {&nMinBrightness, &nMaxBrightness, &nBrightness, &nDefaultBrightness};
        read4(kIdBrightness, brightness, halvy);
        if (halvy)
            nDefaultBrightness = 50;
        std::atomic<int32_t>* contrast[4] = {&nMinContrast, &nMaxContrast, &nContrast, &nDefaultContrast};
        read4(kIdContrast, contrast, false);
        std::atomic<int32_t>* saturation[4] = {&nMinSaturation, &nMaxSaturation, &nSaturation, &nDefaultSaturation};
        read4(kIdSaturation, saturation, false);
        std::atomic<int32_t>* hue[4] = {&nMinHue, &nMaxHue, &nHue, &nDefaultHue};
        read4(kIdHue, hue, false);
        if (!halvy) {
            std::atomic<int32_t>* plf[4] = {&nMinPowerLineFrequency, &nMaxPowerLineFrequency, &nPowerLineFrequency,
                                            &nDefaultPowerLineFrequency};
            read4(kIdPowerLineFrequency, plf, false);
        }
        // The backlight range feeds the menus' slider; read it when the camera sends it.
        std::atomic<int32_t>* backlight[4] = {&nMinBacklightCompensation, &nMaxBacklightCompensation,
                                              &nBacklightCompensation, &nDefaultBacklightCompensation};
        read4(kIdBacklight, backlight, false);
    });
}

void KestalCOM::QueryAllPropertyState()
{
    Kestal_QueryAllPropertyState();
    wait(isQueryAllComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::Kestal_GetFrameRate()
{
    send(isFrameRateComplete, kFrameRatePath, "", deviceLinkConfig().httpTimeout, [this](bool ok, const std::string& body) {
        nFrameRate = ok ? readLeadingInt(body) : 0;
        platformLog(platform::formatString("<* FrameRate: %d *>", int(nFrameRate)));
    });
}

int32_t KestalCOM::GetFrameRate()
{
    Kestal_GetFrameRate();
    wait(isFrameRateComplete, deviceLinkConfig().httpTimeout);
    return nFrameRate;
}

void KestalCOM::Kestal_GetResolution()
{
    platformLog("<* Kestal_GetResolution *>");
    send(isResolutionComplete, kResolutionPath, "", deviceLinkConfig().httpTimeout, [this](bool ok, const std::string& body) {
        nResolution = ok ? readLeadingInt(body) : 0;
        platformLog(platform::formatString("<* Resolution: %d *>", int(nResolution)));
    });
}

int32_t KestalCOM::GetResolution()
{
    Kestal_GetResolution();
    wait(isResolutionComplete, deviceLinkConfig().httpTimeout);
    return nResolution;
}

void KestalCOM::Kestal_SetResolution(int32_t code)
{
    send(isResolutionComplete, kResolutionPath, std::string("?").append(std::to_string(code)),
        deviceLinkConfig().httpTimeout, [code](bool, const std::string& body) {
            platformLog(platform::formatString("<* SetResolution %d: %s", int(code), body.c_str()));
        });
}

void KestalCOM::SetResolution(int32_t code)
{
    Kestal_SetResolution(code);
    wait(isResolutionComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::getTagged(std::atomic<bool>& flag, const std::string& path, uint32_t id, std::atomic<int32_t>& into,
                          std::function<void(const std::string&, int32_t)> log)
{
    send(flag, path, idQuery(id), deviceLinkConfig().httpTimeout, [&into, id, log](bool ok, const std::string& body) {
        if (!ok) {
            platformLog("<* ** Error:" + body + " ** *>");
            return;
        }
        auto v = readTaggedValue(body, id);
        if (!v) {
            platformLog("<* ** Error:reply without tag " + std::to_string(id) + " ** *>");
            return;
        }
        into = *v;
        if (log)
            log(body, *v);
    });
}

void KestalCOM::setValue(std::atomic<bool>& flag, const std::string& path, uint32_t id, uint32_t value,
                         std::function<void(const std::string&)> log)
{
    send(flag, path, idValueQuery(id, value), deviceLinkConfig().httpTimeout, [log](bool, const std::string& body) {
        if (log)
            log(body);
    });
}

void KestalCOM::Kestal_GetPowerLineFrequency()
{
    getTagged(isPowerLineFrequencyComplete, kPropertyPath, kIdPowerLineFrequency, nPowerLineFrequency,
              [](const std::string&, int32_t v) {
                  platformLog(platform::formatString("<* PowerLineFrequency: %d(%s) *>", int(v), std::to_string(v).c_str()));
              });
}

int32_t KestalCOM::GetPowerLineFrequency()
{
    Kestal_GetPowerLineFrequency();
    wait(isPowerLineFrequencyComplete, deviceLinkConfig().httpTimeout);
    return nPowerLineFrequency;
}

void KestalCOM::Kestal_GetBrightness()
{
    getTagged(isBrightnessComplete, kPropertyPath, kIdBrightness, nBrightness,
              [](const std::string&, int32_t v) { platformLog(platform::formatString("<* Brightness: %d *>", int(v))); });
}

int32_t KestalCOM::GetBrightness()
{
    Kestal_GetBrightness();
    wait(isBrightnessComplete, deviceLinkConfig().httpTimeout);
    return nBrightness;
}

void KestalCOM::Kestal_SetBrightness(uint32_t value)
{
    setValue(isBrightnessComplete, kPropertyPath, kIdBrightness, value);
}

void KestalCOM::SetBrightness(uint32_t value)
{
    Kestal_SetBrightness(value);
    wait(isBrightnessComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::Kestal_GetBacklight()
{
    getTagged(isBacklightComplete, kPropertyPath, kIdBacklight, nBacklightCompensation, [](const std::string& body, int32_t v) {
        platformLog(body);
        platformLog(platform::formatString("<* Backlight: %d *>", int(v)));
    });
}

int32_t KestalCOM::GetBacklight()
{
    Kestal_GetBacklight();
    wait(isBacklightComplete, deviceLinkConfig().httpTimeout);
    return nBacklightCompensation;
}

void KestalCOM::Kestal_SetBacklight(uint32_t value)
{
    setValue(isBacklightComplete, kPropertyPath, kIdBacklight, value, [](const std::string& body) { platformLog(body); });
}

void KestalCOM::SetBacklight(uint32_t value)
{
    Kestal_SetBacklight(value);
    wait(isBacklightComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::Kestal_GetFocus()
{
    send(isFocusComplete, kPropertyPath, idQuery(kIdFocus), deviceLinkConfig().httpTimeout, [this](bool ok, const std::string& body) {
        if (!ok) {
            platformLog("<* ** Error:" + body + " ** *>");
            return;
        }
        platformLog("GetFocus response:" + body);
        if (auto v = readTaggedValue(body, kIdFocus))
            nFocus = *v;
    });
}

int32_t KestalCOM::GetFocus()
{
    Kestal_GetFocus();
    wait(isFocusComplete, deviceLinkConfig().httpTimeout);
    return nFocus;
}

void KestalCOM::Kestal_SetFocus(uint32_t value)
{
    setValue(isFocusComplete, kPropertyPath, kIdFocus, value);
}

void KestalCOM::SetFocus(uint32_t value)
{
    Kestal_SetFocus(value);
    wait(isFocusComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::Kestal_GetRotate()
{
    getTagged(isRotateComplete, kCommandPath, kIdRotate, nRotate);
}

int32_t KestalCOM::GetRotate()
{
    Kestal_GetRotate();
    wait(isRotateComplete, deviceLinkConfig().httpTimeout);
    return nRotate;
}

void KestalCOM::Kestal_SetRotate(int32_t index)
{
    setValue(isRotateComplete, kCommandPath, kIdRotate, rotateValue(index));
}

void KestalCOM::SetRotate(int32_t index)
{
    Kestal_SetRotate(index);
    wait(isRotateComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::Kestal_GetLamp()
{
    getTagged(isLampComplete, kCommandPath, kIdLamp, nLamp,
              [](const std::string&, int32_t v) { platformLog(platform::formatString("<* Lamp: %d *>", int(v))); });
}

int32_t KestalCOM::GetLamp()
{
    Kestal_GetLamp();
    wait(isLampComplete, deviceLinkConfig().httpTimeout);
    return nLamp;
}

void KestalCOM::Kestal_SetLamp(int32_t level)
{
    setValue(isLampComplete, kCommandPath, kIdLamp, lampValue(level));
}

void KestalCOM::SetLamp(int32_t level)
{
    Kestal_SetLamp(level);
    wait(isLampComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::Kestal_GetFreeze()
{
    getTagged(isFreezeComplete, kCommandPath, kIdFreeze, nFreeze,
              [](const std::string&, int32_t v) { platformLog(platform::formatString("<* Freeze: %d *>", int(v))); });
}

int32_t KestalCOM::GetFreeze()
{
    Kestal_GetFreeze();
    wait(isFreezeComplete, deviceLinkConfig().httpTimeout);
    return nFreeze;
}

void KestalCOM::Kestal_SetFreeze(int32_t state)
{
    setValue(isFreezeComplete, kCommandPath, kIdFreeze, freezeValue(state), [state](const std::string& body) {
        platformLog(platform::formatString("<* SetFreeze %d -> %s *>", int(state), body.c_str()));
    });
}

void KestalCOM::SetFreeze(int32_t state)
{
    Kestal_SetFreeze(state);
    wait(isFreezeComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::Kestal_GetOneTouchAF()
{
    getTagged(isOneTouchAFComplete, kCommandPath, kIdOneTouchAF, nOneTouchAF);
}

int32_t KestalCOM::GetOneTouchAF()
{
    Kestal_GetOneTouchAF();
    wait(isOneTouchAFComplete, deviceLinkConfig().httpTimeout);
    return nOneTouchAF;
}

void KestalCOM::Kestal_SetOneTouchAF(int32_t state)
{
    setValue(isOneTouchAFComplete, kCommandPath, kIdOneTouchAF, oneTouchAFValue(state));
}

void KestalCOM::SetOneTouchAF(int32_t state)
{
    Kestal_SetOneTouchAF(state);
    wait(isOneTouchAFComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::Kestal_SetZoomIn()
{
    setValue(isZoomInComplete, kCommandPath, kIdZoomIn, 131090);
}

void KestalCOM::SetZoomIn()
{
    Kestal_SetZoomIn();
    wait(isZoomInComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::Kestal_SetZoomOut()
{
    setValue(isZoomOutComplete, kCommandPath, kIdZoomOut, 131091);
}

void KestalCOM::SetZoomOut()
{
    Kestal_SetZoomOut();
    wait(isZoomOutComplete, deviceLinkConfig().httpTimeout);
}

void KestalCOM::GetFPS_withPLF(int32_t powerLine, int32_t frameRate)
{
    int fps = 30;
    if (powerLine == 2 && frameRate == 2)
        fps = 30;
    else if (powerLine == 2 && frameRate == 3)
        fps = 60;
    else if (powerLine == 1 && frameRate == 2)
        fps = 25;
    else if (powerLine == 1 && frameRate == 3)
        fps = 50;
    nFPS = fps;
    platformLog(platform::formatString("FPS: %d", fps));
}

