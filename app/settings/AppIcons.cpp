#include "settings/AppIcons.h"

#include "core/Resources.h"
#include "settings/KlemAnswerButton.h"

#include <QFile>

#include <map>

namespace {

// Desktop theme names of the same meaning; the theme's picture is used when it has one.
const std::map<std::string, const char*>& themeNames()
{
    static const std::map<std::string, const char*> names = {
        {"FilePicture", "image-x-generic"},
        {"FilePDF", "application-pdf"},
        {"FileVideo", "video-x-generic"},
    };
    return names;
}

QString iconFile(const std::string& name)
{
    return QString::fromStdString((resourcesFolder() / "icons" / (name + ".svg")).string());
}

} // namespace

bool hasAppIcon(const std::string& name) { return !name.empty() && QFile::exists(iconFile(name)); }

QIcon appIcon(const std::string& name)
{
    QIcon own = hasAppIcon(name) ? QIcon(iconFile(name)) : QIcon();
    if (auto it = themeNames().find(name); it != themeNames().end())
        return QIcon::fromTheme(it->second, own);
    return own;
}

QPixmap appPixmap(const std::string& name, int size)
{
    const QIcon icon = appIcon(name);
    return icon.isNull() ? QPixmap() : icon.pixmap(size, size);
}

void setButtonIcon(KlemAnswerButton& button, const std::string& name, int size)
{
    button.setIconSize(QSize(size, size));
    button.setIcon(appIcon(name));
}

void setButtonImages(KlemAnswerButton& button, const std::string& base, int size)
{
    button.setIconSize(QSize(size, size));
    const QPixmap normal = appPixmap(base + "_Normal", size), hover = appPixmap(base + "_Hover", size),
                  pressed = appPixmap(base + "_Pressed", size);
    button.setNormalImage(normal);
    button.setHoverImage(hover);
    button.setHighlightImage(pressed);
    button.setSelectedImage(pressed);
    button.updateButtonApperaceWithState(button.buttonState());
}
