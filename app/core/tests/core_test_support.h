// A temporary home for one test: public, documents and configuration folders under a fresh
// temporary folder, set through the SOLVIK_*_DIR overrides and removed afterwards.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path publicDir() const { return root_ / "Public"; }
    std::filesystem::path documentsDir() const { return root_ / "Documents"; }
    std::filesystem::path configDir() const { return root_ / "config"; }

private:
    std::filesystem::path root_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The test program's event loop on this (main) thread, made once.
void ensureApp();
// Runs the event loop until the condition holds or the bound (10 s unless given) passes; returns
// the condition.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 10000);
// Resets the GlobalVar fields the shell sets, so tests do not see each other's state.
void resetShellState();
// An empty whiteboard (no pages, none selected) whose output goes to the home's Documents folder.
void startWithAnEmptyWhiteboard(const TempHome& home);
