#include "install/ProgramFolders.h"

#include "platform/util/Ascii.h"
#include "platform/util/Files.h"
#include "platform/util/UserFolders.h"

namespace velmora {
namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// share/velmora of an installation whose program file is in <prefix>/bin.
fs::path InstalledShare(const fs::path& exeDir) {
    if (exeDir.filename() != "bin")
        return {};
    fs::path share = exeDir.parent_path() / "share" / "velmora";
    std::error_code ec;
    return fs::is_directory(share, ec) ? share : fs::path();
}
#endif

fs::path Below(const fs::path& base, const char* name) {
    return base.empty() ? fs::path() : base / name;
}

// Makes the folder and its missing parents, each for this user alone.
std::error_code MakePrivateFolder(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        return {};
    if (dir.has_parent_path() && dir.parent_path() != dir)
        if (std::error_code parent = MakePrivateFolder(dir.parent_path()))
            return parent;
    if (fs::create_directory(dir, ec))
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    else if (!ec && !fs::is_directory(dir, ec))
        ec = std::make_error_code(std::errc::not_a_directory);
    return ec;
}

// The layout of a program folder that holds what the program writes.
TProgramFolders OwnLayout(const fs::path& dir, const fs::path& exePath) {
    TProgramFolders f;
    f.ExePath = exePath;
    f.CacheDir = Below(dir, "cache");
    f.TempDir = Below(dir, "temp");
    f.Favorites = Below(dir, "favorites");
    f.ConfigDir = dir;
    return f;
}

// Whether dir is base or below it, name by name without regard to case, as
// Windows matches names ("C:\\program files\\Velmora" is below
// "C:\\Program Files", "C:\\Program Files2" is not). Both are NormalPath.
bool WithinIgnoringCase(const fs::path& dir, const fs::path& base) {
    auto d = dir.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++d) {
        if (d == dir.end() || !EqualsIgnoreCaseAscii(d->string(), b->string()))
            return false;
    }
    return true;
}

} // namespace

TProgramFolders ChooseWindowsProgramFolders(const fs::path& exeDir,
                                            const TWindowsFolderFacts& facts) {
    const fs::path dir = NormalPath(exeDir);
    bool installed = !facts.Writable;
    for (const fs::path& root : facts.ProgramFiles)
        installed = installed || (!root.empty() && WithinIgnoringCase(dir, NormalPath(root)));
    if (!installed)
        return OwnLayout(dir, dir);
    TProgramFolders f =
        OwnLayout(facts.LocalAppData.empty() ? fs::path() : facts.LocalAppData / "Velmora", dir);
    f.Installed = true;
    return f;
}

TProgramFolders ChooseProgramFolders(const fs::path& exeDir) {
    std::error_code ec;
    const fs::path dir = fs::absolute(exeDir, ec).lexically_normal();
#ifdef _WIN32
    TWindowsFolderFacts facts;
    facts.Writable = FolderWritable(dir);
    facts.ProgramFiles = ProgramFilesFolders();
    facts.LocalAppData = UserFolder(ufCache);
    return ChooseWindowsProgramFolders(dir, facts);
#else
    const fs::path share = InstalledShare(dir.has_filename() ? dir : dir.parent_path());
    if (share.empty() && FolderWritable(dir))
        return OwnLayout(dir, dir);
    TProgramFolders f;
    f.Installed = true;
    f.ExePath = share.empty() ? dir : share;
    f.CacheDir = Below(UserFolder(ufCache), "velmora");
    f.TempDir = Below(f.CacheDir, "temp");
    f.Favorites = Below(Below(UserFolder(ufData), "velmora"), "favorites");
    f.ConfigDir = Below(UserFolder(ufConfig), "velmora");
    return f;
#endif
}

std::optional<std::string> MakeProgramFolders(const TProgramFolders& folders) {
    // The program folder's own layout is made as it is needed, as it always was.
    if (!folders.Installed)
        return std::nullopt;
    for (const fs::path& dir : {folders.CacheDir, folders.Favorites, folders.ConfigDir}) {
        if (dir.empty())
            return std::string("无法创建用户文件夹: 找不到当前用户的主文件夹");
        if (std::error_code ec = MakePrivateFolder(dir))
            return "无法创建文件夹 " + dir.string() + ": " + ec.message();
    }
    return std::nullopt;
}

} // namespace velmora
