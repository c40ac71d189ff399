#pragma once

#include <QMetaType>
#include <QString>
#include <QTime>

// One entry of a sequence's user log: the message and the time of day it was added.
struct LogRecord {
    QString text;
    QTime time;
};

Q_DECLARE_METATYPE(const LogRecord*)
