/*
 * Runs one SMTP dialogue at a time over a socket that is encrypted from the start. sendMail checks
 * the account and addresses, builds the message, and waits in blocking fashion for the connection.
 * After that, readyRead passes each complete server reply to handleReply, which compares the reply
 * code with the one the current state expects and sends the next command. Every path out of a
 * running dialogue, whether success, an unexpected code, a socket error, a disconnect, a timeout
 * or a buffer overflow, goes through end, which first sets state to Ended so the remaining signals
 * are ignored.
 */
#include "app/smtp.h"

#include "app/mail_address.h"
#include "app/mail_message.h"
#include "model/constants.h"

#include <QDebug>
#include <QSslSocket>
#include <QTimer>

Smtp::Smtp(const QString& sUser, const QString& sPassword, const QString& sHost, int iPort, int iTimeout,
           QObject* pParent)
    : QObject(pParent), timeout(iTimeout), socket(new QSslSocket(this)), replyTimer(new QTimer(this)), user(sUser),
      password(sPassword), host(sHost), port(iPort)
{
    // A single-shot timer is restarted by each send, so the timeout limits the wait for each reply
    // rather than the whole dialogue.
    replyTimer->setSingleShot(true);
    connect(socket, &QSslSocket::readyRead, this, &Smtp::readyRead);
    connect(socket, &QSslSocket::errorOccurred, this, &Smtp::onSocketError);
    connect(socket, &QSslSocket::disconnected, this, &Smtp::onDisconnected);
    connect(replyTimer, &QTimer::timeout, this, &Smtp::onReplyTimeout);
}

Smtp::~Smtp()
{
    // No finished() from a dialogue cut short by the end of the program.
    state = State::Ended;
    // The state is already Ended here, so a disconnected or error signal raised by the abort finds
    // the guards and emits nothing.
    socket->abort();
}

void Smtp::setAccount(const QString& sUser, const QString& sPassword, const QString& sHost, int iPort, int iTimeout)
{
    user = sUser;
    password = sPassword;
    host = sHost;
    port = iPort;
    timeout = iTimeout;
}

int Smtp::sendMail(const MailContent& content)
{
    // A new dialogue replaces one still running; that one ends without a signal.
    state = State::Ended;
    // Abort, stop and clear happen while the state is already Ended, so the old dialogue's signals
    // are ignored and its leftover bytes do not reach the new one.
    replyTimer->stop();
    socket->abort();
    replies.clear();

    // A missing host or a port outside 1 to 65535 gives -966; the checks below give -965.
    if (host.isEmpty() || port < 1 || port > 65535)
        return ErrorCode::ServerConnectFailed;
    // Each address must be one plain value because it is placed inside the MAIL FROM and RCPT TO
    // command lines.
    if (!isPlainHostName(host) || !isSingleMailAddress(content.from) || !isSingleMailAddress(content.to) ||
        (!content.replyAddress.isEmpty() && !isSingleMailAddress(content.replyAddress))) {
        qDebug() << "Report mail refused: the host or an address is not a single plain value";
        return ErrorCode::MailSendFailed;
    }
    // Builds the whole message before connecting, so a missing or unreadable attachment (-993 or
    // -995) fails without any network traffic.
    const int iBuilt = buildMailMessage(content, message);
    if (iBuilt != 0)
        return iBuilt;
    from = content.from;
    rcpt = content.to;

    // Errors while connecting are answered by the return value alone, so the state says "ended"
    // until the connection stands.
    socket->connectToHostEncrypted(host, quint16(port));
    // This blocks the caller for up to the timeout while the connection and TLS handshake
    // complete.
    if (!socket->waitForConnected(timeout)) {
        socket->abort();
        qDebug() << "Report mail: no connection to the mail server";
        return ErrorCode::ServerConnectFailed;
    }
    // The first reply expected is the server's 220 greeting, and the timer limits how long to wait
    // for it.
    state = State::AwaitGreeting;
    replyTimer->start(timeout);
    return 0;
}

void Smtp::readyRead()
{
    replies.append(socket->readAll());
    // After end(0), the server's answer to QUIT arrives here and is thrown away.
    if (state == State::Ended) {
        // The goodbye after QUIT, or late data of a failed dialogue.
        replies.clear();
        socket->abort();
        return;
    }
    // Checked before parsing, so a server that sends more than 64 KiB without completing a reply
    // ends the dialogue with -965.
    if (replies.overflowed()) {
        end(ErrorCode::MailSendFailed);
        return;
    }
    QByteArray sCode;
    // Stops at once if a reply ends the dialogue; any replies still in the buffer are then
    // ignored.
    while (state != State::Ended && replies.takeReply(sCode))
        handleReply(sCode);
}

