#include "app/uUpdater.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <string>

namespace velmora {

QString UpdaterLibraryPath(const QString& exeDir) {
#ifdef _WIN32
    return QDir(exeDir).filePath("Update.dll");
#else
    return QDir(exeDir).filePath("Update.so");
#endif
}

TUpdater::TUpdater() = default;

// The library is never unloaded: a thread of it may still be ending.
TUpdater::~TUpdater() = default;

bool TUpdater::Start(const QString& libraryPath, std::uintptr_t ownerWindow,
                     const std::string& url) {
    using TDoUpdate = void (*)(std::uintptr_t, const char*);
    // Only the file itself: no search along the library path for another one.
    if (!QFileInfo(libraryPath).isFile())
        return false;
    auto library = std::make_unique<QLibrary>(QFileInfo(libraryPath).absoluteFilePath());
    auto doUpdate = reinterpret_cast<TDoUpdate>(library->resolve("DoUpdate"));
    if (!doUpdate)
        return false;
    FLibrary = std::move(library);
    doUpdate(ownerWindow, url.c_str());
    return true;
}

bool TUpdater::Stop() {
    using TCancelUpdate = int (*)();
    if (!FLibrary)
        return true;
    auto cancel = reinterpret_cast<TCancelUpdate>(FLibrary->resolve("CancelUpdate"));
    return cancel && cancel() != 0;
}

} // namespace velmora
