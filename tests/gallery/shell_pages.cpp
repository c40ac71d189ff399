#include "gallery_page.h"

#include "ui/frame_dummy_dlg.h"
#include "ui/message_box.h"
#include "ui/popup.h"

#include <QPropertyAnimation>

namespace {

// The question asked before unsaved results are lost, in its frame as the
// box shows it.
GalleryShot messageBoxPage()
{
    auto* pBox = new uiMessageBox(
        QMessageBox::Warning, QStringLiteral("Morvanta 2"),
        QStringLiteral("The results of synchronisation are not saved. Close the file and loose synchronisation?"),
        QMessageBox::Yes | QMessageBox::No);
    pBox->placeIntoFrame();
    GalleryShot shot;
    shot.widget.reset(pBox->frame()); // the frame owns the box
    return shot;
}

// A window area with the popup at its end of fade-in. The dark backdrop and
// the popup's background stand where the main window's theme will put them.
GalleryShot popupPage(const QString& sText, int iType)
{
    auto pWindow = std::make_unique<QWidget>();
    pWindow->setObjectName(QStringLiteral("popupBackdrop"));
    pWindow->resize(640, 360);
    pWindow->setStyleSheet(QStringLiteral("QWidget#popupBackdrop { background: rgb(28, 32, 38); } "
                                          "QFrame#popup { background-color: rgba(35, 65, 95, 230); }"));
    auto* pPopup = new uiPopup(pWindow.get());
    pPopup->setAnchor(PopupAnchor{2, 35, 3, 35});
    pPopup->show(sText, 15000, iType);
    auto* pFade = pPopup->findChild<QPropertyAnimation*>();
    pFade->setCurrentTime(pFade->duration());
    GalleryShot shot;
    shot.widget = std::move(pWindow);
    return shot;
}

} // namespace

void addShellPages(GalleryPages& pages)
{
    pages.push_back({QStringLiteral("message-box-question"), messageBoxPage});
    pages.push_back({QStringLiteral("popup-small"), [] {
                         return popupPage(QStringLiteral("Fingerprints of 14 clips are formed"), 0);
                     }});
    pages.push_back({QStringLiteral("popup-large"), [] {
                         return popupPage(QStringLiteral("Synchronization ended Elapsed time: 42s"), 1);
                     }});
}
