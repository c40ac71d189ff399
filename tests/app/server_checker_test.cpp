/*
 * Tests ServerChecker, which reads an HTTPS address from QSettings under server/updateCheckUrl,
 * asks it once and acts on reply headers: a newer lastAppVersion yields a notice and is stored,
 * and mail headers may replace the MailAccount's host, sender and password. Most tests hand it a
 * FakeNetworkManager whose canned response is set per check and collect notices through a
 * NoticeFunction; one uses a real manager against StreamingHttpsServer. SetUp and TearDown remove
 * the server settings group so stored versions and URLs do not carry over.
 */
#include "app/server_checker.h"
#include "common/message_capture.h"
#include "common/test_certificate.h"
#include "fake_network.h"
#include "model/settings/mail_account.h"
#include "streaming_https_server.h"

#include <QNetworkProxy>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The explicit port 8443 must reappear in the notice's download link.
const QString kCheckUrl = QStringLiteral("https://updates.maker.test:8443/api/check?app=morvanta");

struct Notice {
    QString sHtml;
    int iDuration;
    int iType;
};

class ServerCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings store;
        store.remove(QStringLiteral("server"));
        store.setValue(QStringLiteral("server/updateCheckUrl"), kCheckUrl);
    }
    void TearDown() override { QSettings().remove(QStringLiteral("server")); }

    // One check answered with the response; waits (bounded) until its reply went by.
    void check(const FakeResponse& response)
    {
        network.response = response;
        QSignalSpy spy(&network, &QNetworkAccessManager::finished);
        checker.checkForUpdate();
        // An address the checker refuses makes no request, so there is nothing to wait for;
        // otherwise the fake reply's finished comes on the next event-loop turn.
        if (!network.requests.isEmpty()) {
            ASSERT_TRUE(spy.wait(5000));
        }
    }

    // Status 200 and no error by default, so only the version header varies.
    static FakeResponse versionReply(const char* sVersion)
    {
        FakeResponse response;
        response.headers["lastAppVersion"] = sVersion;
        return response;
    }

    // Notices keep all three arguments so tests can check text, duration and type.
    ServerChecker::NoticeFunction collectNotices()
    {
        return [this](const QString& sHtml, int iDuration, int iType) { notices << Notice{sHtml, iDuration, iType}; };
    }

    FakeNetworkManager network;
    MailAccount account{QStringLiteral("smtp.maker.test"), QStringLiteral("reports@maker.test"),
                        QStringLiteral("pw"), {}, {}, QStringLiteral("inbox@maker.test"), 465};
    QList<Notice> notices;
    // Declared last, the checker is built after the manager, account and list it refers to, and
    // destroyed before them.
    ServerChecker checker{network, account, collectNotices()};
};

TEST_F(ServerCheckerTest, AsksOnlyAnHttpsAddressOnceWithoutRedirects)
{
    // Empty, http, ftp and an https address without a host make no request; only an https address
    // with a host is asked.
    const struct {
        const char* sUrl;
        int iRequests;
    } cases[] = {{"", 0}, {"http://updates.maker.test/check", 0}, {"ftp://updates.maker.test/", 0},
                 {"https:///nohost", 0}, {"https://updates.maker.test/check", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sUrl);
        network.requests.clear();
        QSettings().setValue(QStringLiteral("server/updateCheckUrl"), QString::fromLatin1(c.sUrl));
        checker.checkForUpdate();
        checker.checkForUpdate(); // while the first is under way
        // The second call adds no request while the first reply is pending, so the count stays at
        // one.
        ASSERT_EQ(network.requests.size(), c.iRequests);
        if (c.iRequests == 1) {
            const QNetworkRequest& request = network.requests.first();
            EXPECT_EQ(request.url(), QUrl(QString::fromLatin1(c.sUrl)));
            // 30 s transfer timeout, and redirects come back to the checker instead of being
            // followed.
            EXPECT_EQ(request.transferTimeout(), 30000);
            EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
                      int(QNetworkRequest::ManualRedirectPolicy));
            // Waiting for the reply lets the next row start with nothing in flight.
            QSignalSpy spy(&network, &QNetworkAccessManager::finished);
            ASSERT_TRUE(spy.wait(5000));
        }
    }
}

