#include "app/mail_message.h"
#include "app/server_connect.h"
#include "app/smtp.h"
#include "received_mail.h"
#include "common/fake_smtp_server.h"
#include "common/test_certificate.h"
#include "model/constants.h"
#include "model/settings/mail_account.h"
#include "common/message_capture.h"
#include "common/test_environment.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Step = FakeSmtpServer::Step;

// The credentials and recipient are also what MailArrivesIntact looks for in captured log lines;
// the password holds a non-ASCII character so its UTF-8 base64 on the wire is checked too.
const QString kUser = QStringLiteral("reports@maker.test");
const QString kPassword = QStringLiteral("s3cret-Pässword");
const QString kRecipient = QStringLiteral("inbox@maker.test");

// Smallest valid content: sender equals the login user, one recipient, no reply address, no
// attachments; tests copy and alter it.
MailContent reportContent()
{
    MailContent content;
    content.from = kUser;
    content.to = kRecipient;
    content.subject = QStringLiteral("Clips land one frame late");
    content.body = QStringLiteral("Hello");
    return content;
}

class SmtpTest : public ::testing::Test {
protected:
    // Runs once per suite: every case needs TLS, and trusting the test certificate lets the client
    // accept the fake server's normal certificate while the untrusted one still fails.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QSslSocket::supportsSsl());
        testcert::trustTestCertificate();
    }

    // Sends through a fresh client and waits (bounded) for the dialogue's end; the finished()
    // codes seen, also any that came late.
    QList<int> send(FakeSmtpServer& server, const MailContent& content, int iTimeout = 5000)
    {
        // The port is the ephemeral one the fake server bound; the same timeout bounds the wait
        // below.
        Smtp smtp(kUser, kPassword, QStringLiteral("127.0.0.1"), server.port(), iTimeout);
        QSignalSpy spy(&smtp, &Smtp::finished);
        // A non-zero result means sendMail refused before any dialogue, so no finished() is
        // expected and the wait is skipped.
        const int iResult = smtp.sendMail(content);
        EXPECT_EQ(iResult, 0);
        // Waits only if the signal has not already come; the extra 5000 ms lies past the client's
        // own timeout, e.g. a 400 ms timeout waits at most 5400 ms.
        if (iResult == 0 && spy.isEmpty())
            spy.wait(iTimeout + 5000);
        // Keeps the event loop running briefly so a second, late finished() is also caught and
        // appears as an extra code.
        QTest::qWait(150);
        QList<int> codes;
        for (const QList<QVariant>& args : spy)
            codes << args.at(0).toInt();
        return codes;
    }
};

