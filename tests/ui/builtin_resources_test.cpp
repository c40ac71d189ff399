#include <QDirIterator>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Every built-in icon and image is readable by name alone, as the style
// sheets name them (no extension).
TEST(BuiltinResourcesTest, EveryIconAndImageLoads)
{
    int count = 0;
    for (const QString& root : {QStringLiteral(":/icons"), QStringLiteral(":/images")}) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++count;
            const QImage image(path);
            EXPECT_FALSE(image.isNull()) << path.toStdString();
        }
    }
    EXPECT_GE(count, 1);
    EXPECT_FALSE(QImage(QStringLiteral(":/icons/close")).isNull());
}

} // namespace
