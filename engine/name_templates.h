#pragma once

#include "engine/item_group.h"

#include <QString>

class MediaFile;

// Counters in file names, as cameras and recorders write them. Each function
// walks from the last character towards the first and returns the successor;
// a name without a character of its kind comes back unchanged.

// Decimal counter: "A09" -> "A10", "99" -> "00".
QString incrementDigitCounter(const QString& sName);
// One counter over digits then letters: "A9" -> "AA", "AZ" -> "B0".
QString incrementAlnumCounter(const QString& sName);
// Digits, upper and lower letters each wrap within their class: "B9" -> "C0", "AZ" -> "BA".
QString incrementAlnumPerClass(const QString& sName);
// True when one of the three counters, in that order, turns sName into sNext.
bool isCounterSuccessor(const QString& sName, const QString& sNext);

// A run of files, in name order, whose base names differ only in a counter
// between the shared name head and name tail. Both are empty in a group of
// one file.
class FileNameTemplateGroup : public ItemGroupT<const MediaFile> {
public:
    QString nameHead;
    QString nameTail;
};
