/*
 * Checks that errorText and questionText map codes to fixed English texts and return an empty
 * string for codes they do not know. It also checks that they look texts up through Qt translation
 * in the "appCommon" context. A test translator wraps every "appCommon" source in angle brackets,
 * which makes any translated result easy to recognise.
 */
#include "model/texts.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Marks every text of the context "appCommon", so a test sees which context
// a lookup translated in.
class AppCommonTranslator : public QTranslator {
public:
    QString translate(const char* pContext, const char* pSource, const char* /*disambiguation*/ = nullptr,
                      int /*n*/ = -1) const override
    {
        // For any other context it returns an empty string, which Qt treats as "not translated
        // here", so lookups in other contexts pass through unchanged.
        if (qstrcmp(pContext, "appCommon") != 0)
            return QString();
        return QStringLiteral("<") + QString::fromLatin1(pSource) + QStringLiteral(">");
    }
    // A plain QTranslator with no file loaded reports itself empty; this one answers without a
    // file, so it reports that it is not empty.
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(Texts, UntranslatedTextsAndMissingCodes)
{
    EXPECT_EQ(errorText(-998), "General Error");
    EXPECT_EQ(errorText(-981), "No audiotracks!");
    EXPECT_EQ(questionText(4), "No tracks to audiosync. Only place by timecreated. Continue?");
    // These codes have no text, so an empty string is expected.
    for (int32_t code : {0, -992, -990, -978, 5, -1000})
        EXPECT_TRUE(errorText(code).isEmpty()) << code;
    for (int32_t code : {0, 8, 12, -998})
        EXPECT_TRUE(questionText(code).isEmpty()) << code;
}

TEST(Texts, TranslateInAppCommonContext)
{
    AppCommonTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    const QString error = errorText(-993);
    const QString question = questionText(6);
    // A code without a text stays empty even with the translator installed.
    const QString missing = errorText(-992);
    // The translator lives on the stack, so it must be removed before the test ends and destroys
    // it.
    QCoreApplication::removeTranslator(&translator);

    EXPECT_EQ(error, "<File does not exist>");
    EXPECT_EQ(question, "<The sequence is synchronized. Reset and synchronize one more time?>");
    EXPECT_TRUE(missing.isEmpty());
}
