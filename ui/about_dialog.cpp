#include "ui/about_dialog.h"

#include "model/app_version.h"
#include "ui/site_links.h"

#include <QUrl>

namespace {
const char* const kProductName = "Morvanta";
} // namespace

uiAboutDialog::uiAboutDialog(QWidget* parent, Qt::WindowFlags flags) : uiContentDummyDlg(parent, flags)
{
    ui.setupUi(this);
    const QString sProduct = QString::fromLatin1(kProductName);
    ui.labelAppInfo->setText(tr("%1 version %2").arg(sProduct, versionString(programVersion, 3, true)));
    setWindowTitle(tr("About %1").arg(sProduct));
    ui.linkAppSite->setText(siteUrl().toString());
    // The frame sizes its content by size hints, which would leave the wrapped
    // description too few lines; it gets at least the lines of its own hint.
    ui.labelAppDesc->setMinimumHeight(ui.labelAppDesc->heightForWidth(ui.labelAppDesc->sizeHint().width()));
}

// Each credit's button shows the address it opens.
void uiAboutDialog::onLinkQt()
{
    openWebLink(QUrl(ui.linkQt->text(), QUrl::TolerantMode));
}

void uiAboutDialog::onLinkFFMpeg()
{
    openWebLink(QUrl(ui.linkFFMpeg->text(), QUrl::TolerantMode));
}

void uiAboutDialog::onLinkOpenSSL()
{
    openWebLink(QUrl(ui.linkOpenSSL->text(), QUrl::TolerantMode));
}

// As the main window's "Go to website".
void uiAboutDialog::onLinkAppSite()
{
    openWebLink(siteUrl());
}