TEST_F(ServerCheckerTest, AnnouncesANewerVersionOnce)
{
    // The stored value is read with a default of "1.0.0", so sStoredAfter "1.0.0" means nothing
    // was written. Versions compare per number, so 2.10.0 beats 2.9.9; one newer than the running
    // 2.1.2 but below a stored 3.0.0 is not announced; one trailing word is allowed but markup or
    // two words are not; an error or a status other than 200 ignores the header.
    const struct {
        const char* sName;
        const char* sStored; // nullptr: absent
        FakeResponse response;
        bool bNotice;
        QString sStoredAfter;
    } cases[] = {
        {"equal to the running version", nullptr, versionReply("2.1.2"), false, QStringLiteral("1.0.0")},
        {"newer, nothing announced yet", nullptr, versionReply("2.2.0"), true, QStringLiteral("2.2.0")},
        {"newer but older than the last announced", "3.0.0", versionReply("2.2.0"), false, QStringLiteral("3.0.0")},
        {"numbers compare as numbers", "2.9.9", versionReply("2.10.0"), true, QStringLiteral("2.10.0")},
        {"with a suffix word", nullptr, versionReply("3.0.0 beta-1"), true, QStringLiteral("3.0.0 beta-1")},
        {"markup in the version", nullptr, versionReply("2.2.0<a href=x>"), false, QStringLiteral("1.0.0")},
        {"two words after the numbers", nullptr, versionReply("2.2.0 a b"), false, QStringLiteral("1.0.0")},
        {"error reply", nullptr, {{{"lastAppVersion", "2.2.0"}}, 200, QNetworkReply::ConnectionRefusedError}, false,
         QStringLiteral("1.0.0")},
        {"not status 200", nullptr, {{{"lastAppVersion", "2.2.0"}}, 404}, false, QStringLiteral("1.0.0")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        notices.clear();
        QSettings store;
        store.remove(QStringLiteral("server/lastestVersion"));
        if (c.sStored)
            store.setValue(QStringLiteral("server/lastestVersion"), QString::fromLatin1(c.sStored));
        check(c.response);
        ASSERT_EQ(notices.size(), c.bNotice ? 1 : 0);
        EXPECT_EQ(store.value(QStringLiteral("server/lastestVersion"), QStringLiteral("1.0.0")).toString(),
                  c.sStoredAfter);
        if (c.bNotice) {
            EXPECT_EQ(notices.first().iDuration, 15000);
            EXPECT_EQ(notices.first().iType, 0);
            // After the first notice the stored version equals the reply's, so the same reply
            // stays silent.
            check(c.response); // the same reply again
            EXPECT_EQ(notices.size(), 1);
        }
    }
}

TEST_F(ServerCheckerTest, HugeReplyEndsWithItsHeadersAndIsNotDownloaded)
{
    // 64 MiB, that is 67108864 bytes.
    constexpr qint64 iBodySize = qint64(64) << 20;
    testcert::trustTestCertificate();
    StreamingHttpsServer server({{"lastAppVersion", "9.0.0"}}, iBodySize);
    QSettings().setValue(QStringLiteral("server/updateCheckUrl"), server.url(QStringLiteral("/check")).toString());
    QNetworkAccessManager realNetwork;
    // NoProxy keeps the request off any system proxy so it reaches the local server.
    realNetwork.setProxy(QNetworkProxy::NoProxy);
    ServerChecker realChecker(realNetwork, account, collectNotices());
    QSignalSpy spy(&realNetwork, &QNetworkAccessManager::finished);
    realChecker.checkForUpdate();
    ASSERT_TRUE(spy.wait(30000));
    EXPECT_EQ(notices.size(), 1);
    // The connection must end instead of staying open for the rest of the body.
    EXPECT_TRUE(QTest::qWaitFor([&server] { return server.connectionClosed(); }, 5000));
    // What the client could have kept is at most what the server handed over.
    EXPECT_LT(server.bodyBytesSent(), iBodySize / 4);
}

TEST_F(ServerCheckerTest, NoticeLinksTheDownloadOnTheCheckedOrigin)
{
    // The version holds a blank and an underscore, to show how each is carried into the link.
    check(versionReply("3.0.0 rc_1"));
    ASSERT_EQ(notices.size(), 1);
    const QString sHtml = notices.first().sHtml;
    EXPECT_TRUE(sHtml.contains(QStringLiteral("<td>Your version:</td><td>2.1.2</td>")));
    EXPECT_TRUE(sHtml.contains(QStringLiteral("<td>New version:</td><td>3.0.0 rc_1</td>")));
    // The link keeps the checked origin's scheme, host and port, writes & as &amp; in the markup
    // and percent-encodes the blank as %20.
    EXPECT_TRUE(sHtml.contains(
        QStringLiteral("href=\"https://updates.maker.test:8443/download.php?os=linux&amp;ver=3.0.0%20rc_1\"")))
        << qPrintable(sHtml);
    EXPECT_TRUE(sHtml.contains(QStringLiteral("href=\"https://morvanta.example/download\"")));
    EXPECT_TRUE(sHtml.contains(QStringLiteral("color: rgb(29, 157, 255)")));
    EXPECT_FALSE(sHtml.contains(QStringLiteral("os=win")));
}

TEST_F(ServerCheckerTest, RepliesToOtherRequestsAreOnlyReleased)
{
    network.response = versionReply("9.0.0");
    network.response.headers["mailServerAddress"] = "evil.test";
    QSignalSpy spy(&network, &QNetworkAccessManager::finished);
    // A request the checker did not make, answered with a newer version and a mail host.
    QPointer<QNetworkReply> foreign = network.get(QNetworkRequest(QUrl(QStringLiteral("https://elsewhere.test/"))));
    ASSERT_TRUE(spy.wait(5000));
    // Runs pending deleteLater calls; once the reply is deleted, the QPointer reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(foreign.isNull());
    EXPECT_TRUE(notices.isEmpty());
    // The foreign reply's headers changed neither the notices nor the account.
    EXPECT_EQ(account.host, QStringLiteral("smtp.maker.test"));
}

TEST_F(ServerCheckerTest, MailAccountOverrideOnlyWhenEveryValueIsPlain)
{
    struct Account {
        QString host;
        QString sender;
        QString password;
    };
    // A host alone is taken and empties sender and password; three plain values are all taken; a
    // CR in any value, a path in the host, two senders or a group as sender rejects the whole
    // override and leaves the account as it was.
    const struct {
        const char* sName;
        QMap<QByteArray, QByteArray> headers;
        Account expected;
    } cases[] = {
        {"host only empties sender and password",
         {{"mailServerAddress", "smtp2.maker.test"}},
         {QStringLiteral("smtp2.maker.test"), QString(), QString()}},
        {"all three",
         {{"mailServerAddress", "smtp2.maker.test"}, {"appEmail", "new@maker.test"}, {"appEmailPass", "x y!"}},
         {QStringLiteral("smtp2.maker.test"), QStringLiteral("new@maker.test"), QStringLiteral("x y!")}},
        {"CR in the password",
         {{"mailServerAddress", "smtp2.maker.test"}, {"appEmail", "new@maker.test"}, {"appEmailPass", "pw\rRSET"}},
         {QStringLiteral("smtp.maker.test"), QStringLiteral("reports@maker.test"), QStringLiteral("pw")}},
        {"host with a path", {{"mailServerAddress", "smtp2.maker.test/x"}},
         {QStringLiteral("smtp.maker.test"), QStringLiteral("reports@maker.test"), QStringLiteral("pw")}},
        {"two senders", {{"mailServerAddress", "smtp2.maker.test"}, {"appEmail", "a@maker.test,b@maker.test"}},
         {QStringLiteral("smtp.maker.test"), QStringLiteral("reports@maker.test"), QStringLiteral("pw")}},
        {"a group as the sender", {{"mailServerAddress", "smtp2.maker.test"}, {"appEmail", "team:a,b@maker.test;"}},
         {QStringLiteral("smtp.maker.test"), QStringLiteral("reports@maker.test"), QStringLiteral("pw")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        // Reset per row, since an accepted override changes the account.
        account.host = QStringLiteral("smtp.maker.test");
        account.sender = QStringLiteral("reports@maker.test");
        account.password = QStringLiteral("pw");
        FakeResponse response;
        response.headers = c.headers;
        // No captured log line may contain any header value, the password included.
        testenv::MessageCapture log;
        check(response);
        for (const QString& sLine : log.lines()) {
            for (const QByteArray& sValue : c.headers)
                EXPECT_FALSE(sLine.contains(QString::fromUtf8(sValue))) << qPrintable(sLine);
        }
        EXPECT_EQ(account.host, c.expected.host);
        EXPECT_EQ(account.sender, c.expected.sender);
        EXPECT_EQ(account.password, c.expected.password);
        EXPECT_EQ(account.recipient, QStringLiteral("inbox@maker.test"));
    }
}

} // namespace
