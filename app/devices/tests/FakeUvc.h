// A camera behind the UVC request path: controls by (unit, selector) with an info byte and
// values as little-endian bytes, replies queued per request, and a record of every request.
#pragma once

#include "devices/UvcTransport.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

struct RecordedRequest {
    uint8_t bmRequestType, bRequest;
    uint16_t wValue, wIndex, wLength;
    std::vector<uint8_t> data; // what was sent (set requests)
    bool operator==(const RecordedRequest&) const = default;
};

struct FakeControl {
    uint8_t info = 0x03;
    std::vector<uint8_t> cur, min, max, def; // empty: that request fails
};

struct FakeCameraState {
    std::map<std::pair<int, int>, FakeControl> controls; // (unit, selector)
    std::deque<std::vector<uint8_t>> getReplies;          // for requests to other units
    std::vector<RecordedRequest> requests;
    bool failAll = false;
    int failAtRequest = -1; // index of the request that fails
};

class FakeTransport : public devices::UvcTransport {
public:
    FakeTransport(std::shared_ptr<FakeCameraState> state, uint8_t interfaceNumber = 0)
        : state_(std::move(state)), interfaceNumber_(interfaceNumber) {}
    uint8_t interfaceNumber() const override { return interfaceNumber_; }
    bool controlRequest(devices::DeviceRequest& r) override
    {
        RecordedRequest rec{r.bmRequestType, r.bRequest, r.wValue, r.wIndex, r.wLength, {}};
        if (r.bmRequestType == 0x21 && r.pData)
            rec.data.assign(r.pData, r.pData + r.wLength);
        state_->requests.push_back(rec);
        if (state_->failAll || int(state_->requests.size()) - 1 == state_->failAtRequest)
            return false;
        auto it = state_->controls.find({r.wIndex >> 8, r.wValue >> 8});
        if (it == state_->controls.end()) {
            if (r.bmRequestType == 0xA1 && !state_->getReplies.empty()) {
                auto reply = state_->getReplies.front();
                state_->getReplies.pop_front();
                std::memset(r.pData, 0, r.wLength);
                std::memcpy(r.pData, reply.data(), std::min<size_t>(reply.size(), r.wLength));
            }
            r.wLenDone = r.wLength;
            return true;
        }
        FakeControl& c = it->second;
        const std::vector<uint8_t>* src = nullptr;
        switch (r.bRequest) {
        case 0x86: info_ = {c.info}; src = &info_; break;
        case 0x81: src = &c.cur; break;
        case 0x82: src = &c.min; break;
        case 0x83: src = &c.max; break;
        case 0x87: src = &c.def; break;
        case 0x01:
            c.cur.assign(r.pData, r.pData + r.wLength);
            r.wLenDone = r.wLength;
            return true;
        default: return false;
        }
        if (src->empty())
            return false;
        size_t n = std::min<size_t>(src->size(), r.wLength);
        std::memcpy(r.pData, src->data(), n);
        r.wLenDone = uint32_t(n);
        return true;
    }

private:
    std::shared_ptr<FakeCameraState> state_;
    uint8_t interfaceNumber_;
    std::vector<uint8_t> info_;
};

// A USB bus with one camera at a location, whose descriptor tree is given.
class FakeUsbPlatform : public devices::UsbPlatform {
public:
    std::vector<Device> attached;
    std::map<uint32_t, devices::DescriptorNode> trees;
    std::shared_ptr<FakeCameraState> camera = std::make_shared<FakeCameraState>();
    bool hasVideoControl = true;
    std::vector<Device> devices() override { return attached; }
    std::optional<devices::DescriptorNode> probe(uint32_t location) override
    {
        auto it = trees.find(location);
        if (it == trees.end())
            return std::nullopt;
        return it->second;
    }
    std::unique_ptr<devices::UvcTransport> openVideoControl(const Device&) override
    {
        if (!hasVideoControl)
            return nullptr;
        return std::make_unique<FakeTransport>(camera, 0);
    }
};
