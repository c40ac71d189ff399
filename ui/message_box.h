#pragma once

#include <QMessageBox>
#include <QPointer>

class uiFrameDummyDlg;

// A message box shown inside the program's frameless frame. Texts are plain:
// they may quote XML names, which must not be read as markup.
class uiMessageBox : public QMessageBox {
    Q_OBJECT
public:
    static constexpr Qt::WindowFlags kDefaultFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

    // The box has no parent until its frame takes it in; the frame is a child
    // of `parent`.
    uiMessageBox(Icon icon, const QString& sTitle, const QString& sText, StandardButtons buttons = NoButton,
                 QWidget* parent = nullptr, Qt::WindowFlags flags = kDefaultFlags);
    // Schedules the frame's deletion: each box would otherwise leave a hidden
    // frame behind in its parent.
    ~uiMessageBox() override;

    // Logs "WARNING msgbox: " (or "INFORMATION msgbox: ") and the text, runs
    // the box and returns the pressed standard button, or Close when the frame
    // was closed.
    static int warning(QWidget* parent, const QString& sTitle, const QString& sText,
                       StandardButtons buttons = Ok, StandardButton defaultButton = NoButton);
    static int information(QWidget* parent, const QString& sTitle, const QString& sText,
                           StandardButtons buttons = Ok, StandardButton defaultButton = NoButton);

    uiFrameDummyDlg* frame() const;

    // Moves the box into its frame, laid out as exec shows it; exec does this
    // itself (a picture of the box uses it alone). Once per box.
    void placeIntoFrame();
    // Runs the box modally in its frame; 0 (and the result Close) when the
    // frame was closed or a button of no standard role ended the box.
    int exec() override;

public slots:
    // Keeps the mouse pointer where it was when the box ends.
    void done(int r) override;

private:
    static int run(Icon icon, QWidget* parent, const QString& sTitle, const QString& sText,
                   StandardButtons buttons, StandardButton defaultButton);

    // Held as a plain widget: when the frame dies first, its children (this
    // dialog among them) are destroyed while it is no longer a frame.
    QPointer<QWidget> m_frame;
};
