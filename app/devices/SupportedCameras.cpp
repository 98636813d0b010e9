#include "devices/SupportedCameras.h"

#include <array>
#include <cstdio>

namespace devices {

namespace {

struct Row {
    const char* name;
    uint16_t productId;
    const char* euClass;
    bool lamp, freeze, rotate;
    const char* audioName;
    int swWidth, swHeight; // 0: no software-interpolated size
    const char* swName;
};

static constexpr std::array ROWS = {
    Row{"Tellum Desk 5", 0x0b18, "Ombrel", false, false, false, "Tellum Desk 5 Audio", 4160, 3120, "13MP"},
    Row{"Tellum Desk 5 Plus", 0x0c6c, "Halvy", true, false, false, "Tellum Desk 5 Plus Audio", 0, 0, nullptr},
    Row{"Tellum Desk 5 Office", 0x0c5c, "Halvy", true, true, true, "Tellum Desk 5 Office Audio", 0, 0, nullptr},
    Row{"Tellum Desk", 0x0b5d, "Selvan", false, false, false, "Tellum Desk Audio", 4160, 3120, "13MP"},
};
static_assert(ROWS.size() == 4);

} // namespace

std::string modelIdDecimal(uint16_t vendorId, uint16_t productId)
{
    return "UVC Camera VendorID_" + std::to_string(vendorId) + " ProductID_" + std::to_string(productId);
}

std::string modelIdHex(uint16_t vendorId, uint16_t productId)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "UVC Camera VendorID_%04x ProductID_%04x", vendorId, productId);
    return buf;
}

std::string audioModelId(const std::string& name, uint16_t vendorId, uint16_t productId)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, ":%04X:%04X", vendorId, productId);
    return name + buf;
}

std::vector<MyVideo2Ptr> supportedCameraRows(uint16_t vendorId)
{
    std::vector<MyVideo2Ptr> rows;
    for (const Row& r : ROWS) {
        auto v = std::make_shared<MyVideo2>();
        v->strLocalizedName_Video = r.name;
        v->strModelID_Video_Dec = modelIdDecimal(vendorId, r.productId);
        v->strModelID_Video_Hex = modelIdHex(vendorId, r.productId);
        v->lVID = vendorId;
        v->lPID = r.productId;
        v->nDefaultResolutionWidth = 3840;
        v->nDefaultResolutionHeight = 2160;
        v->strEU_Class = r.euClass;
        v->isSupportEU_OneButtonAF = true;
        v->isSupportEU_Lamp = r.lamp;
        v->isSupportEU_Freeze = r.freeze;
        v->isSupportEU_Rotate = r.rotate;
        v->isInclude_Audio = true;
        v->strLocalizedName_Audio = r.audioName;
        v->strModelID_Audio_Hex = audioModelId(r.audioName, vendorId, r.productId);
        if (r.swWidth) {
            v->isSupportSWInterpolation = true;
            v->nSWInterpolationWidth = r.swWidth;
            v->nSWInterpolationHeight = r.swHeight;
            v->strSWInterpolationMP = r.swName;
        }
        rows.push_back(std::move(v));
    }
    return rows;
}

MyVideo2Ptr matchSupportedCamera(const std::vector<MyVideo2Ptr>& rows, const std::string& deviceName,
                                 const std::string& deviceModelId)
{
    for (const auto& row : rows)
        if (deviceName.find(row->strLocalizedName_Video) != std::string::npos &&
            deviceModelId.find(row->strModelID_Video_Dec) != std::string::npos)
            return row;
    return nullptr;
}

} // namespace devices
