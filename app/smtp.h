#pragma once

#include "app/smtp_reply_buffer.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class QSslSocket;
class QTimer;
struct MailContent;

// A minimal SMTP client over implicit TLS with AUTH LOGIN. sendMail builds the whole message,
// connects, and the dialogue then runs one server reply at a time on the caller's event loop.
// Every dialogue that sendMail started with 0 ends with exactly one finished(0 or -965).
class Smtp : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultTimeout = 30000; // ms

    Smtp(const QString& sUser, const QString& sPassword, const QString& sHost, int iPort, int iTimeout,
         QObject* pParent = nullptr);
    ~Smtp() override;

    void setAccount(const QString& sUser, const QString& sPassword, const QString& sHost, int iPort, int iTimeout);

    // 0: connected, the outcome follows as finished(). -993/-995: an attachment is missing or
    // unreadable; -965: an address or the host is not one plain value; -966: no connection within
    // the timeout. No signal follows a non-zero result.
    int sendMail(const MailContent& content);

signals:
    void finished(int code);

private slots:
    void readyRead();
    void onSocketError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onReplyTimeout();

private:
    // The reply each state waits for; numbered as in the dialogue's table.
    enum class State {
        AwaitEhlo = 1,
        AwaitSecureEhlo = 2,
        AwaitAuthLogin = 3,
        AwaitUserAccepted = 4,
        AwaitSenderAccepted = 5,
        AwaitPasswordAccepted = 6,
        AwaitRecipientAccepted = 7,
        AwaitGreeting = 8,
        AwaitDataGo = 9,
        AwaitDelivered = 10,
        Ended = 11,
    };

    void handleReply(const QByteArray& sCode);
    void send(const QByteArray& sData);
    void sendLine(const QByteArray& sLine, State next);
    void end(int iCode);

    int timeout;
    QByteArray message;
    QSslSocket* socket;
    QTimer* replyTimer;
    SmtpReplyBuffer replies;
    QString from;
    QString rcpt;
    QString user;
    QString password;
    QString host;
    int port;
    State state = State::Ended;
};
