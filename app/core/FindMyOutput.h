// The lister of the output folder whose files fill the output tables of the three modes.
#pragma once

#include "core/SharedArray.h"

#include <memory>
#include <string>

struct OutputPathFile {
    std::string title; // the file name
    std::string path;  // folder + "/" + name
};

class FindMyOutput {
public:
    // Refills arrayOutputPathFile with the folder's regular files whose lower-cased name contains
    // a picture, PDF or video extension, oldest first. An unreadable folder gives an empty list.
    void findFilesIn(const std::string& folder);

    std::shared_ptr<SharedArray<OutputPathFile>> arrayOutputPathFile() const { return arrayOutputPathFile_; }

private:
    std::shared_ptr<SharedArray<OutputPathFile>> arrayOutputPathFile_;
};
