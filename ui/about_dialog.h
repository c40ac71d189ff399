#pragma once

#include "ui/content_dummy_dlg.h"
#include "ui_about_dialog.h"

using AboutDialogUi = Ui::dlgAbout;

// The product name with the running version, the credits for the libraries the
// program is built on with a link to each project's site, and the maker's site.
class uiAboutDialog : public uiContentDummyDlg {
    Q_OBJECT
public:
    explicit uiAboutDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    AboutDialogUi ui;

public slots:
    void onLinkQt();
    void onLinkFFMpeg();
    void onLinkOpenSSL();
    void onLinkAppSite();
};
