// A picture read through the program's document road of the kit's core framework, as the
// Visualizer reads a captured or brought-in page: load, deskew, the source type (a photograph's
// perspective corrected), recognition. Prints the page's text; standard error says the source
// type and the resolution the recognition read at.
// --orientation turns on orientation detection and turning, as the Visualizer sets its
// recognizers; without it a turned page is read as it lies. --picture FILE writes the page as the
// road hands it to the recognition (after deskew and perspective), a PNG, to compare with what
// another road hands it.
//
// usage: qune15_road --resources DIR [--lang eng|deu|fra|ita|nld|por|spa|swe|ell|rus] [--orientation]
//                    [--picture FILE] PICTURE
#include "Qune15/Qune15.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

using namespace Qune;

int main(int argc, char** argv)
{
    const std::map<std::string, QUNE_LANGUAGE> languages = {{"eng", 0}, {"deu", 1}, {"fra", 2}, {"ita", 4},
                                                            {"nld", 9}, {"por", 18}, {"spa", 45}, {"swe", 123},
                                                            {"ell", 14}, {"rus", 77}};
    std::string resources, picture, language = "eng", dump;
    bool orientation = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--resources") && i + 1 < argc)
            resources = argv[++i];
        else if (!std::strcmp(argv[i], "--lang") && i + 1 < argc)
            language = argv[++i];
        else if (!std::strcmp(argv[i], "--orientation"))
            orientation = true;
        else if (!std::strcmp(argv[i], "--picture") && i + 1 < argc)
            dump = argv[++i];
        else if (picture.empty() && argv[i][0] != '-')
            picture = argv[i];
        else
            picture.clear(), i = argc;
    }
    const auto code = languages.find(language);
    if (resources.empty() || picture.empty() || code == languages.end()) {
        std::fprintf(stderr, "usage: qune15_road --resources DIR [--lang eng|deu|fra|ita|nld|por|spa|swe|ell|rus] [--orientation]\n"
                             "                   [--picture FILE] PICTURE\n");
        return 2;
    }
    try {
        CQUNESetup::SetResourceFolder(resources.c_str());
        CQUNE engine = CQUNE::Create();
        const QUNE_LANGUAGE chosen = code->second;
        CPageRecognition recognition = CPageRecognition::Create(engine);
        recognition.SetContext(
            COcrContext::Create(&chosen, 1, TEXT_TYPE_NORMAL, TEXT_SPACING_AUTO, 0, TEXT_DIRECTION_LEFT_TO_RIGHT));
        if (orientation)
            recognition.SetOrientationDetection(1, 1);
        CPage page = CPage::Create(engine);
        page.LoadSourceImage(picture.c_str(), 1, 0);
        const uint32_t declared = page.GetResolution();
        CDeskew::Create(engine).Deskew(page);
        const bool photo = CImageSource::Create(engine).GetSourceType(picture.c_str()) != QUNE_SOURCE_FLAT_PAGE;
        if (photo) {
            CPerspective perspective = CPerspective::Create(engine, page);
            QUNE_PERSPECTIVE_CORNERS corners;
            perspective.GetCorners(corners);
            perspective.Correct(corners);
        }
        if (!dump.empty())
            page.SaveSourceImage(dump.c_str(), QUNE_IMAGE_FILE_FORMAT_PNG, CImageOptions());
        recognition.RecognizePage(page, QUNE_ENGINE_DEFAULT, nullptr, 1);
        std::fputs(page.GetText().c_str(), stdout);
        std::fprintf(stderr, "qune15_road: %s, declared %u dpi, read at %u dpi\n", photo ? "photograph" : "flat page",
                     declared, page.GetResolution());
        return 0;
    } catch (const CQUNEException& e) {
        std::fprintf(stderr, "qune15_road: %s (%d)\n", e.GetErrorMessage(), e.GetErrorCode());
        return 1;
    }
}
