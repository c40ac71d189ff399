/*
 * Builds a canned reply: request, URL, operation, headers, status and error are all set in the
 * constructor, and completion is left to the event loop.
 */
#include "fake_network.h"

#include <QTimer>

FakeNetworkReply::FakeNetworkReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation,
                                   const FakeResponse& response, QObject* pParent)
    : QNetworkReply(pParent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    for (auto it = response.headers.cbegin(); it != response.headers.cend(); ++it)
        setRawHeader(it.key(), it.value());
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, response.status);
    if (response.error != QNetworkReply::NoError)
        setError(response.error, QStringLiteral("fake network error"));
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // A zero-delay timer fires only after createRequest has returned the reply, so whoever
    // connects to it first still sees errorOccurred and then finished.
    QTimer::singleShot(0, this, [this] {
        setFinished(true);
        if (error() != QNetworkReply::NoError)
            emit errorOccurred(error());
        emit finished();
    });
}