void Smtp::handleReply(const QByteArray& sCode)
{
    // Only the three-digit code is compared; the text after it is never read.
    const auto expect = [&](const char* sExpected) { return sCode == sExpected; };
    switch (state) {
    case State::AwaitGreeting:
        if (expect("220"))
            return sendLine("EHLO localhost", State::AwaitEhlo);
        break;
    case State::AwaitEhlo:
        // The connection was encrypted from its start; the login never goes over a plain socket.
        if (expect("250") && socket->isEncrypted())
            return sendLine("EHLO localhost", State::AwaitSecureEhlo);
        break;
    case State::AwaitSecureEhlo:
        if (expect("250") && socket->isEncrypted())
            return sendLine("AUTH LOGIN", State::AwaitAuthLogin);
        break;
    case State::AwaitAuthLogin:
        if (expect("334"))
            return sendLine(user.toUtf8().toBase64(), State::AwaitUserAccepted);
        break;
    case State::AwaitUserAccepted:
        if (expect("334"))
            return sendLine(password.toUtf8().toBase64(), State::AwaitPasswordAccepted);
        break;
    case State::AwaitPasswordAccepted:
        // The address is wrapped in angle brackets, for example "MAIL FROM:<a@b>"; sendMail has
        // already checked it is one plain address.
        if (expect("235"))
            return sendLine("MAIL FROM:<" + from.toUtf8() + '>', State::AwaitSenderAccepted);
        break;
    case State::AwaitSenderAccepted:
        if (expect("250"))
            return sendLine("RCPT TO:<" + rcpt.toUtf8() + '>', State::AwaitRecipientAccepted);
        break;
    case State::AwaitRecipientAccepted:
        if (expect("250"))
            return sendLine("DATA", State::AwaitDataGo);
        break;
    case State::AwaitDataGo:
        if (expect("354")) {
            state = State::AwaitDelivered;
            // The message is followed by a line holding only a dot, which ends the DATA section;
            // state is set first so the next reply is checked against 250.
            send(message + "\r\n.\r\n");
            return;
        }
        break;
    case State::AwaitDelivered:
        if (expect("250")) {
            // QUIT is written before end(0), whose graceful disconnect lets the queued QUIT reach
            // the server.
            send("QUIT\r\n");
            return end(0);
        }
        break;
    case State::Ended:
        return;
    }
    // Reached from any case that breaks out. Example: a 535 reply in AwaitPasswordAccepted is
    // logged here and ends the dialogue with -965.
    qDebug() << "Report mail: the server answered" << sCode << "in state" << int(state);
    end(ErrorCode::MailSendFailed);
}

void Smtp::send(const QByteArray& sData)
{
    socket->write(sData);
    socket->flush();
    // Every write restarts the reply timer.
    replyTimer->start(timeout);
}

void Smtp::sendLine(const QByteArray& sLine, State next)
{
    // The state changes before the bytes go out, so a reply is always checked against the command
    // that caused it.
    state = next;
    send(sLine + "\r\n");
}

void Smtp::end(int iCode)
{
    state = State::Ended;
    replyTimer->stop();
    message.clear();
    // On success the socket closes gracefully so queued data, such as QUIT, still goes out; on
    // failure it is dropped at once.
    if (iCode == 0)
        socket->disconnectFromHost();
    else
        socket->abort();
    // The signal comes last, after the state is Ended, so a slot connected to finished can call
    // sendMail again right away.
    emit finished(iCode);
}

void Smtp::onSocketError(QAbstractSocket::SocketError error)
{
    // The same Ended guard in this slot and the next two makes sure a dialogue sends finished only
    // once.
    if (state == State::Ended)
        return;
    qDebug() << "Report mail: socket error" << int(error) << "in state" << int(state);
    end(ErrorCode::MailSendFailed);
}

void Smtp::onDisconnected()
{
    if (state == State::Ended)
        return;
    qDebug() << "Report mail: the server closed the connection in state" << int(state);
    end(ErrorCode::MailSendFailed);
}

void Smtp::onReplyTimeout()
{
    if (state == State::Ended)
        return;
    qDebug() << "Report mail: no reply from the server in state" << int(state);
    end(ErrorCode::MailSendFailed);
}
