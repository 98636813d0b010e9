#include "shell/AppDelegate.h"

#include "core/GlobalVar.h"
#include "core/Log.h"
#include "core/WhiteboardRecords.h"
#include "platform/LocalTime.h"
#include "platform/LocalizedStrings.h"
#include "platform/StringFormat.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QScreen>

#include <cstdio>
#include <ctime>
#include <filesystem>

using platform::tr;

AppDelegate::MenuTitles AppDelegate::applicationDidFinishLaunching()
{
    const std::string t = tr("App_Title");
    MenuTitles m;
    m.app = t;
    m.about = tr("Menu_About") + " " + t;
    m.hide = tr("Menu_Hide");
    m.hideOthers = tr("Menu_HideOthers");
    m.showAll = tr("Menu_ShowAll");
    m.quit = tr("Menu_Quit") + " " + t;
    m.view = tr("Menu_View");
    m.window = tr("Menu_Window");
    m.minimize = tr("Menu_Minimize");
    m.zoom = tr("Menu_Zoom");
    m.bringAllToFront = tr("Menu_BringAllToFront");
    m.help = tr("Menu_Help");

    auto& gv = GlobalVar::sharedInstance();
    gv.arrayWBPageObjs_ensure()->removeAll();
    gv.setIndexOfSelectedWBPage(-1);
    return m;
}

bool AppDelegate::isNeedSaveAllPages() const
{
    auto pages = GlobalVar::sharedInstance().arrayWBPageObjs();
    if (!pages)
        return false;
    for (auto& page : pages->items())
        if (page && !page->isSaved)
            return true;
    return false;
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate()
{
    platformLog("<* applicationShouldTerminate *>");
    if (!isNeedSaveAllPages() || !runSavePanel)
        return TerminateReply::TerminateNow;
    const std::string message = tr("Whiteboard") + " : " + tr("Save All Pages As");
    const std::string formatLabel = tr("Output Format") + ": ";
    const std::string cancelNote =
        tr("Cancel") + " : " + tr("Without saving") + ", & '" + tr("Menu_Quit") + " " + tr("App_Title") + "'.";
    runSavePanel(message, formatLabel, cancelNote, [this](SaveChoice choice) { handleSaveChoice(choice); });
    return TerminateReply::TerminateLater;
}

void AppDelegate::handleSaveChoice(const SaveChoice& choice)
{
    if (choice.confirmed) {
        std::string failure;
        if (choice.format == SaveAsJPG) {
            const auto failed = saveAllPagesAsJpeg(choice.path);
            if (!failed.empty())
                failure = tr("Some pages could not be saved.") + " (" + std::to_string(failed.size()) + ")";
        } else if (!saveAllPagesAsPdf(choice.path)) {
            failure = tr("The pages could not be saved.");
        }
        if (!failure.empty()) {
            // Quitting now would lose the pages: tell the user and offer the panel again.
            if (tellUser)
                tellUser(failure + "\n" + choice.path);
            if (applicationShouldTerminate() == TerminateReply::TerminateLater)
                return;
        }
    }
    if (replyToApplicationShouldTerminate)
        replyToApplicationShouldTerminate(true);
}

void AppDelegate::applicationWillTerminate() { platformLog("<* applicationWillTerminate *>"); }

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    platformLog("<* applicationShouldTerminateAfterLastWindowClosed *>");
    return true;
}

std::string AppDelegate::func_FindDateTime_String()
{
    return platform::localTimeString("%Y%m%d_%H%M%S");
}

std::string AppDelegate::PopUpButton_SaveAs_SubType_click(const std::string& nameField, int index)
{
    return nameField + (index == 0 ? ".pdf" : ".jpg");
}

std::string AppDelegate::jpegPageFile(const std::string& base, const std::string& date, size_t index, size_t count)
{
    const char* fmt = count >= 1000 ? "%s_%s_p%04zu%s" : count >= 100 ? "%s_%s_p%03zu%s" : count >= 10 ? "%s_%s_p%02zu%s" : "%s_%s_p%zu%s";
    return platform::formatString(fmt, base.c_str(), date.c_str(), index, ".jpg");
}

bool AppDelegate::savePageToJpegFile_withPage(size_t index, const std::string& path)
{
    auto pages = GlobalVar::sharedInstance().arrayWBPageObjs();
    auto page = pages ? pages->at(int64_t(index)) : nullptr;
    if (!page || page->nsImage_Thumb.isNull())
        return false;
    const int64_t q = integerValue(GlobalVar::sharedInstance().strSettings_Snapshot_Quality_Current());
    const int quality = q == 2 ? 95 : q == 1 ? 75 : 50;
    return page->nsImage_Thumb.convertToFormat(QImage::Format_RGB32).save(QString::fromStdString(path), "JPG", quality);
}

std::vector<size_t> AppDelegate::saveAllPagesAsJpeg(const std::string& chosenPath)
{
    const std::string base = chosenPath.substr(0, chosenPath.find(".jpg"));
    const std::string date = func_FindDateTime_String();
    auto pages = GlobalVar::sharedInstance().arrayWBPageObjs();
    const size_t count = pages ? pages->count() : 0;
    std::vector<size_t> failed;
    for (size_t i = 0; i < count; ++i) {
        if (savePageToJpegFile_withPage(i, jpegPageFile(base, date, i, count))) {
            if (auto page = pages->at(int64_t(i)))
                page->isSaved = true;
        } else {
            failed.push_back(i);
        }
    }
    return failed;
}

bool AppDelegate::saveAllPagesAsPdf(const std::string& path)
{
    auto pages = GlobalVar::sharedInstance().arrayWBPageObjs();
    const auto items = pages ? pages->items() : std::vector<std::shared_ptr<MyWBPageObjs>>{};
    if (items.empty())
        return false;
    {
        QPdfWriter writer(QString::fromStdString(path));
        writer.setResolution(72); // one point per pixel, as the page pictures are laid out
        QPainter painter;
        bool first = true;
        for (auto& page : items) {
            const QImage image = page ? page->nsImage_Thumb : QImage();
            const QSizeF size = image.isNull() ? QSizeF(1024, 768) : QSizeF(image.size());
            writer.setPageSize(QPageSize(size, QPageSize::Point));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            if (first) {
                if (!painter.begin(&writer))
                    return false;
                first = false;
            } else if (!writer.newPage()) {
                return false;
            }
            if (!image.isNull())
                painter.drawImage(QRectF(QPointF(0, 0), size), image);
        }
        if (!painter.end())
            return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || std::filesystem::file_size(path, ec) == 0)
        return false;
    for (auto& page : items)
        if (page)
            page->isSaved = true;
    return true;
}

bool AppDelegate::canRecordScreen()
{
    // The X server lets every client read the screen.
    return QGuiApplication::primaryScreen() != nullptr;
}

void AppDelegate::get_Screenshot_FullSize_to_ImageView_Wallpaper()
{
    (void)canRecordScreen();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        GlobalVar::sharedInstance().setNsImage_FullScreenCapture(screen->grabWindow(0).toImage());
}
