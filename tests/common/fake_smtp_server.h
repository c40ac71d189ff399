#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <memory>

class FakeSmtpWorker;

// What the fake server answers at one step of the dialogue: each write is sent and flushed on its
// own, 50 ms apart; then the connection may be closed. No writes and no close: silence.
struct FakeSmtpReply {
    QList<QByteArray> writes;
    bool closeAfter = false;
};

// An SMTP server over implicit TLS on 127.0.0.1 for the tests of the report mail. It runs on its
// own thread, answers every step with a scripted reply (a normal one unless the test overrides it)
// and records what the client sent.
class FakeSmtpServer {
public:
    enum class Step { Greeting, Ehlo, AuthLogin, User, Password, MailFrom, RcptTo, Data, Message, Quit };

    // bUntrusted: present a certificate the client was never told to trust (the trusted one is
    // testcert::trusted()).
    explicit FakeSmtpServer(const QMap<Step, FakeSmtpReply>& overrides = {}, bool bUntrusted = false);
    ~FakeSmtpServer();

    quint16 port() const { return serverPort; }

    // Every command line the client sent (without CR LF), and the mail data between DATA and the
    // final "." line, as it came over the wire (still dot-stuffed).
    QStringList commands() const;
    QByteArray messageData() const;
    int connectionCount() const;
    bool sawCommandStartingWith(const QString& sPrefix) const;

private:
    friend class FakeSmtpWorker;
    struct Recording {
        mutable QMutex mutex;
        QStringList commands;
        QByteArray message;
        int connections = 0;
    };

    QThread thread;
    FakeSmtpWorker* worker = nullptr;
    std::shared_ptr<Recording> recording;
    quint16 serverPort = 0;
};
