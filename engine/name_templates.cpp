/*
 * Computes the successor of a counter at the end of a file name under three counting schemes, and
 * tests whether one name follows another. Each scheme is a per-character rule handed to
 * walkCounter. walkCounter edits a copy of the name from its last character backwards and moves
 * left only while the rule reports a carry. isCounterSuccessor tries the schemes in turn and
 * accepts the first one that yields the expected name.
 */
#include "engine/name_templates.h"

namespace {

// Other: a character outside the counter, which ends the walk unchanged.
enum class Step { Stop, Carry, Other };

// Applies the character rule from the last character backwards while it carries.
template <class Rule> QString walkCounter(QString sName, Rule rule)
{
    // sName is a by-value copy, so writing through data() changes only the returned string and
    // never the caller's.
    QChar* pChars = sName.data();
    for (int i = sName.size() - 1; i >= 0; --i) {
        // Stop and Other both end the walk, so only a counter at the very end of the name is
        // reached: "A09x" stays "A09x". A carry through every character, as in "99" becoming "00",
        // adds no extra digit.
        if (rule(pChars[i]) != Step::Carry)
            break;
    }
    return sName;
}

bool inRange(QChar ch, char cFirst, char cLast)
{
    return ch.unicode() >= static_cast<ushort>(cFirst) && ch.unicode() <= static_cast<ushort>(cLast);
}

void bump(QChar& ch)
{
    // Only called on characters below their class maximum, so the result stays in the class: '8'
    // becomes '9', 'Y' becomes 'Z'.
    ch = QChar(static_cast<ushort>(ch.unicode() + 1));
}

} // namespace

QString incrementDigitCounter(const QString& sName)
{
    return walkCounter(sName, [](QChar& ch) {
        if (inRange(ch, '0', '8')) {
            bump(ch);
            return Step::Stop;
        }
        // A 9 wraps to 0 and carries. For "A09" the 9 becomes 0, then the 0 becomes 1, giving
        // "A10".
        if (ch == QLatin1Char('9')) {
            ch = QLatin1Char('0');
            return Step::Carry;
        }
        return Step::Other;
    });
}

QString incrementAlnumCounter(const QString& sName)
{
    return walkCounter(sName, [](QChar& ch) {
        if (inRange(ch, '0', '8') || inRange(ch, 'A', 'Y') || inRange(ch, 'a', 'y')) {
            bump(ch);
            return Step::Stop;
        }
        // A 9 moves on to the upper-case letters without a carry: "A9" becomes "AA".
        if (ch == QLatin1Char('9')) {
            ch = QLatin1Char('A');
            return Step::Stop;
        }
        // Both letter cases wrap to 0 and carry, so "Az" gives "B0".
        if (ch == QLatin1Char('Z') || ch == QLatin1Char('z')) {
            ch = QLatin1Char('0');
            return Step::Carry;
        }
        return Step::Other;
    });
}

QString incrementAlnumPerClass(const QString& sName)
{
    return walkCounter(sName, [](QChar& ch) {
        if (inRange(ch, '0', '8') || inRange(ch, 'A', 'Y') || inRange(ch, 'a', 'y')) {
            bump(ch);
            return Step::Stop;
        }
        if (ch == QLatin1Char('9')) {
            ch = QLatin1Char('0');
            return Step::Carry;
        }
        // Each class wraps to its own first character, so "aZ" becomes "bA".
        if (ch == QLatin1Char('Z')) {
            ch = QLatin1Char('A');
            return Step::Carry;
        }
        if (ch == QLatin1Char('z')) {
            ch = QLatin1Char('a');
            return Step::Carry;
        }
        return Step::Other;
    });
}

// Short-circuits in the order digit, alnum, per-class. An unchanged name compares equal, so a name
// with no counter character at its end counts as its own successor.
bool isCounterSuccessor(const QString& sName, const QString& sNext)
{
    return incrementDigitCounter(sName) == sNext || incrementAlnumCounter(sName) == sNext ||
           incrementAlnumPerClass(sName) == sNext;
}
