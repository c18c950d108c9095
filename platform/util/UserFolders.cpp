#include "platform/util/UserFolders.h"

#include "platform/util/Files.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#endif

namespace velmora {
namespace fs = std::filesystem;

#ifndef _WIN32
namespace {

fs::path AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value || !fs::path(value).is_absolute())
        return {};
    return value;
}

fs::path HomeFolder() {
    if (fs::path home = AbsoluteVariable("HOME"); !home.empty())
        return home;
    if (const passwd* entry = ::getpwuid(::getuid());
        entry && entry->pw_dir && *entry->pw_dir && fs::path(entry->pw_dir).is_absolute())
        return entry->pw_dir;
    return {};
}

} // namespace
#endif

fs::path UserFolder(TUserFolder kind) {
#ifdef _WIN32
    // Windows' own per-user folders: the local one for what can be made
    // again, the roaming one for what the user keeps.
    const wchar_t* value = ::_wgetenv(kind == ufCache ? L"LOCALAPPDATA" : L"APPDATA");
    if (value && *value && fs::path(value).is_absolute())
        return value;
    return {};
#else
    static constexpr struct {
        const char* Variable;
        const char* BelowHome;
    } Bases[] = {
        {"XDG_CACHE_HOME", ".cache"},
        {"XDG_DATA_HOME", ".local/share"},
        {"XDG_CONFIG_HOME", ".config"},
    };
    if (fs::path set = AbsoluteVariable(Bases[kind].Variable); !set.empty())
        return set;
    const fs::path home = HomeFolder();
    return home.empty() ? fs::path() : home / Bases[kind].BelowHome;
#endif
}

bool FolderWritable(const fs::path& dir) {
#ifdef _WIN32
    // A file made and gone at once: the access list, the read-only attribute
    // and the volume all have their say, as they would for the cache.
    const fs::path probe = TemporaryNameBeside(dir / "velmora-write-check");
    const HANDLE file = ::CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
#else
    return ::faccessat(AT_FDCWD, dir.c_str(), W_OK, AT_EACCESS) == 0;
#endif
}

std::vector<fs::path> ProgramFilesFolders() {
    std::vector<fs::path> folders;
#ifdef _WIN32
    for (const KNOWNFOLDERID* id : {&FOLDERID_ProgramFiles, &FOLDERID_ProgramFilesX86}) {
        PWSTR path = nullptr;
        if (SUCCEEDED(::SHGetKnownFolderPath(*id, KF_FLAG_DEFAULT, nullptr, &path)) && path && *path)
            folders.emplace_back(path);
        ::CoTaskMemFree(path);
    }
#endif
    return folders;
}

} // namespace velmora
