// The shared helpers: ASCII text, Windows' name rules, whole-file reads and
// writes, PNG pictures.
#include "platform/ThemeHandler.h"
#include "platform/util/Ascii.h"
#include "platform/util/Files.h"
#include "platform/util/Png.h"
#include "platform/util/WindowsNames.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

TEST(AsciiText, OnlyAsciiLettersChangeAndLinesSplitAtEveryBreak) {
    // GBK "中文" and UTF-8 "Ä" keep every byte; only A-Z is lowered.
    EXPECT_EQ(LowerAscii("AbC.THEME \xd6\xd0\xce\xc4 \xc3\x84Z"),
              "abc.theme \xd6\xd0\xce\xc4 \xc3\x84z");
    EXPECT_TRUE(EqualsIgnoreCaseAscii("Control Panel\\Desktop", "control panel\\DESKTOP"));
    EXPECT_FALSE(EqualsIgnoreCaseAscii("\xc3\x84", "\xc3\xa4")); // not ASCII: not folded
    EXPECT_TRUE(StartsWithIgnoreCaseAscii("HTTPS://host", "https://"));
    EXPECT_FALSE(StartsWithIgnoreCaseAscii("http", "https://"));

    const struct {
        const char* Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb\r\n\r\n", {"a", "", "b", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.Text), c.Lines) << c.Text;
}

// Names Windows would not create as asked are refused in a theme pack's
// entries as a ZIP archive's are (the ZIP reader's table is in test_zip).
TEST(WindowsNames, PackEntriesFollowTheNameRule) {
    const struct {
        const char* Entry;
        const char* Safe; // "" when refused
    } cases[] = {
        {"a.theme", "a.theme"},
        {"DesktopBackground\\img1.bmp", "DesktopBackground/img1.bmp"},
        {".\\a.theme", "a.theme"},
        {".hidden", ".hidden"},
        {"a.b c", "a.b c"},
        {"..", ""},
        {"..\\x", ""},
        {". .\\x", ""},
        {"..  \\x", ""},
        {"...", ""},
        {"x.theme.", ""},
        {"x.theme ", ""},
        {"sub.\\x", ""},
        {"sub \\x", ""},
        {"sub\\.", ""},
        {"sub\\NUL.txt", ""},
        {"com1 \\x", ""},
        {"\\x", ""},
        {"C:x", ""},
        {"a\\\\b", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SafePackEntryName(c.Entry), c.Safe) << c.Entry;
        // The rule per name, for every part.
        bool faulty = false;
        std::string entry = c.Entry;
        std::replace(entry.begin(), entry.end(), '\\', '/');
        for (const auto& part : fs::path(entry))
            faulty = faulty || !WindowsNameFault(part.string()).empty();
        if (faulty) {
            EXPECT_STREQ(c.Safe, "") << c.Entry;
        }
    }
    EXPECT_EQ(WindowsNameFault("."), "");
    EXPECT_NE(WindowsNameFault("a."), "");
}

// Windows upper-cases each UTF-16 unit one to one, beyond A-Z and without a
// locale: names that differ only so are one name there.
TEST(WindowsNames, CaseIsFoldedAsWindowsFoldsIt) {
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } cases[] = {
        {"Neon", "nEON", true},
        {"ΣΚΙΑ", "σκια", true},                          // Greek
        {"Ночь", "НОЧЬ", true},                          // Cyrillic
        {"Ärger", "äRGER", true},                        // Latin-1
        {"ǆ", "Ǆ", true},                                // one-to-one pairs of Latin Extended
        {"ⓐ", "Ⓐ", true},                                // circled letters
        {"ａ", "Ａ", true},                              // full-width
        {"straße", "STRASSE", false},                    // no one-to-many
        {"ı", "I", false},                               // dotless i keeps its own name
        {"ς", "Σ", false},                               // final sigma does not round-trip
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false}, // Deseret: two units, each kept
        {"a\xFF", "A\xFF", true},                        // a byte that is no UTF-8 stays
        {"风景", "风景", true},
        {"a", "b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SameWindowsName(c.A, c.B), c.Same) << c.A << " / " << c.B;
    EXPECT_EQ(UpperWindowsName("Ночь σ ß"), "НОЧЬ Σ ß");
    EXPECT_EQ(UpperWindowsUnit(u'ÿ'), u'Ÿ');
    EXPECT_EQ(UpperWindowsUnit(0xD801), 0xD801);
}

std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(e.path().lexically_relative(root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// A move into place that fails leaves the earlier copy whole.
TEST(WindowsNames, UnpackingIntoPlaceKeepsTheOldCopyUntilTheNewOneIsThere) {
    TTempDir tmp;
    const fs::path dest = tmp / "Themes" / "Sea";
    WriteFile(dest / "Sea.theme", "old");
    WriteFile(dest / "wall" / "a.bmp", "old picture");
    std::string why;
    // The new copy vanishes before the move: the rename fails.
    EXPECT_FALSE(UnpackIntoPlace(dest, why, [](const fs::path& temp, std::string&) {
        WriteFile(temp / "Sea.theme", "new");
        fs::remove_all(temp);
        return true;
    }));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(ReadFile(dest / "Sea.theme"), "old");
    EXPECT_EQ(ReadFile(dest / "wall" / "a.bmp"), "old picture");
    EXPECT_EQ(Tree(tmp / "Themes"),
              (std::vector<std::string>{"Sea", "Sea/Sea.theme", "Sea/wall", "Sea/wall/a.bmp"}));

    // A move that works replaces it whole and leaves nothing beside it.
    EXPECT_TRUE(UnpackIntoPlace(dest, why, [](const fs::path& temp, std::string&) {
        WriteFile(temp / "Sea.theme", "new");
        return true;
    }));
    EXPECT_EQ(Tree(tmp / "Themes"), (std::vector<std::string>{"Sea", "Sea/Sea.theme"}));
    EXPECT_EQ(ReadFile(dest / "Sea.theme"), "new");
}

TEST(WholeFile, ReadStopsAtTheCapAndSaysWhy) {
    TTempDir temp;
    WriteFile(temp / "ten", "0123456789");
    std::string out = "stale";
    EXPECT_FALSE(ReadWholeFile(temp / "ten", out, 10));
    EXPECT_EQ(out, "0123456789");

    EXPECT_EQ(ReadWholeFile(temp / "ten", out, 9), std::errc::file_too_large);
    EXPECT_EQ(out, "");
    EXPECT_EQ(ReadWholeFile(temp / "missing", out, 10), std::errc::no_such_file_or_directory);
    const std::error_code folder = ReadWholeFile(temp.Path(), out, 10);
    EXPECT_TRUE(folder);
    EXPECT_FALSE(folder.message().empty());
}

TEST(WholeFile, AtomicWriteReplacesOrLeavesEverythingAsItWas) {
    TTempDir temp;
    const fs::path target = temp / "state.json";
    EXPECT_FALSE(WriteFileAtomically(target, "one"));
    EXPECT_FALSE(WriteFileAtomically(target, "two"));
    EXPECT_EQ(ReadFile(target), "two");

    // A folder in the way of the rename, and a folder that does not exist.
    fs::create_directory(temp / "busy");
    WriteFile(temp / "busy" / "inside", "x");
    EXPECT_TRUE(WriteFileAtomically(temp / "busy", "new"));
    EXPECT_TRUE(WriteFileAtomically(temp / "no" / "such" / "file", "new"));

    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(temp.Path()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"busy", "state.json"}));
    EXPECT_EQ(ReadFile(temp / "busy" / "inside"), "x");
}

TEST(WholeFile, AppendsGoAtTheEndOfAFileOnlyItsOwnerReadsAndCopiesReplace) {
    TTempDir temp;
    const fs::path record = temp / "record.jsonl";
    EXPECT_FALSE(AppendToFileDurably(record, "one\n"));
    EXPECT_FALSE(AppendToFileDurably(record, "two\n"));
    EXPECT_EQ(ReadFile(record), "one\ntwo\n");
    EXPECT_EQ(fs::status(record).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(AppendToFileDurably(temp / "no" / "record.jsonl", "x\n"));

    EXPECT_FALSE(CopyFileReplacing(record, temp / "copy"));
    WriteFile(temp / "other", "other");
    EXPECT_FALSE(CopyFileReplacing(temp / "other", temp / "copy"));
    EXPECT_EQ(ReadFile(temp / "copy"), "other");
    EXPECT_TRUE(CopyFileReplacing(temp / "missing", temp / "copy"));
    EXPECT_EQ(ReadFile(temp / "copy"), "other");
}

TEST(WholeFile, TemporaryNamesAreBesideTheTargetDistinctAndRecognised) {
    const fs::path target = "/cache/Theme/Aero.zip";
    std::set<fs::path> seen;
    for (int i = 0; i < 100; ++i) {
        const fs::path temp = TemporaryNameBeside(target);
        EXPECT_EQ(temp.parent_path(), target.parent_path());
        EXPECT_EQ(temp.filename().string().rfind("Aero.zip.", 0), 0u) << temp;
        EXPECT_TRUE(IsTemporaryName(temp)) << temp;
        seen.insert(temp);
    }
    EXPECT_EQ(seen.size(), 100u);

    // A name near the file system's limit is shortened on a character boundary.
    std::string longName;
    while (longName.size() < 250)
        longName += "\xe4\xb8\xad"; // one three-byte character
    const std::string shortened =
        TemporaryNameBeside(fs::path("/x") / longName).filename().string();
    EXPECT_LE(shortened.size(), 255u);
    EXPECT_EQ(shortened.find(".") % 3, 0u);

    for (const char* name : {"Aero.zip", "Aero.zip.tmp", "Aero.zip.0123456789abcdeg.tmp",
                             "Aero.zip-0123456789abcdef.tmp", ".0123456789abcdef.tmpx"})
        EXPECT_FALSE(IsTemporaryName(name)) << name;
}

// The sweep of leftovers: temporary names only, below the folder when asked,
// never through a link, and only those of the targets asked for.
TEST(WholeFile, StaleTemporariesAreRemovedWhereAsked) {
    test::TTempDir dir;
    const fs::path root = dir / "root";
    for (const char* name : {"a.zip.0123456789abcdef.tmp", "sub/b.cur.0123456789abcdef.tmp",
                             "c.zip.tmp", "d.zip", "outside/e.0123456789abcdef.tmp"})
        WriteFile((name[0] == 'o' ? dir.Path() : root) / name, "x");
    fs::create_directory_symlink(dir / "outside", root / "link");
    EXPECT_EQ(RemoveStaleTemporaries(root, false, [](std::string_view t) { return t == "x"; }), 0u);
    EXPECT_EQ(RemoveStaleTemporaries(root, false), 1u);
    EXPECT_TRUE(fs::exists(root / "sub/b.cur.0123456789abcdef.tmp"));
    EXPECT_EQ(RemoveStaleTemporaries(root, true), 1u);
    EXPECT_FALSE(fs::exists(root / "sub/b.cur.0123456789abcdef.tmp"));
    for (const char* kept : {"outside/e.0123456789abcdef.tmp", "root/c.zip.tmp", "root/d.zip"})
        EXPECT_TRUE(fs::exists(dir / kept)) << kept;

    // One target's alone, its name shortened as the temporaries' are.
    const std::string longName(240, 'n');
    const fs::path ini = root / "desktop.ini";
    for (const fs::path& target : {ini, root / longName})
        WriteFile(TemporaryNameBeside(target), "x");
    WriteFile(root / "desktop.ini.bak.0123456789abcdef.tmp", "x");
    EXPECT_EQ(RemoveStaleTemporariesOf(ini), 1u);
    EXPECT_EQ(RemoveStaleTemporariesOf(root / longName), 1u);
    EXPECT_TRUE(fs::exists(root / "desktop.ini.bak.0123456789abcdef.tmp"));
}

// A run's scratch folder goes with it; one a killed run left goes when the
// next folder of its tag is made, one a running program holds stays.
TEST(WholeFile, ScratchFoldersOfKilledRunsAreRemovedByTheNext) {
    test::TTempDir dir;
    const char* saved = std::getenv("TMPDIR");
    const std::string before = saved ? saved : "";
    ::setenv("TMPDIR", dir.Path().c_str(), 1);
    const fs::path abandoned = dir / "velmora-run.0123456789abcdef.tmp";
    const fs::path other = dir / "velmora-other.0123456789abcdef.tmp";
    for (const fs::path& p : {abandoned, other})
        WriteFile(p / "running", "x");
    fs::path running, done;
    {
        TScratchFolder live("velmora-run");
        running = live.Path();
        ASSERT_TRUE(fs::is_directory(running));
        EXPECT_FALSE(fs::exists(abandoned));
        {
            TScratchFolder next("velmora-run");
            done = next.Path();
            EXPECT_TRUE(fs::is_directory(running)) << "held by a running one";
        }
        EXPECT_FALSE(fs::exists(done));
    }
    EXPECT_FALSE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other));
    if (saved)
        ::setenv("TMPDIR", before.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// A PNG of the given pixels (RGBA, straight alpha), written by libpng.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::string bytes(size, '\0');
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

TEST(PngPicture, ReadsPremultipliedAndRefusesWhatItCannotRead) {
    // Opaque red beside half-transparent white.
    const std::string png = EncodePng(2, 1, {255, 0, 0, 255, 255, 255, 255, 128});
    TArgbPicture picture;
    std::string message;
    ASSERT_EQ(DecodePng(png, 16, picture, message), TPngResult::Decoded);
    EXPECT_EQ(picture.Width, 2);
    EXPECT_EQ(picture.Height, 1);
    EXPECT_EQ(picture.Pixels, (std::vector<std::uint32_t>{0xFFFF0000u, 0x80808080u}));

    const struct {
        const char* Name;
        std::string Bytes;
        TPngResult Result;
    } cases[] = {
        {"empty", "", TPngResult::Unreadable},
        {"not a PNG", "GIF89a\1\0\1\0", TPngResult::Unreadable},
        {"a side over the limit", EncodePng(17, 1, std::vector<std::uint8_t>(17 * 4, 255)),
         TPngResult::TooLarge},
        {"picture data cut off", png.substr(0, png.size() - 20), TPngResult::Undecodable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        message.clear();
        EXPECT_EQ(DecodePng(c.Bytes, 16, picture, message), c.Result);
        EXPECT_TRUE(picture.Pixels.empty());
        EXPECT_NE(message, "");
        if (c.Result == TPngResult::TooLarge) {
            EXPECT_EQ(picture.Width, 17);
        }
    }
}

} // namespace
} // namespace velmora::test
