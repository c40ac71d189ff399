#pragma once

#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QUrl>

class QSslSocket;

// An HTTPS server on 127.0.0.1 (the test certificate) that answers every request with status 200,
// the given headers and a body of the given size, written as fast as the client takes it. It runs
// on the thread that makes it and counts the body bytes it handed to its connections.
class StreamingHttpsServer : public QTcpServer {
public:
    StreamingHttpsServer(const QMap<QByteArray, QByteArray>& headers, qint64 iBodySize);

    QUrl url(const QString& sPath) const;
    qint64 bodyBytesSent() const { return bodySent; }
    // A connection was closed, by either side.
    bool connectionClosed() const { return closed; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void onReadyRead(QSslSocket* pSocket);
    void writeBody(QSslSocket* pSocket);

    QMap<QByteArray, QByteArray> replyHeaders;
    qint64 bodySize = 0;
    qint64 bodySent = 0;
    bool closed = false;
    QByteArray request;
    QSslSocket* streaming = nullptr; // the connection whose request was answered
};
