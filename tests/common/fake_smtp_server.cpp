/*
 * FakeSmtpServer starts a FakeSmtpWorker on its own QThread, waits until it listens on a free
 * localhost port, and reads what the worker records through a shared, mutex-guarded Recording. The
 * worker does TLS on connect, greets once encryption is up, cuts input into CR LF command lines
 * and maps each to a Step with a small mode machine: the two lines after AUTH LOGIN are user and
 * password, everything after DATA is message data. Each step is answered with the test's override
 * or the normal reply, one write per 50 ms timer on the worker thread.
 */
#include "fake_smtp_server.h"

#include "test_certificate.h"

#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QByteArray normalReply(FakeSmtpServer::Step step)
{
    using Step = FakeSmtpServer::Step;
    switch (step) {
    case Step::Greeting: return "220 fake.test ESMTP\r\n";
    case Step::Ehlo: return "250-fake.test\r\n250-8BITMIME\r\n250 AUTH LOGIN\r\n";
    case Step::AuthLogin: return "334 VXNlcm5hbWU6\r\n";
    case Step::User: return "334 UGFzc3dvcmQ6\r\n";
    case Step::Password: return "235 2.7.0 Accepted\r\n";
    case Step::MailFrom:
    // MAIL FROM and RCPT TO share one success reply.
    case Step::RcptTo: return "250 2.1.0 Ok\r\n";
    case Step::Data: return "354 End data with <CR><LF>.<CR><LF>\r\n";
    case Step::Message: return "250 2.0.0 Queued\r\n";
    case Step::Quit: return "221 2.0.0 Bye\r\n";
    }
    return QByteArray();
}

} // namespace

// Lives on the server thread; one client at a time is enough for the tests.
class FakeSmtpWorker : public QTcpServer {
public:
    using Step = FakeSmtpServer::Step;

    // The certificate is chosen once; the recording is shared with FakeSmtpServer so its getters
    // read it from the test thread.
    FakeSmtpWorker(const QMap<Step, FakeSmtpReply>& scriptOverrides, bool bUntrusted,
                   std::shared_ptr<FakeSmtpServer::Recording> pRecording)
        : overrides(scriptOverrides), certificate(bUntrusted ? testcert::untrusted() : testcert::trusted()),
          recording(std::move(pRecording))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* pSocket = new QSslSocket(this);
        if (!pSocket->setSocketDescriptor(descriptor)) {
            delete pSocket;
            return;
        }
        {
            // Counted under the mutex because the test thread reads connections at the same time.
            QMutexLocker lock(&recording->mutex);
            ++recording->connections;
        }
        // Parser state belongs to the worker, so it is reset for each new connection.
        mode = Mode::Command;
        pending.clear();
        pSocket->setLocalCertificate(certificate.certificate);
        pSocket->setPrivateKey(certificate.key);
        pSocket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // The greeting is sent only after the handshake, so it goes out encrypted.
        connect(pSocket, &QSslSocket::encrypted, this, [this, pSocket] { answer(pSocket, Step::Greeting); });
        connect(pSocket, &QSslSocket::readyRead, this, [this, pSocket] { onReadyRead(pSocket); });
        connect(pSocket, &QSslSocket::disconnected, pSocket, &QObject::deleteLater);
        pSocket->startServerEncryption();
    }

