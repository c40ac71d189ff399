/*
 * Tests the about dialog and openWebLink. A LinkCatcher registers itself as the QDesktopServices
 * handler for four schemes, so addresses are collected instead of launched. The fixture gives
 * dialogs a parent and flushes deferred deletes in TearDown.
 */
#include "ui/about_dialog.h"
#include "ui/site_links.h"

#include <QDesktopServices>
#include <QPointer>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Takes the addresses QDesktopServices would hand to the browser.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    LinkCatcher()
    {
        // setUrlHandler calls the handler by the slot name "open", so open must stay a slot.
        for (const char* sScheme : kSchemes)
            QDesktopServices::setUrlHandler(QLatin1String(sScheme), this, "open");
    }
    ~LinkCatcher() override
    {
        // Unregistering in the destructor leaves no handler that points at a deleted catcher.
        for (const char* sScheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QLatin1String(sScheme));
    }

    QStringList opened;

public slots:
    void open(const QUrl& url) { opened << url.toString(); }

private:
    static constexpr const char* kSchemes[] = {"http", "https", "file", "ftp"};
};

class AboutDialogTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QWidget owner;
    LinkCatcher links;
};

TEST_F(AboutDialogTest, ShowsTheRunningVersion)
{
    uiAboutDialog dialog(&owner);
    EXPECT_EQ(dialog.ui.labelAppInfo->text(), QStringLiteral("Morvanta version 2.1.2"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Morvanta"));
}

TEST_F(AboutDialogTest, LinksOpenFullAddressesAndOkClosesAndDeletes)
{
    // QPointer turns null once WA_DeleteOnClose's deferred delete has run.
    QPointer<uiAboutDialog> dialog = new uiAboutDialog(&owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    for (QPushButton* pLink : {dialog->ui.linkQt, dialog->ui.linkFFMpeg, dialog->ui.linkOpenSSL,
                               dialog->ui.linkAppSite}) {
        EXPECT_EQ(pLink->focusPolicy(), Qt::NoFocus);
        pLink->click();
    }
    EXPECT_EQ(links.opened, (QStringList{"https://www.qt.io/", "https://ffmpeg.org/", "https://www.openssl.org/",
                                         "https://morvanta.example"}));
    EXPECT_TRUE(dialog->isVisible());
    // Each button shows the address it opens.
    EXPECT_EQ(dialog->ui.linkAppSite->text(), siteUrl().toString());

    QTest::keyClick(dialog.data(), Qt::Key_Return); // the default button, not a link
    // The count stays at four, so Return opened nothing more.
    EXPECT_EQ(links.opened.size(), 4);
    // The close only posted the deletion, and flushing DeferredDelete carries it out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST(SiteLinksTest, OpensOnlyFullWebAddresses)
{
    LinkCatcher links;
    const struct {
        const char* address;
        bool bOpens;
    } cases[] = {
        {"https://ffmpeg.org/", true},
        {"http://morvanta.example/news", true},
        {"HTTPS://www.qt.io/", true},
        {"ffmpeg.org", false}, // no scheme: nothing on Linux would open it
        {"file:///etc/passwd", false},
        {"ftp://example.org/", false},
        {"https://", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        links.opened.clear();
        // TolerantMode parses each address, and the return value must agree with whether the
        // handler was actually called.
        EXPECT_EQ(openWebLink(QUrl(QString::fromLatin1(c.address), QUrl::TolerantMode)), c.bOpens);
        EXPECT_EQ(links.opened.size(), c.bOpens ? 1 : 0);
    }
    EXPECT_EQ(siteUrl(QStringLiteral("/download")).toString(), QStringLiteral("https://morvanta.example/download"));
}

} // namespace

#include "about_dialog_test.moc"
