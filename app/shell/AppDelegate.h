// The application's delegate: menu titles at launch, the offer to save unsaved whiteboard pages
// when the program quits, and the screen-capture helpers. Plain C++: the Qt side shows the
// panel and the messages through the functions below.
#pragma once

#include <QImage>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class AppDelegate {
public:
    struct MenuTitles {
        std::string app, about, hide, hideOthers, showAll, quit, view, window, minimize, zoom, bringAllToFront, help;
    };
    enum class TerminateReply { TerminateNow, TerminateLater };
    enum SaveFormat { SaveAsPDF = 0, SaveAsJPG = 1 };
    struct SaveChoice {
        bool confirmed = false;
        std::string path; // the chosen file
        int format = SaveAsPDF;
    };

    // Shows the quit-time save panel (message, accessory texts) and calls back with the choice.
    std::function<void(const std::string& message, const std::string& formatLabel, const std::string& cancelNote,
                       std::function<void(SaveChoice)> done)>
        runSavePanel;
    // Tells the user something went wrong.
    std::function<void(const std::string& message)> tellUser;
    // The answer to a quit that was answered "later".
    std::function<void(bool terminate)> replyToApplicationShouldTerminate;

    MenuTitles applicationDidFinishLaunching();
    TerminateReply applicationShouldTerminate();
    void applicationWillTerminate();
    bool applicationShouldTerminateAfterLastWindowClosed();
    bool applicationSupportsSecureRestorableState() const { return true; }

    bool isNeedSaveAllPages() const;
    static std::string func_FindDateTime_String();
    // The name field after the format pop-up changed: its text with "pdf" or "jpg" appended.
    static std::string PopUpButton_SaveAs_SubType_click(const std::string& nameField, int index);
    // "<base>_<date>_p<i>.jpg", the page number zero-padded when there are 10, 100 or 1000 pages.
    static std::string jpegPageFile(const std::string& base, const std::string& date, size_t index, size_t count);

    // Writes one page; false when the picture is empty or the file cannot be written.
    bool savePageToJpegFile_withPage(size_t index, const std::string& path);
    // Each page to its own JPEG file; the indexes of the pages that could not be written.
    std::vector<size_t> saveAllPagesAsJpeg(const std::string& chosenPath);
    // All pages as one PDF; false when the document could not be written.
    bool saveAllPagesAsPdf(const std::string& path);
    // The save panel's answer: saves, and on success (or a cancel) lets the program quit. A page
    // that could not be written stays unsaved, the user is told, and the panel is offered again.
    void handleSaveChoice(const SaveChoice& choice);

    // Captures the whole screen into nsImage_FullScreenCapture.
    static bool canRecordScreen();
    static void get_Screenshot_FullSize_to_ImageView_Wallpaper();
};
