/*
 * Answers each HTTP request over TLS with a 200 and a body of 'x' bytes, written in 64 KiB chunks
 * and topped up each time encrypted bytes leave the socket, so at most about 256 KiB waits unread.
 * incomingConnection sets up TLS and wires the socket's signals; onReadyRead answers once the
 * blank line ending the request arrives and marks that socket as the streaming one; writeBody
 * writes only to it. bodySent adds up across connections.
 */
#include "streaming_https_server.h"

#include "common/test_certificate.h"

#include <QSslSocket>
#include <algorithm>

namespace {

constexpr int kChunkSize = 64 * 1024;
constexpr qint64 kMaxQueued = 256 * 1024; // what may wait in the socket before the client reads it

} // namespace

StreamingHttpsServer::StreamingHttpsServer(const QMap<QByteArray, QByteArray>& headers, qint64 iBodySize)
    : replyHeaders(headers), bodySize(iBodySize)
{
    // Port 0 lets the system pick a free port; url() reads it back.
    listen(QHostAddress::LocalHost, 0);
}

QUrl StreamingHttpsServer::url(const QString& sPath) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(sPath));
}

void StreamingHttpsServer::incomingConnection(qintptr descriptor)
{
    auto* pSocket = new QSslSocket(this);
    if (!pSocket->setSocketDescriptor(descriptor)) {
        delete pSocket;
        return;
    }
    pSocket->setLocalCertificate(testcert::trusted().certificate);
    pSocket->setPrivateKey(testcert::trusted().key);
    pSocket->setPeerVerifyMode(QSslSocket::VerifyNone);
    connect(pSocket, &QSslSocket::readyRead, this, [this, pSocket] { onReadyRead(pSocket); });
    connect(pSocket, &QSslSocket::encryptedBytesWritten, this, [this, pSocket] { writeBody(pSocket); });
    connect(pSocket, &QSslSocket::disconnected, this, [this, pSocket] {
        // closed stays true after any disconnect; clearing streaming stops writeBody for the gone
        // socket.
        closed = true;
        if (streaming == pSocket)
            streaming = nullptr;
        pSocket->deleteLater();
    });
    pSocket->startServerEncryption();
}

void StreamingHttpsServer::onReadyRead(QSslSocket* pSocket)
{
    request += pSocket->readAll();
    if (!request.contains("\r\n\r\n"))
        return;
    // Only the request's end is looked for; its contents are ignored.
    request.clear();
    QByteArray sHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                       QByteArray::number(bodySize) + "\r\n";
    for (auto it = replyHeaders.cbegin(); it != replyHeaders.cend(); ++it)
        sHead += it.key() + ": " + it.value() + "\r\n";
    pSocket->write(sHead + "\r\n");
    streaming = pSocket;
    writeBody(pSocket);
}

void StreamingHttpsServer::writeBody(QSslSocket* pSocket)
{
    static const QByteArray sChunk(kChunkSize, 'x');
    if (pSocket != streaming)
        return;
    // Writes until the body is done or queued plain plus encrypted bytes reach 256 KiB, e.g. a 100
    // KiB body goes out at once as 64 KiB and then 36 KiB.
    while (bodySent < bodySize && pSocket->bytesToWrite() + pSocket->encryptedBytesToWrite() < kMaxQueued) {
        const qint64 iSize = std::min<qint64>(kChunkSize, bodySize - bodySent);
        pSocket->write(sChunk.constData(), iSize);
        bodySent += iSize;
    }
}
