#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

namespace testenv {

// Collects every Qt message (debug, warning, ...) written while it lives,
// from any thread, and puts the previous handler back at the end.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList lines() const;
    // Lines that contain sPart.
    QStringList matching(const QString& sPart) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& sText);

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    MessageCapture* m_outer = nullptr;
};

} // namespace testenv
