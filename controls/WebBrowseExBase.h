#pragma once
// What the program's embedded browser keeps and offers on every system: its
// user-interface options and the host flags they make, the edit mode, the
// HTML last written, and the two handlers its owner sets. The browser of each
// system (controls/WebBrowseEx.h, controls/WebBrowseExWin32.h) adds the engine.

#include "controls/HostFlags.h"

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>

namespace velmora {

class TWebBrowseEx;

class TWebBrowseExBase {
public:
    TUserInterfaceOptions UserInterfaceOptions() const { return FOptions; }
    TEnterMode EnterModeOnEdit() const { return FEnterMode; }
    void SetEnterModeOnEdit(TEnterMode mode) { FEnterMode = mode; }
    std::uint32_t HostFlags() const { return FHostFlags; }
    // The host information the browser reads: the flags, plus 0x100 in div mode.
    THostInfo GetHostInfo() const { return HostInfoOf(FHostFlags, FEnterMode); }

    // The HTML last written, and whether a document exists.
    QString WrittenHtml() const { return FWrittenHtml; }
    bool HasDocument() const { return FHasDocument; }

    // Sees every navigation; setting cancel to true stops it.
    std::function<void(TWebBrowseEx* sender, const QString& url, bool& cancel)> OnBeforeNavigate2;
    // Result starts as E_NOTIMPL (the browser's own menu); S_OK means the
    // handler dealt with it and no menu is shown.
    std::function<void(TWebBrowseEx* sender, std::uint32_t dwID, const QPoint& ppt,
                       std::int32_t& result)>
        OnShowContextMenu;

protected:
    TWebBrowseExBase() = default;
    ~TWebBrowseExBase() = default;

    void StoreOptions(const TUserInterfaceOptions& options) {
        FOptions = options;
        FHostFlags = HostFlagsOf(options);
    }

    bool FHasDocument = false;
    bool FInNavigation = false;
    QString FWrittenHtml;

private:
    TUserInterfaceOptions FOptions;
    TEnterMode FEnterMode = emFlagDiv;
    std::uint32_t FHostFlags = 0;
};

} // namespace velmora
