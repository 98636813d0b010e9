// A UVC camera's control replies (info, ranges, defaults, extension-unit words and texts) are
// whatever its firmware sends: the controller must take any reply, or a failed request, at any
// point of its start-up and of every query it makes.
#include "devices/VVUVCController.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Answers each request from the input: one byte says whether it fails and how many bytes
// come back, then the reply bytes; a used-up input fails every further request.
class ReplayTransport : public devices::UvcTransport {
public:
    ReplayTransport(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t interfaceNumber() const override { return 0; }
    bool controlRequest(devices::DeviceRequest& r) override
    {
        r.wLenDone = 0;
        if (at_ >= size_)
            return false;
        const uint8_t head = data_[at_++];
        if (head & 0x80)
            return false;
        if (r.bmRequestType & 0x80) {
            const size_t wanted = (head & 0x40) ? r.wLength : std::min<size_t>(head & 0x3F, r.wLength);
            const size_t n = std::min(wanted, size_ - at_);
            if (r.pData && r.wLength)
                std::memset(r.pData, 0, r.wLength);
            if (r.pData && n)
                std::memcpy(r.pData, data_ + at_, n);
            at_ += n;
            r.wLenDone = uint32_t(n);
        } else {
            r.wLenDone = r.wLength;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int extensionUnit = (data[0] & 1) ? 4 : -1;
    VVUVCController c(std::make_unique<ReplayTransport>(data + 1, size - 1), 0x01200000, 1, 3, extensionUnit);
    (void)c.get_Kestal_LampControl();
    (void)c.get_Kestal_Rotate();
    (void)c.get_Kestal_FirmwareVersion();
    (void)c.get_Morun_FirmwareVersion();
    (void)c.delvar_7618_GetVID();
    (void)c.delvar_7618_GetPID();
    (void)c.delvar_7618_GetVersion();
    (void)c.delvar_7618_GetProductName();
    (void)c.delvar_7618_GetSN();
    (void)c.delvar_7618_ReadCommand(64, (data[0] & 2) != 0);
    (void)c.delvar_2066_GetSN();
    (void)c.delvar_2066_GetVersion();
    (void)c.delvar_Sonix_GetVersion();
    c.delvar_GetFWVersion();
    c.setFocus(c.maxFocus() + 1);
    c.setZoom(c.minZoom() - 1);
    c.setWhiteBalance(int64_t(1) << 40);
    c.setAutoExposureMode(data[0]);
    const auto snapshot = c.createSnapshot();
    c.loadSnapshot(&snapshot);
    c.resetParamsToDefaults();
    // The text helpers on the raw bytes.
    (void)devices::wordText(data, size, (data[0] & 4) != 0);
    (void)devices::hexToNSString(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
