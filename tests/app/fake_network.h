#pragma once

#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// What the fake network answers to every request.
struct FakeResponse {
    QMap<QByteArray, QByteArray> headers;
    int status = 200;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

// A reply that finishes on the next event-loop turn with the given status, headers and error.
class FakeNetworkReply : public QNetworkReply {
public:
    FakeNetworkReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation,
                     const FakeResponse& response, QObject* pParent);
    void abort() override {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

// A network manager that never leaves the process: it records the requests and answers each with
// a FakeNetworkReply.
class FakeNetworkManager : public QNetworkAccessManager {
public:
    FakeResponse response;
    QList<QNetworkRequest> requests;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice*) override
    {
        requests << request;
        return new FakeNetworkReply(request, operation, response, this);
    }
};
