#pragma once
// The external updater: DoUpdate(owner window, descriptor URL) of the updater
// library, which returns at once and does its work on a thread of its own,
// and CancelUpdate(), which ends that work when the program ends.
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

class QLibrary;

namespace velmora {

// The updater library beside the program ("Update.dll" on Windows).
QString UpdaterLibraryPath(const QString& exeDir);

class TUpdater {
public:
    TUpdater();
    ~TUpdater();
    TUpdater(const TUpdater&) = delete;
    TUpdater& operator=(const TUpdater&) = delete;

    // Loads the library and calls DoUpdate. A missing library, or one without
    // DoUpdate, is skipped silently: the program runs without its updater.
    // Returns whether DoUpdate was called. The library stays loaded.
    bool Start(const QString& libraryPath, std::uintptr_t ownerWindow, const std::string& url);
    // Ends the updater's work without waiting on the network (its
    // CancelUpdate). Returns whether none of it runs any more.
    bool Stop();

private:
    std::unique_ptr<QLibrary> FLibrary;
};

} // namespace velmora