TEST_F(SmtpTest, DialogueOutcomes)
{
    // Each row gives the per-step reply overrides, whether the server shows the untrusted
    // certificate, the client timeout, the one finished() code expected and whether AUTH must
    // reach the server. An Ehlo override with no writes and no close makes the server silent
    // there; the two-write EHLO reply arrives 50 ms apart and must be joined by the client.
    const struct {
        const char* sName;
        QMap<Step, FakeSmtpReply> overrides;
        bool bUntrusted;
        int iTimeout;
        int iCode;
        bool bServerSeesAuth;
    } cases[] = {
        {"normal dialogue", {}, false, 5000, 0, true},
        {"EHLO reply in two writes",
         {{Step::Ehlo, {{"250-fake.test\r\n250-8BIT", "MIME\r\n250 AUTH LOGIN\r\n"}}}},
         false, 5000, 0, true},
        {"password refused", {{Step::Password, {{"535 5.7.8 Authentication failed\r\n"}}}}, false, 5000,
         ErrorCode::MailSendFailed, true},
        {"closed after the greeting", {{Step::Greeting, {{"220 fake.test\r\n"}, true}}}, false, 5000,
         ErrorCode::MailSendFailed, false},
        {"silent after EHLO", {{Step::Ehlo, {}}}, false, 400, ErrorCode::MailSendFailed, false},
        {"untrusted certificate", {}, true, 5000, ErrorCode::MailSendFailed, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        // A fresh server per case keeps recorded commands and connection counts apart.
        FakeSmtpServer server(c.overrides, c.bUntrusted);
        const QList<int> codes = send(server, reportContent(), c.iTimeout);
        // Exactly one code is expected, so both a missing and a duplicate finished() fail.
        EXPECT_EQ(codes, QList<int>{c.iCode});
        EXPECT_EQ(server.sawCommandStartingWith(QStringLiteral("AUTH")), c.bServerSeesAuth);
        // After any failure the client must not have gone on to the envelope.
        if (c.iCode != 0) {
            EXPECT_FALSE(server.sawCommandStartingWith(QStringLiteral("MAIL FROM")));
        }
    }
}

TEST_F(SmtpTest, MailArrivesIntact)
{
    FakeSmtpServer server;
    QByteArray sZip;
    // Byte i*7 mod 256 with odd 7 runs through all 256 values within the first 256 bytes, so NUL,
    // CR and LF all appear in the attachment.
    for (int i = 0; i < 3000; ++i)
        sZip += char(i * 7 % 256);
    MailContent content = reportContent();
    content.replyName = QStringLiteral("Zoë Müller");
    content.replyAddress = QStringLiteral("zoe@example.org");
    // Over 40 characters with umlauts, so the header must be encoded; decodedWords has to give it
    // back unchanged.
    content.subject = QStringLiteral("Kamera 2 liegt daneben – über 40 Zeichen lang, mit Umlauten: äöü ÄÖÜ ß");
    // A paragraph of 1180 UTF-8 bytes, over the 998 a line may hold.
    const QString sParagraph = QStringLiteral("Камера два отстаёт на один кадр. ").repeated(20);
    // Mixes CR LF, bare LF and bare CR line ends, lines that are or start with a dot, trailing
    // blanks, a literal '=' and '=3D', and lines that look like MIME boundaries.
    content.body = QStringLiteral("First line\r\n.\n.x\r..two\rPasted ünïcode\r\n") + sParagraph +
                   QStringLiteral("\nblanks at the end \t\na=b =3D\n--frontier\n--=_Morvanta_0\nend");
    content.attachments << testenv::writeTempFile(QStringLiteral("run.zip"), sZip);

    // Captures log output during the send; no captured line may contain the user, password,
    // recipient or reply address.
    testenv::MessageCapture log;
    EXPECT_EQ(send(server, content), QList<int>{0});
    for (const QString& sLine : log.lines()) {
        for (const QString& sSecret : {kUser, kPassword, kRecipient, content.replyAddress})
            EXPECT_FALSE(sLine.contains(sSecret)) << qPrintable(sLine);
    }

    const QStringList commands = server.commands();
    ASSERT_GE(commands.size(), 9);
    // Two EHLO lines are expected before AUTH LOGIN.
    EXPECT_EQ(commands.mid(0, 3), (QStringList{QStringLiteral("EHLO localhost"), QStringLiteral("EHLO localhost"),
                                               QStringLiteral("AUTH LOGIN")}));
    // The user and password lines are base64 of the UTF-8 text; decoding the password compares its
    // non-ASCII character too.
    EXPECT_EQ(QByteArray::fromBase64(commands[3].toLatin1()), kUser.toUtf8());
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(commands[4].toLatin1())), kPassword);
    // The envelope, DATA and QUIT follow the login with nothing between; the message itself is not
    // a command because the server stores it apart in data mode.
    EXPECT_EQ(commands.mid(5), (QStringList{QStringLiteral("MAIL FROM:<reports@maker.test>"),
                                            QStringLiteral("RCPT TO:<inbox@maker.test>"), QStringLiteral("DATA"),
                                            QStringLiteral("QUIT")}));

    // The raw data is still dot-stuffed, and splitting on LF leaves each line's CR in place, so
    // the 998 check counts it.
    const QByteArray sData = server.messageData();
    for (const QByteArray& sLine : sData.split('\n'))
        EXPECT_LE(sLine.size(), 998);
    const ReceivedMail mail = parseMail(sData);
    EXPECT_EQ(mail.headers.value("To"), "inbox@maker.test");
    EXPECT_EQ(mail.headers.value("From"), "reports@maker.test");
    EXPECT_EQ(decodedWords(mail.headers.value("Subject")), content.subject);
    const QByteArray sReplyTo = mail.headers.value("Reply-To");
    EXPECT_TRUE(sReplyTo.endsWith(" <zoe@example.org>")) << sReplyTo.toStdString();
    EXPECT_EQ(decodedWords(sReplyTo), content.replyName);
    // The text part must be quoted-printable, so its encoded lines fit 76 characters though the
    // paragraph holds 1180 bytes.
    EXPECT_EQ(mail.textEncoding, "quoted-printable");
    for (const QByteArray& sLine : mail.textLines)
        EXPECT_LE(sLine.size(), 76);
    // Each CR LF, LF or lone CR counts as one break, dotted lines come back as written, and the
    // list ends with an empty line after "end".
    EXPECT_EQ(mail.bodyLines,
              (QStringList{QStringLiteral("First line"), QStringLiteral("."), QStringLiteral(".x"),
                           QStringLiteral("..two"), QStringLiteral("Pasted ünïcode"), sParagraph,
                           QStringLiteral("blanks at the end \t"), QStringLiteral("a=b =3D"), QStringLiteral("--frontier"),
                           QStringLiteral("--=_Morvanta_0"), QStringLiteral("end"),
                           QString()}));
    // The decoded attachment must match byte for byte, and its encoding must be wrapped over more
    // than one line of at most 76.
    EXPECT_EQ(mail.attachment, sZip);
    EXPECT_GT(mail.attachmentLines.size(), 1);
    for (const QByteArray& sLine : mail.attachmentLines)
        EXPECT_LE(sLine.size(), 76);
}

