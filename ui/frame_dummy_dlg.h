#pragma once

#include "ui/resizable_dialog.h"
#include "ui_frame_dummy_dlg.h"

#include <QPoint>
#include <QPointer>

using FrameDummyDlgUi = Ui::dlgDummy;

// The frameless frame every dialog of the program is shown in: its own title
// bar with the dialog's title and a close button, a central panel with a drop
// shadow, and one content dialog (a uiContentDummyDlg or a message box) in it.
class uiFrameDummyDlg : public uiResizableDialog {
    Q_OBJECT
public:
    explicit uiFrameDummyDlg(QWidget* parent = nullptr);

    // Moves a dialog into the panel as a plain child widget whose `finished`
    // ends the frame. Wrapping the same dialog again only shows it again.
    void wrapIntoFrame(QDialog* pContent);
    QDialog* content() const { return m_contentDlg; }

    // The form's widgets; the message box hides titleAppName, for example.
    FrameDummyDlgUi ui;
    // Compact mode: smaller title bar and margins, and the close button's
    // top-right corner placed on compactAnchor (global coordinates) at each show.
    bool compactMode = false;
    QPoint compactAnchor;

public slots:
    // The close button and the window system's close request end in the
    // content's own reject().
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyCompactLayout();

    QPointer<QDialog> m_contentDlg;
};
