/*
 * Checks normaliseMediaPath on media references as XML files write them. It covers file URLs with
 * various host forms and percent-encoding, plain paths left undecoded, and Windows paths whose
 * drive letter must survive or be restored.
 */
#include "model/media_path.h"

#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

TEST(MediaPath, NormalisesXmlMediaReferences)
{
    struct Case {
        QString sIn;
        QString sOut;
    };
    const Case cases[] = {
        {"file://localhost/home/u/a.mov", "/home/u/a.mov"},
        {"file:///home/u/a.mov", "/home/u/a.mov"},
        {"file:/home/u/a.mov", "/home/u/a.mov"},
        {"file://localhost/home/u/My%20Clip%231.mov", "/home/u/My Clip#1.mov"},
        {"file://localhost/home/u/50%25%2541.mov", "/home/u/50%%41.mov"},
        {"file://localhost/home/u/%C3%A9t%C3%A9.mov", QString::fromUtf8("/home/u/\xC3\xA9t\xC3\xA9.mov")},
        {"/home/u/a%41.mov", "/home/u/a%41.mov"}, // plain paths are not decoded
        {"/home/u/a.mov", "/home/u/a.mov"},
        {"file://" + QSysInfo::machineHostName() + "/home/u/a.mov", "/home/u/a.mov"},
        // Written on Windows: the drive stays.
        {"file://localhost/X:/Media/A.mov", "X:/Media/A.mov"},
        {"file:///C:/Media/A.mov", "C:/Media/A.mov"},
        {"file://localhost/D%3A/x.wav", "D:/x.wav"},
        {"file://?/E:/long/x.wav", "E:/long/x.wav"},
        {"X/Media/A.mov", "X:/Media/A.mov"},
        {"x/Media/A.mov", "x/Media/A.mov"},
        {"X\\Media\\A.mov", "X:\\Media\\A.mov"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normaliseMediaPath(c.sIn).toStdString(), c.sOut.toStdString()) << c.sIn.toStdString();
}

} // namespace
