// Where the program reads and writes: its own folder when it may write
// there, the installation's share folder and the user's own folders when not.
#include "install/ProgramFolders.h"
#include "platform/util/Files.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

class ProgramFolders : public ::testing::Test {
protected:
    TTempDir home;
    TScopedEnv homeVar{"HOME", (home / "home").string()};
    TScopedEnv cache{"XDG_CACHE_HOME", (home / "cache").string()};
    TScopedEnv data{"XDG_DATA_HOME", std::nullopt};
    TScopedEnv config{"XDG_CONFIG_HOME", "relative/is/ignored"};
};

TEST_F(ProgramFolders, AWritableProgramFolderKeepsItsOwnLayoutAndMakesNothing) {
    TTempDir program;
    const TProgramFolders f = ChooseProgramFolders(program.Path());
    EXPECT_FALSE(f.Installed);
    EXPECT_EQ(f.ExePath, program.Path());
    EXPECT_EQ(f.CacheDir, program / "cache");
    EXPECT_EQ(f.TempDir, program / "temp");
    EXPECT_EQ(f.Favorites, program / "favorites");
    EXPECT_EQ(MakeProgramFolders(f), std::nullopt);
    EXPECT_TRUE(fs::is_empty(program.Path()));
    EXPECT_FALSE(fs::exists(home / "cache"));
}

TEST_F(ProgramFolders, AnInstallationReadsItsShareFolderAndWritesIntoTheUsersFolders) {
    TTempDir prefix;
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/velmora");
    // Writable or not (root may write anywhere), the layout says installed.
    const TProgramFolders f = ChooseProgramFolders(prefix / "bin");
    EXPECT_TRUE(f.Installed);
    EXPECT_EQ(f.ExePath, prefix / "share/velmora");
    EXPECT_EQ(f.CacheDir, home / "cache/velmora");
    EXPECT_EQ(f.TempDir, home / "cache/velmora/temp");
    // Unset and relative XDG variables fall back to the home folder's defaults.
    EXPECT_EQ(f.Favorites, home / "home/.local/share/velmora/favorites");
    EXPECT_EQ(f.ConfigDir, home / "home/.config/velmora");

    ASSERT_EQ(MakeProgramFolders(f), std::nullopt);
    for (const fs::path& made :
         {home / "cache/velmora", home / "home/.local/share/velmora/favorites",
          home / "home/.config/velmora", home / "home/.local"}) {
        EXPECT_TRUE(fs::is_directory(made)) << made;
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    }
    std::vector<fs::path> underPrefix;
    for (const auto& entry : fs::recursive_directory_iterator(prefix.Path()))
        underPrefix.push_back(entry.path());
    EXPECT_EQ(underPrefix.size(), 3u); // bin, share, share/velmora
}

// The folders chosen for a program in dir, by a process of a user who does
// not own it: root may write into any folder, so as root the choice is made
// in a child that has given up root for the unprivileged "nobody".
TProgramFolders ChooseAsAnotherUser(const fs::path& dir) {
    if (::geteuid() != 0)
        return ChooseProgramFolders(dir);
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const TProgramFolders f = ChooseProgramFolders(dir);
        const std::string answer = std::string(f.Installed ? "1" : "0") + "\n" +
                                   f.ExePath.string() + "\n" + f.CacheDir.string();
        const bool written = ::write(out[1], answer.data(), answer.size()) ==
                             static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(out[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    TProgramFolders f;
    const std::size_t first = answer.find('\n'), second = answer.find('\n', first + 1);
    if (second == std::string::npos)
        return f;
    f.Installed = answer[0] == '1';
    f.ExePath = answer.substr(first + 1, second - first - 1);
    f.CacheDir = answer.substr(second + 1);
    return f;
}

TEST_F(ProgramFolders, AProgramFolderItMayNotWriteSendsItsWritesToTheUser) {
    TTempDir program;
    // Readable and searchable by every user, writable by none but its owner.
    fs::permissions(program.Path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    if (::geteuid() != 0)
        fs::permissions(program.Path(), fs::perms::owner_write, fs::perm_options::remove);
    const TProgramFolders f = ChooseAsAnotherUser(program.Path());
    fs::permissions(program.Path(), fs::perms::owner_all);
    EXPECT_TRUE(f.Installed);
    EXPECT_EQ(f.ExePath, program.Path()); // what it ships is still read there
    EXPECT_EQ(f.CacheDir, home / "cache/velmora");
}

TEST_F(ProgramFolders, AUserFolderThatCannotBeMadeIsSaidAndNothingElseIsMade) {
    TTempDir prefix;
    fs::create_directories(prefix / "bin");
    fs::create_directories(prefix / "share/velmora");
    WriteFile(home / "cache", "a file where the cache folder would be");
    const std::optional<std::string> error =
        MakeProgramFolders(ChooseProgramFolders(prefix / "bin"));
    ASSERT_TRUE(error);
    EXPECT_NE(error->find((home / "cache/velmora").string()), std::string::npos) << *error;
    EXPECT_FALSE(fs::exists(home / "home"));
}

// The Windows rule, on Windows-shaped folders: an installed copy is one below
// Program Files (which the elevated program could write) or in a folder it
// may not write; names match as Windows matches them.
TEST(WindowsProgramFolders, AnInstalledCopyWritesBelowLocalAppDataAndReadsItsOwnFolder) {
    const fs::path pf = "/c/Program Files", pf86 = "/c/Program Files (x86)";
    const fs::path local = "/c/Users/me/AppData/Local";
    struct Case {
        const char* Dir;
        bool Writable;
        bool Installed;
    } cases[] = {
        {"/c/Program Files/Velmora", true, true},
        {"/c/PROGRAM FILES/velmora/", true, true},
        {"/c/Program Files (x86)/Velmora", true, true},
        {"/c/Program Files/Velmora/../Velmora", true, true},
        {"/c/Program Files Portable/Velmora", true, false}, // a name, not a prefix
        {"/c/Program/Velmora", true, false},
        {"/d/Tools/Velmora", true, false},
        {"/d/Tools/Velmora", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Dir);
        const fs::path dir = NormalPath(c.Dir);
        const TProgramFolders f =
            ChooseWindowsProgramFolders(c.Dir, {c.Writable, {pf, pf86}, local});
        EXPECT_EQ(f.Installed, c.Installed);
        EXPECT_EQ(f.ExePath, dir); // the icon library is read where it was installed
        const fs::path own = c.Installed ? local / "Velmora" : dir;
        EXPECT_EQ(f.CacheDir, own / "cache");
        EXPECT_EQ(f.TempDir, own / "temp");
        EXPECT_EQ(f.Favorites, own / "favorites");
        EXPECT_EQ(f.ConfigDir, own);
    }
}

TEST(WindowsProgramFolders, WithoutLocalAppDataAnInstalledCopyMakesNothingAndSaysSo) {
    const TProgramFolders f =
        ChooseWindowsProgramFolders("/c/Program Files/Velmora", {true, {"/c/Program Files"}, {}});
    EXPECT_TRUE(f.Installed);
    EXPECT_TRUE(f.CacheDir.empty());
    EXPECT_TRUE(f.Favorites.empty());
    EXPECT_TRUE(MakeProgramFolders(f).has_value());
}

} // namespace
} // namespace velmora::test
