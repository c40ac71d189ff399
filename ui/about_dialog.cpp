#include "ui/about_dialog.h"

#include "model/app_version.h"
#include "ui/web_link.h"

namespace {
const char* const kProductName = "Morvanta";
} // namespace

uiAboutDialog::uiAboutDialog(QWidget* parent, Qt::WindowFlags flags) : uiContentDummyDlg(parent, flags)
{
    ui.setupUi(this);
    const QString sProduct = QString::fromLatin1(kProductName);
    ui.labelAppInfo->setText(tr("%1 version %2").arg(sProduct, versionString(programVersion, 3, true)));
    setWindowTitle(tr("About %1").arg(sProduct));
    ui.linkAppSite->setText(appSiteAddress());
}

// Each credit's button shows the address it opens.
void uiAboutDialog::onLinkQt()
{
    openWebLink(ui.linkQt->text());
}

void uiAboutDialog::onLinkFFMpeg()
{
    openWebLink(ui.linkFFMpeg->text());
}

void uiAboutDialog::onLinkOpenSSL()
{
    openWebLink(ui.linkOpenSSL->text());
}

void uiAboutDialog::onLinkAppSite()
{
    openWebLink(appSiteAddress());
}
