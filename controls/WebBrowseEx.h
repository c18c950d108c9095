#pragma once
// The program's embedded browser: a web view that reports every navigation to
// a handler that may cancel it, can have its document replaced by HTML text,
// and lets its owner suppress the context menu.

#include "controls/BrowserPanes.h"
#include "controls/WebBrowseExBase.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>


namespace velmora {

class TWebBrowseEx : public QWebEngineView, public TWebBrowseExBase {
    Q_OBJECT
public:
    explicit TWebBrowseEx(QWidget* parent = nullptr);
    ~TWebBrowseEx() override;

    void SetUserInterfaceOptions(const TUserInterfaceOptions& options);

    void Navigate(const QString& url);
    // Replaces the current document by the HTML text. A browser that has no
    // document yet first goes to "about:blank", which the navigation handler
    // sees like any other navigation.
    void ShowHtml(const QString& html);

    // The base written documents get, so that their relative links resolve to
    // something the browser reports; such links reach the handler as
    // "about:" followed by the href.
    static QUrl WrittenBase();
    // Turns a navigation target into the form the handler sees.
    static QString ReportedUrl(const QUrl& url);

    // Called by the page for each navigation request.
    bool BeforeNavigate(const QUrl& url);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ApplyHostFlags();
    void WriteHtml(const QString& html);

    int FPendingWrites = 0;
};

} // namespace velmora
