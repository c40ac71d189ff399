/*
 * Extracts the code of the first complete reply, skipping continuation lines, and leaves the
 * buffer unchanged while no final line has arrived. Example: "250-a\r\n250 ok\r\n" yields "250"
 * and removes both lines.
 */
#include "app/smtp_reply_buffer.h"

bool SmtpReplyBuffer::takeReply(QByteArray& sCode)
{
    int iLineStart = 0;
    for (;;) {
        const int iEnd = pending.indexOf('\n', iLineStart);
        if (iEnd < 0)
            return false;
        QByteArray sLine = pending.mid(iLineStart, iEnd - iLineStart);
        if (sLine.endsWith('\r'))
            sLine.chop(1);
        iLineStart = iEnd + 1;
        // "250-..." lines continue the reply; anything else ends it.
        if (sLine.size() > 3 && sLine[3] == '-')
            continue;
        sCode = sLine.left(3);
        // Only bytes up to the end of the final line are removed; anything after it stays for the
        // next call.
        pending.remove(0, iLineStart);
        return true;
    }
}
