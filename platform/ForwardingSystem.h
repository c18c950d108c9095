#pragma once
// A system that hands every call to another one: the base of the layers that
// stand in front of a backend (the change record, the Linux desktop) and
// override only the calls they add to.
#include "platform/ISystem.h"

#include <memory>
#include <utility>

namespace velmora {

class TForwardingSystem : public ISystem {
public:
    // Owns the system it forwards to.
    explicit TForwardingSystem(std::unique_ptr<ISystem> inner)
        : FOwned(std::move(inner)), FInner(*FOwned) {}
    // Forwards to a system that outlives it.
    explicit TForwardingSystem(ISystem& inner) : FInner(inner) {}

    ISystem& Inner() const { return FInner; }

    std::filesystem::path WindowsDirectory() const override { return FInner.WindowsDirectory(); }
    std::filesystem::path SystemDirectory() const override { return FInner.SystemDirectory(); }
    std::filesystem::path SpecialFolder(int csidl) const override {
        return FInner.SpecialFolder(csidl);
    }

    std::unique_ptr<IRegKey> OpenCurrentUserKey(const std::string& subKey, bool canCreate,
                                                long* error = nullptr) override {
        return FInner.OpenCurrentUserKey(subKey, canCreate, error);
    }

    bool SystemParametersInfo(unsigned action, unsigned uiParam,
                              const std::optional<std::string>& pvParam, unsigned winIni) override {
        return FInner.SystemParametersInfo(action, uiParam, pvParam, winIni);
    }
    TCursorHandle LoadCursorFromFile(const std::filesystem::path& file) override {
        return FInner.LoadCursorFromFile(file);
    }
    bool SetSystemCursor(TCursorHandle cursor, unsigned id) override {
        return FInner.SetSystemCursor(cursor, id);
    }
    void DestroyCursor(TCursorHandle cursor) override { FInner.DestroyCursor(cursor); }
    bool SetScreenWallpaper(const TScreenWallpaper& request) override {
        return FInner.SetScreenWallpaper(request);
    }
    bool PostScreenSaveCommand() override { return FInner.PostScreenSaveCommand(); }

    long ShellOpen(const std::string& fileOrUrl, std::uintptr_t ownerWindow = 0) override {
        return FInner.ShellOpen(fileOrUrl, ownerWindow);
    }
    void ShChangeNotify(long eventId, const std::filesystem::path& item) override {
        FInner.ShChangeNotify(eventId, item);
    }
    bool PathMakeSystemFolder(const std::filesystem::path& folder) override {
        return FInner.PathMakeSystemFolder(folder);
    }
    std::optional<std::string> ReadThemeFromPack(const std::filesystem::path& pack) override {
        return FInner.ReadThemeFromPack(pack);
    }
    bool CallShlwapiOrdinal633(std::uint32_t arg) override {
        return FInner.CallShlwapiOrdinal633(arg);
    }
    std::optional<std::filesystem::path> BrowseForFolder(const std::string& text,
                                                         const std::filesystem::path& root,
                                                         const std::filesystem::path& initial,
                                                         std::uintptr_t ownerWindow = 0) override {
        return FInner.BrowseForFolder(text, root, initial, ownerWindow);
    }

    std::filesystem::path ResolvePath(const std::filesystem::path& path) override {
        return FInner.ResolvePath(path);
    }
    std::filesystem::path ShortPathName(const std::filesystem::path& path) override {
        return FInner.ShortPathName(path);
    }
    std::filesystem::path LongPathName(const std::filesystem::path& path) override {
        return FInner.LongPathName(path);
    }
    std::uint32_t GetFileAttributes(const std::filesystem::path& path) override {
        return FInner.GetFileAttributes(path);
    }
    bool SetFileAttributes(const std::filesystem::path& path, std::uint32_t attributes) override {
        return FInner.SetFileAttributes(path, attributes);
    }
    bool DeleteFile(const std::filesystem::path& path) override { return FInner.DeleteFile(path); }
    bool RemoveDirectory(const std::filesystem::path& path) override {
        return FInner.RemoveDirectory(path);
    }

    void BeginChange(const std::string& description) override { FInner.BeginChange(description); }
    void EndChange() override { FInner.EndChange(); }
    void RecordFileBefore(const std::filesystem::path& file) override {
        FInner.RecordFileBefore(file);
    }

private:
    std::unique_ptr<ISystem> FOwned;
    ISystem& FInner;
};

} // namespace velmora
