// The file dialogs of the main window's commands and the question the save
// dialog asks, photographed while the commands run them modally.
#include "gallery_page.h"
#include "themed_owner.h"

#include "common/modal_answers.h"
#include "common/test_environment.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

namespace {

// A shoot's folder: the XML files a person picks from, and what else lies there.
QString shootFolder()
{
    const QString sFolder = testenv::makeTempDir(QStringLiteral("gallery-shoot"));
    QDir().mkpath(sFolder + QStringLiteral("/Camera cards"));
    QDir().mkpath(sFolder + QStringLiteral("/Sound"));
    for (const char* sName : {"Wedding_Ceremony_Multicam.xml", "Wedding_Speeches.fcpxml",
                              "Wedding_Ceremony_Multicam - synced.xml", "notes.txt"}) {
        QFile file(sFolder + QLatin1Char('/') + QLatin1String(sName));
        file.open(QIODevice::WriteOnly);
        file.write("<xmeml version=\"5\"/>\n");
    }
    return sFolder;
}

// The modal as it looks once its folder is listed.
QPixmap settledPicture(QWidget* pModal)
{
    QElapsedTimer listing;
    listing.start();
    while (listing.elapsed() < 400)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return pModal->grab();
}

GalleryShot pictureShot(const QPixmap& picture, std::shared_ptr<ThemedOwner> owner)
{
    auto pLabel = std::make_unique<QLabel>();
    pLabel->setPixmap(picture);
    pLabel->resize(picture.size());
    GalleryShot shot;
    shot.widget = std::move(pLabel);
    shot.keep = std::move(owner);
    return shot;
}

// The main window's owner after an import from the shoot's folder.
std::shared_ptr<ThemedOwner> ownerInShoot()
{
    auto owner = std::make_shared<ThemedOwner>();
    owner->host.record.lastImport = shootFolder() + QStringLiteral("/Wedding_Ceremony_Multicam.xml");
    owner->window.resize(1400, 720);
    owner->window.show();
    return owner;
}

GalleryShot openDialogPage()
{
    auto owner = ownerInShoot();
    QPixmap picture;
    testmodal::ModalAnswers answers;
    answers.act([&picture](QWidget* pDialog) {
        picture = settledPicture(pDialog);
        qobject_cast<QDialog*>(pDialog)->reject();
    });
    QString sPath;
    owner->window.pickImportXmlFile(sPath);
    return pictureShot(picture, owner);
}

// Saving under the name of a file that is there: the dialog asks before it replaces it.
GalleryShot overwriteQuestionPage()
{
    auto owner = ownerInShoot();
    owner->host.record.sync.exportOptions.seqNameSuffix = QStringLiteral("synced");
    QPixmap picture;
    testmodal::ModalAnswers answers;
    answers.act([](QWidget* pDialog) { static_cast<QDialog*>(pDialog)->accept(); })
        .act([&picture](QWidget* pBox) {
            picture = settledPicture(pBox);
            qobject_cast<QMessageBox*>(pBox)->button(QMessageBox::No)->click();
        })
        .act([](QWidget* pDialog) { qobject_cast<QDialog*>(pDialog)->reject(); });
    QString sPath;
    owner->window.pickExportXmlFile(sPath, 1);
    return pictureShot(picture, owner);
}

} // namespace

void addFileDialogPages(GalleryPages& pages)
{
    pages.push_back({QStringLiteral("open-dialog"), openDialogPage});
    pages.push_back({QStringLiteral("overwrite-question"), overwriteQuestionPage});
}