TEST_F(SmtpTest, NoReplyAddressMeansNoReplyToHeader)
{
    FakeSmtpServer server;
    MailContent content = reportContent();
    content.replyName = QStringLiteral("Ann");
    // A reply name without an address writes no Reply-To header, and the body must open with a
    // do-not-reply line.
    EXPECT_EQ(send(server, content), QList<int>{0});
    const ReceivedMail mail = parseMail(server.messageData());
    EXPECT_FALSE(mail.headers.contains("Reply-To"));
    EXPECT_EQ(mail.bodyLines.value(0), QStringLiteral("*** DO NOT REPLY ***"));
}

TEST_F(SmtpTest, RefusedBeforeConnecting)
{
    // Exists, so in the last case only the second attachment is missing.
    const QString sPresent = testenv::writeTempFile(QStringLiteral("first.zip"), "zip");
    // Each row is input sendMail must refuse synchronously with the given code, before connecting
    // or emitting finished().
    const struct {
        const char* sName;
        QString sFrom;
        QString sHost;
        QString sReplyAddress;
        QStringList attachments;
        int iCode;
    } cases[] = {
        {"CR LF in the sender", QStringLiteral("a@b.test\r\nRCPT TO:<x@y.test>"), QStringLiteral("127.0.0.1"), {}, {},
         ErrorCode::MailSendFailed},
        {"two reply addresses", kUser, QStringLiteral("127.0.0.1"), QStringLiteral("a@b.test>, <c@d.test"), {},
         ErrorCode::MailSendFailed},
        {"host with a path", kUser, QStringLiteral("127.0.0.1/x"), {}, {}, ErrorCode::MailSendFailed},
        {"missing second attachment", kUser, QStringLiteral("127.0.0.1"), {},
         {sPresent, sPresent + QStringLiteral(".gone")}, ErrorCode::FileDoesNotExist},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sName);
        FakeSmtpServer server;
        Smtp smtp(kUser, kPassword, c.sHost, server.port(), 5000);
        QSignalSpy spy(&smtp, &Smtp::finished);
        MailContent content = reportContent();
        content.from = c.sFrom;
        content.replyAddress = c.sReplyAddress;
        content.attachments = c.attachments;
        EXPECT_EQ(smtp.sendMail(content), c.iCode);
        // Gives a late connection attempt or signal time to show up before the checks.
        QTest::qWait(100);
        EXPECT_EQ(server.connectionCount(), 0);
        EXPECT_TRUE(spy.isEmpty());
    }
}

TEST_F(SmtpTest, ServerConnectNeedsHostAndRecipientAndRemembersTheUser)
{
    FakeSmtpServer server;
    MailAccount account{QString(), kUser, kPassword, {}, {}, kRecipient, server.port()};
    ServerConnect sender(account);
    QSignalSpy spy(&sender, &ServerConnect::mailSendingFinished);
    // With no host the send fails with ServerConnectFailed, yet the email and name passed in are
    // still stored in the account.
    EXPECT_EQ(sender.sendReport(QStringLiteral("ann@example.org"), QStringLiteral("Ann"), QStringLiteral("s"),
                                QStringLiteral("b"), {}),
              ErrorCode::ServerConnectFailed);
    EXPECT_EQ(account.userName, QStringLiteral("Ann"));
    EXPECT_EQ(account.userEmail, QStringLiteral("ann@example.org"));

    // Host set but recipient cleared: still refused, and no connection is made.
    account.host = QStringLiteral("127.0.0.1");
    account.recipient.clear();
    EXPECT_EQ(sender.sendReport({}, {}, QStringLiteral("s"), QStringLiteral("b"), {}), ErrorCode::ServerConnectFailed);
    EXPECT_EQ(server.connectionCount(), 0);

    // Configured: the account as it is at the send is used, and the outcome comes as the signal.
    account.recipient = kRecipient;
    // An empty email with a new name replaces the stored name but keeps the stored email, as
    // checked after the signal.
    ASSERT_EQ(sender.sendReport({}, QStringLiteral("Bob"), QStringLiteral("s"), QStringLiteral("b"), {}), 0);
    // sendReport returns 0 at once; the outcome arrives later as mailSendingFinished.
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 0);
    EXPECT_EQ(account.userName, QStringLiteral("Bob"));
    EXPECT_EQ(account.userEmail, QStringLiteral("ann@example.org"));
    EXPECT_TRUE(server.sawCommandStartingWith(QStringLiteral("RCPT TO:<inbox@maker.test>")));
}

TEST_F(SmtpTest, ClosedPortIsNoConnection)
{
    quint16 port = 0;
    {
        // The server goes out of scope here, so the port it bound is expected to be closed when
        // the client connects.
        FakeSmtpServer server; // take a free port, then close it
        port = server.port();
    }
    Smtp smtp(kUser, kPassword, QStringLiteral("127.0.0.1"), port, 5000);
    QSignalSpy spy(&smtp, &Smtp::finished);
    // A refused TCP connection comes back as the return value, not through finished().
    EXPECT_EQ(smtp.sendMail(reportContent()), ErrorCode::ServerConnectFailed);
    QTest::qWait(100);
    EXPECT_TRUE(spy.isEmpty());
}

} // namespace
