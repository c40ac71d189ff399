/*
 * Routes Qt messages into the innermost live capture. Each constructor links itself to the capture
 * that was active before it, through m_outer, and installs the static handler. The destructor puts
 * back the previous handler and the outer capture, so captures must end in the reverse order of
 * their creation.
 */
#include "message_capture.h"

#include <QMutexLocker>

namespace testenv {
namespace {
QMutex s_activeMutex;
MessageCapture* s_active = nullptr;
} // namespace

MessageCapture::MessageCapture()
{
    QMutexLocker locker(&s_activeMutex);
    m_outer = s_active;
    s_active = this;
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    QMutexLocker locker(&s_activeMutex);
    qInstallMessageHandler(m_previous);
    s_active = m_outer;
}

void MessageCapture::handler(QtMsgType, const QMessageLogContext&, const QString& sText)
{
    QMutexLocker activeLocker(&s_activeMutex);
    if (!s_active)
        return;
    // The global lock is still held while the line is appended, so the capture cannot be unlinked
    // in the middle. The previous handler is never called, so captured messages are not printed.
    QMutexLocker locker(&s_active->m_mutex);
    s_active->m_lines.append(sText);
}

QStringList MessageCapture::lines() const
{
    QMutexLocker locker(&m_mutex);
    return m_lines;
}

QStringList MessageCapture::matching(const QString& sPart) const
{
    return lines().filter(sPart);
}

} // namespace testenv
