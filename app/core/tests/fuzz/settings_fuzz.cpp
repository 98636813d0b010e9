// The settings document is read from the user's shared folder, where other programs and older
// versions write it too: any document must load into the shared state or be set aside, and the
// colour archive it holds must read as a colour or as none.
#include "core/ColorArchive.h"
#include "core/GlobalVar.h"
#include "core/SettingsLoader.h"
#include "core/WorkingFolders.h"
#include "platform/tests/fuzz/MemoryFile.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MemoryFile file(data, size);
    if (file.ok())
        (void)settingsDocumentVersion(file.path());

    auto& gv = GlobalVar::sharedInstance();
    auto parsed = platform::parsePropertyList(std::string(reinterpret_cast<const char*>(data), size));
    if (auto* root = std::get_if<platform::PValue>(&parsed); root && root->isDict())
        gv.setPlistSettingsData(std::move(*root));
    else
        gv.setPlistSettingsData(std::nullopt);
    getSettingsPlist_ToGlobalVar();
    (void)unarchiveColor(gv.dataApp_ColorOption_Color());
    // The archive alone, as the colour option stores it.
    (void)unarchiveColor(std::vector<uint8_t>(data, data + size));
    return 0;
}
