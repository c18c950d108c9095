#pragma once
// The user's own base folders (XDG): where a program installed for everyone
// keeps what it writes for one user; and what tells such a program's folder
// from one the user keeps (a portable copy).
#include <filesystem>
#include <vector>

namespace velmora {

enum TUserFolder { ufCache, ufData, ufConfig };

// $XDG_CACHE_HOME, $XDG_DATA_HOME or $XDG_CONFIG_HOME when set to an absolute
// path (a relative one is ignored, as the XDG rules say); otherwise
// ~/.cache, ~/.local/share or ~/.config, with ~ from $HOME or, without it,
// the user's entry in the password database. Empty when the user has no home
// at all: the caller must not fall back to a folder other users share. On
// Windows: %LOCALAPPDATA% for the cache, %APPDATA% for data and settings.
std::filesystem::path UserFolder(TUserFolder kind);

// Whether this process may make files in the folder, as an attempt to write
// would find (the effective user's rights; on Windows, an actual attempt,
// since a folder's rights there are its access list).
bool FolderWritable(const std::filesystem::path& dir);

// The folders programs are installed into for every user: on Windows the
// Program Files folders (64-bit and 32-bit); none elsewhere.
std::vector<std::filesystem::path> ProgramFilesFolders();

} // namespace velmora
