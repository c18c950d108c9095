#pragma once
// Where the program reads what it ships and writes what it makes, decided once
// at start from the folder of the program file.
//
// A writable program folder (the build tree, a portable copy) holds both: the
// download cache in cache\, the icon library in cache\icons, the wallpaper
// search's temp\ and favorites\. An installed copy (its program file in a
// bin folder beside share/velmora, or a program folder it may not write)
// reads what it ships from share/velmora and writes only into the user's own
// folders. On Windows an installed copy is one under Program Files (which the
// program, running elevated, could write) or in a folder it may not write; it
// reads what it ships from its own folder and writes below
// %LOCALAPPDATA%\Velmora.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct TProgramFolders {
    bool Installed = false;
    std::filesystem::path ExePath;   // what the program ships: icon library, config.txt
    std::filesystem::path CacheDir;  // the download cache (a folder per category)
    std::filesystem::path TempDir;   // pictures the wallpaper search downloads
    std::filesystem::path Favorites; // pictures the user keeps
    std::filesystem::path ConfigDir; // settings
};

// The layout for the program file's folder, with every folder absolute.
// Installed: $XDG_CACHE_HOME/velmora (temp below it), favorites in
// $XDG_DATA_HOME/velmora, $XDG_CONFIG_HOME/velmora. Empty per-user folders
// when the user has no home (MakeProgramFolders refuses those).
// On Windows: the folders of ChooseWindowsProgramFolders, from the system.
TProgramFolders ChooseProgramFolders(const std::filesystem::path& exeDir);

// What the Windows rule rests on besides the folder itself, asked of the
// system by ChooseProgramFolders; tests give their own.
struct TWindowsFolderFacts {
    bool Writable = false; // the program may make files in its folder
    std::vector<std::filesystem::path> ProgramFiles;
    std::filesystem::path LocalAppData;
};

// Installed (below one of ProgramFiles, compared as Windows compares names,
// or not writable): ExePath is the folder itself, the rest the program
// folder's layout below LocalAppData\Velmora (cache, temp, favorites), all
// empty without LocalAppData. Otherwise the program folder's own layout.
TProgramFolders ChooseWindowsProgramFolders(const std::filesystem::path& exeDir,
                                            const TWindowsFolderFacts& facts);

// Makes the folders the program writes into. Per-user folders are made for
// this user alone (0700). On failure, the message to show ("无法创建文件夹
// <folder>: <reason>") and nothing else is tried.
std::optional<std::string> MakeProgramFolders(const TProgramFolders& folders);

} // namespace velmora