private:
    enum class Mode { Command, User, Password, Data, Closed };

    void answer(QSslSocket* pSocket, Step step)
    {
        // An override replaces the normal reply for its step; one with no writes and no close
        // sends nothing.
        const FakeSmtpReply reply = overrides.contains(step) ? overrides.value(step) : FakeSmtpReply{{normalReply(step)}};
        int iDelay = 0;
        for (const QByteArray& sWrite : reply.writes) {
            // Timers owned by the socket die with it; e.g. two writes go at 0 and 50 ms and a
            // requested close at 100 ms.
            QTimer::singleShot(iDelay, pSocket, [pSocket, sWrite] {
                pSocket->write(sWrite);
                pSocket->flush();
            });
            iDelay += 50;
        }
        if (reply.closeAfter) {
            // Closed mode makes onReadyRead ignore anything the client still sends.
            mode = Mode::Closed;
            QTimer::singleShot(iDelay, pSocket, [pSocket] { pSocket->disconnectFromHost(); });
        }
    }

    void record(const QByteArray& sLine)
    {
        QMutexLocker lock(&recording->mutex);
        recording->commands << QString::fromUtf8(sLine);
    }

    void onReadyRead(QSslSocket* pSocket)
    {
        pending += pSocket->readAll();
        for (;;) {
            if (mode == Mode::Closed)
                return;
            if (mode == Mode::Data) {
                // Data that is empty right after DATA starts with the "." line itself; otherwise
                // the end is CR LF "." CR LF, and the stored message stops before that CR LF.
                const int iEnd = pending.startsWith(".\r\n") ? 0 : pending.indexOf("\r\n.\r\n");
                if (iEnd < 0)
                    return;
                {
                    QMutexLocker lock(&recording->mutex);
                    recording->message = pending.left(iEnd);
                }
                // Drops the terminator, e.g. "Hi\r\n.\r\n" gives iEnd 2 and removes 7 bytes,
                // leaving any following command.
                pending.remove(0, iEnd == 0 ? 3 : iEnd + 5);
                mode = Mode::Command;
                answer(pSocket, Step::Message);
                // Loops on because a command such as QUIT may have come in the same read.
                continue;
            }
            // A line without CR LF waits in pending until the rest arrives.
            const int iEnd = pending.indexOf("\r\n");
            if (iEnd < 0)
                return;
            const QByteArray sLine = pending.left(iEnd);
            pending.remove(0, iEnd + 2);
            // User and password lines are recorded too, still base64, for the tests to decode.
            record(sLine);
            answer(pSocket, stepOf(sLine));
        }
    }

    Step stepOf(const QByteArray& sLine)
    {
        // After AUTH LOGIN the next two lines count as user and password whatever they hold.
        if (mode == Mode::User) {
            mode = Mode::Password;
            return Step::User;
        }
        if (mode == Mode::Password) {
            mode = Mode::Command;
            return Step::Password;
        }
        // Matching is case-insensitive; any unknown command is answered as Quit.
        const QByteArray sUpper = sLine.toUpper();
        if (sUpper.startsWith("EHLO"))
            return Step::Ehlo;
        if (sUpper.startsWith("AUTH LOGIN")) {
            mode = Mode::User;
            return Step::AuthLogin;
        }
        if (sUpper.startsWith("MAIL FROM"))
            return Step::MailFrom;
        if (sUpper.startsWith("RCPT TO"))
            return Step::RcptTo;
        if (sUpper.startsWith("DATA")) {
            mode = Mode::Data;
            return Step::Data;
        }
        return Step::Quit;
    }

    QMap<Step, FakeSmtpReply> overrides;
    testcert::TestCertificate certificate;
    std::shared_ptr<FakeSmtpServer::Recording> recording;
    Mode mode = Mode::Command;
    QByteArray pending;
};

FakeSmtpServer::FakeSmtpServer(const QMap<Step, FakeSmtpReply>& overrides, bool bUntrusted)
    : recording(std::make_shared<Recording>())
{
    // Made here and moved, so its slots and timers run on the server thread; deleteLater on
    // finished destroys it there.
    worker = new FakeSmtpWorker(overrides, bUntrusted, recording);
    worker->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    thread.start();
    // Blocks until listen has run on the worker thread, so the port is known when the constructor
    // returns.
    QMetaObject::invokeMethod(
        worker, [this] { worker->listen(QHostAddress::LocalHost, 0); }, Qt::BlockingQueuedConnection);
    serverPort = worker->serverPort();
    EXPECT_NE(serverPort, 0);
}

FakeSmtpServer::~FakeSmtpServer()
{
    // Ends the worker's event loop, which then deletes the worker on its own thread; the shared
    // recording outlives both.
    thread.quit();
    thread.wait(10000);
}

QStringList FakeSmtpServer::commands() const
{
    QMutexLocker lock(&recording->mutex);
    return recording->commands;
}

QByteArray FakeSmtpServer::messageData() const
{
    QMutexLocker lock(&recording->mutex);
    return recording->message;
}

int FakeSmtpServer::connectionCount() const
{
    QMutexLocker lock(&recording->mutex);
    return recording->connections;
}

// Case-insensitive prefix match over a copy of the recorded commands.
bool FakeSmtpServer::sawCommandStartingWith(const QString& sPrefix) const
{
    for (const QString& sLine : commands()) {
        if (sLine.startsWith(sPrefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
