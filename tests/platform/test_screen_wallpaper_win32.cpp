// One screen's wallpaper through the Win32 backend: the system's per-monitor
// wallpaper where it has one (Windows 8 and later), else the composed picture
// of the whole desktop, tiled (Windows 7, Wine). Either way the system reads
// the picture back, and the test puts back what was there before.
#include "platform/win32/Win32System.h"
#include "tests/platform/Conformance.h"
#include "tests/support/PictureFiles.h"

#include <windows.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora::test {
namespace {
namespace fs = std::filesystem;

std::wstring DeskWallpaper() {
    wchar_t path[MAX_PATH] = {};
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, path, 0);
    return path;
}

std::wstring DesktopValue(const wchar_t* name) {
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", name, RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// An empty value is one that was not there.
void SetDesktopValue(const wchar_t* name, const std::wstring& value) {
    if (value.empty()) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", name);
        return;
    }
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The per-monitor interface, when the system has it.
struct TMonitorWallpaper {
    TMonitorWallpaper() {
        FUninit = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        if (FAILED(CoCreateInstance(__uuidof(DesktopWallpaper), nullptr, CLSCTX_ALL,
                                    IID_PPV_ARGS(&Wallpaper))))
            Wallpaper = nullptr;
    }
    ~TMonitorWallpaper() {
        if (Wallpaper)
            Wallpaper->Release();
        if (FUninit)
            CoUninitialize();
    }
    std::wstring Picture(const std::wstring& monitor) const {
        LPWSTR path = nullptr;
        if (FAILED(Wallpaper->GetWallpaper(monitor.c_str(), &path)) || !path)
            return {};
        std::wstring picture(path);
        CoTaskMemFree(path);
        return picture;
    }
    // The monitor at the rectangle, as the backend finds it.
    std::wstring MonitorAt(const RECT& at) const {
        UINT count = 0;
        Wallpaper->GetMonitorDevicePathCount(&count);
        for (UINT i = 0; i < count; ++i) {
            LPWSTR id = nullptr;
            if (FAILED(Wallpaper->GetMonitorDevicePathAt(i, &id)) || !id)
                continue;
            std::wstring monitor(id);
            CoTaskMemFree(id);
            RECT r{};
            if (SUCCEEDED(Wallpaper->GetMonitorRECT(monitor.c_str(), &r)) && EqualRect(&r, &at))
                return monitor;
        }
        return {};
    }
    IDesktopWallpaper* Wallpaper = nullptr;

private:
    bool FUninit = false;
};

TEST(Win32ScreenWallpaper, TheScreensPictureIsWhatTheSystemReadsBack) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info));
    const RECT& r = info.rcMonitor;
    const fs::path own = fs::temp_directory_path() / "velmora-screen.bmp";
    const fs::path composed = fs::temp_directory_path() / "velmora-screens.bmp";
    WriteBytes(own, MakeBmpBytes(4, 3));
    WriteBytes(composed, MakeBmpBytes(8, 3));

    TMonitorWallpaper monitors;
    const std::wstring monitor =
        HasMonitorWallpaper() && monitors.Wallpaper ? monitors.MonitorAt(r) : std::wstring();
    const std::wstring before = monitor.empty() ? DeskWallpaper() : monitors.Picture(monitor);
    const std::wstring styleBefore = DesktopValue(L"WallpaperStyle");
    const std::wstring tileBefore = DesktopValue(L"TileWallpaper");

    auto sys = CreateWin32System();
    EXPECT_TRUE(sys->SetScreenWallpaper(
        {{{r.left, r.top, r.right - r.left, r.bottom - r.top}}, 0, own, composed}));
    if (!monitor.empty()) {
        EXPECT_TRUE(fs::equivalent(fs::path(monitors.Picture(monitor)), own));
    } else {
        EXPECT_TRUE(fs::equivalent(fs::path(DeskWallpaper()), composed));
        EXPECT_EQ(DesktopValue(L"TileWallpaper"), L"1");
        EXPECT_EQ(DesktopValue(L"WallpaperStyle"), L"0");
    }

    // What the screen showed before, before the pictures go.
    if (!monitor.empty()) {
        monitors.Wallpaper->SetWallpaper(monitor.c_str(), before.c_str());
    } else {
        SetDesktopValue(L"WallpaperStyle", styleBefore);
        SetDesktopValue(L"TileWallpaper", tileBefore);
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, const_cast<wchar_t*>(before.c_str()),
                              SPIF_UPDATEINIFILE | SPIF_SENDWININICHANGE);
        EXPECT_EQ(DeskWallpaper(), before);
    }
    fs::remove(own);
    fs::remove(composed);
}

} // namespace
} // namespace velmora::test
