#pragma once

#include <QByteArray>

// Collects the bytes of the server's replies and hands out one complete reply at a time: a reply
// ends with its final line (three digits, then a blank or the line end), however the lines were
// cut into pieces on the way.
class SmtpReplyBuffer {
public:
    static constexpr int maxPending = 64 * 1024; // a server that never ends a line is not waited for

    void append(const QByteArray& sBytes) { pending += sBytes; }
    void clear() { pending.clear(); }
    bool overflowed() const { return pending.size() > maxPending; }

    // The code (first three characters of the final line) of the next complete reply, removed
    // from the buffer; false while no reply is complete.
    bool takeReply(QByteArray& sCode);

private:
    QByteArray pending;
};
