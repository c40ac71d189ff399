#include "xml/media_path_url.h"

#include "model/media_path.h"

#include <gtest/gtest.h>

TEST(MediaPathUrl, AbsolutePathsBecomeLocalhostUrlsThatReadBack)
{
    const struct {
        const char* path;
        const char* url;
    } cases[] = {
        {"/m/a b.mov", "file://localhost/m/a%20b.mov"},
        {"/m/take#2.mov", "file://localhost/m/take%232.mov"},
        {"/m/100%.wav", "file://localhost/m/100%25.wav"},
        {"/m/what?.mov", "file://localhost/m/what%3F.mov"},
        {"/m/caf\xc3\xa9.mov", "file://localhost/m/caf%C3%A9.mov"},
        {"/m/%41.mov", "file://localhost/m/%2541.mov"}, // a literal percent sequence stays literal
    };
    for (const auto& c : cases) {
        const QString sPath = QString::fromUtf8(c.path);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mediaPathUrl(sPath), QString::fromUtf8(c.url));
        // The round trip must decode exactly what was encoded. The "%2541" case therefore comes
        // back as the literal "%41" and is not decoded a second time.
        EXPECT_EQ(normaliseMediaPath(mediaPathUrl(sPath)), sPath);
    }
}

TEST(MediaPathUrl, OtherTextStandsAsItIs)
{
    for (const char* text :
         {"", "file://localhost/m/a%20b.mov", "file:///m/a.mov", "media/a.mov", "a.mov", ":m:b.wav", ":/m/b.wav"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(mediaPathUrl(QString::fromUtf8(text)), QString::fromUtf8(text));
    }
    // A network path keeps its server.
    EXPECT_EQ(mediaPathUrl("//server/share/a.mov"), "file://server/share/a.mov");
    // Normalising the server URL restores the leading double slash, not a single-slash local path.
    EXPECT_EQ(normaliseMediaPath(mediaPathUrl("//server/share/a.mov")), "//server/share/a.mov");
}
