#include "core/ColorArchive.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "drawing/PackedColor.h"
#include "platform/PropertyList.h"

#include <cmath>
#include <string>

using platform::PValue;

namespace {

constexpr drawing::RGBA kStartColour{1, 0, 0, 1};

struct Component {
    const char* key;
    double drawing::RGBA::*field;
};
constexpr Component kComponents[] = {{"Red", &drawing::RGBA::red}, {"Green", &drawing::RGBA::green},
    {"Blue", &drawing::RGBA::blue}, {"Alpha", &drawing::RGBA::alpha}};

} // namespace

std::vector<uint8_t> archiveColor(const drawing::RGBA& colour)
{
    PValue d = PValue::dict();
    for (const Component& c : kComponents)
        d.set(c.key, colour.*c.field);
    const std::string xml = platform::toXml(d);
    return std::vector<uint8_t>(xml.begin(), xml.end());
}

std::optional<drawing::RGBA> unarchiveColorComponents(const std::vector<uint8_t>& data)
{
    if (data.empty())
        return std::nullopt;
    auto parsed = platform::parsePropertyList(std::string(data.begin(), data.end()));
    auto* d = std::get_if<PValue>(&parsed);
    if (!d || !d->isDict())
        return std::nullopt;
    drawing::RGBA colour;
    for (const Component& c : kComponents) {
        const PValue* v = d->find(c.key);
        auto real = v ? v->asReal() : std::nullopt;
        if (!real || !std::isfinite(*real) || *real < 0 || *real > 1)
            return std::nullopt;
        colour.*c.field = *real;
    }
    return colour;
}

std::vector<uint8_t> archiveColor(uint32_t argb) { return archiveColor(drawing::colorWithRGBA(argb)); }

std::optional<uint32_t> unarchiveColor(const std::vector<uint8_t>& data)
{
    auto colour = unarchiveColorComponents(data);
    if (!colour)
        return std::nullopt;
    return drawing::packedARGB(*colour);
}

drawing::RGBA startAnnotationColour(const GlobalVar& gv)
{
    if (integerValue(gv.strApp_ColorOption_isSet()) == 0)
        return kStartColour;
    return unarchiveColorComponents(gv.dataApp_ColorOption_Color()).value_or(kStartColour);
}

bool saveAnnotationColour(GlobalVar& gv, const drawing::RGBA& colour)
{
    const std::vector<uint8_t> data = archiveColor(colour);
    gv.setDataApp_ColorOption_Color(data);
    const bool saved = gv.editPlistSettings([&](PValue* root) {
        PValue* option = root ? root->find("App") : nullptr;
        option = option ? option->find("ColorOption") : nullptr;
        if (!option || !option->isDict())
            return;
        option->set("Color", PValue::Data{data});
        option->set("isSet", "1");
    });
    gv.setStrApp_ColorOption_isSet("1");
    return saved;
}
