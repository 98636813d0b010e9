#include "core/ModeWindowFrame.h"

#include "core/GlobalVar.h"

std::optional<QRect> lastModeWindowFrame()
{
    const platform::CGRect last = GlobalVar::sharedInstance().rectWindowPos();
    if (!(last.size.width > 0 && last.size.height > 0)) // zero until a mode window stored one
        return std::nullopt;
    return QRect(int(last.origin.x), int(last.origin.y), int(last.size.width), int(last.size.height));
}

void storeModeWindowFrame(const QRect& area)
{
    GlobalVar::sharedInstance().setRectWindowPos(
        { { double(area.x()), double(area.y()) }, { double(area.width()), double(area.height()) } });
}

