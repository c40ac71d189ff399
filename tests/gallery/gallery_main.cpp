// morvanta-gallery OUTDIR: renders every page offscreen into OUTDIR/<page>.png
// once the widgets' background pictures are done. Exits 1 when a page comes
// out empty (null, tiny or one colour), 2 on a usage or output error.
#include "gallery_check.h"
#include "gallery_page.h"

#include "common/test_environment.h"
#include "resources/builtin_resources.h"
#include "timeline/timeline_view.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTextStream>
#include <QThreadPool>
#include <QTranslator>

namespace {

// Lets the widget lay out, paint and finish what its paints started on the
// thread pool, twice over (a finished picture asks for one more paint).
QImage settleAndGrab(QWidget* pWidget)
{
    pWidget->show();
    QImage picture;
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
        picture = pWidget->grab().toImage();
        QThreadPool::globalInstance()->waitForDone();
    }
    return picture;
}

// The style rules the widgets are shown with.
QString themeStyleSheet()
{
    QFile file(QStringLiteral(":/theme/timeline.qss"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

int renderPages(const QString& sOutDir)
{
    QTextStream out(stdout);
    int iBlank = 0;
    for (const GalleryPage& page : galleryPages()) {
        GalleryShot shot = page.make();
        const QImage picture = settleAndGrab(shot.widget.get());
        const QString sReason = blankPictureReason(picture);
        const QString sPath = sOutDir + QLatin1Char('/') + page.name + QStringLiteral(".png");
        if (!picture.isNull() && !picture.save(sPath)) {
            out << "gallery: cannot write " << sPath << Qt::endl;
            return 2;
        }
        out << page.name << ": " << (sReason.isEmpty() ? QStringLiteral("ok") : sReason) << Qt::endl;
        if (!sReason.isEmpty())
            ++iBlank;
        shot.widget.reset();
        shot.keep.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return iBlank == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        QTextStream(stderr) << "usage: morvanta-gallery OUTDIR\n";
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Caches and settings go to a throw-away home, as in the tests.
    testenv::prepareRun();
    int iResult = 0;
    {
        QApplication app(argc, argv);
        const QString sOutDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
        if (QDir().mkpath(sOutDir)) {
            initBuiltinResources();
            installFontSubstitutes();
            QTranslator english;
            if (english.load(QStringLiteral("en"), QStringLiteral(MORVANTA_LANGUAGES_DIR)))
                QApplication::installTranslator(&english);
            app.setStyleSheet(themeStyleSheet());
            registerTimelineView();
            iResult = renderPages(sOutDir);
        } else {
            QTextStream(stderr) << "gallery: cannot create " << sOutDir << '\n';
            iResult = 2;
        }
    }
    testenv::finishRun();
    return iResult;
}
