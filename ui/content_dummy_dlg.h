#pragma once

#include <QDialog>
#include <QPointer>

class uiFrameDummyDlg;

// The base of every content dialog: it makes its own frameless frame and, at
// each exec, open or show, moves itself into it. The caller sees only the
// content's result codes. The frame dies with the content (deferred), so a
// content dialog may live on its caller's stack.
class uiContentDummyDlg : public QDialog {
    Q_OBJECT
public:
    // The flags are not used: the frame is the window.
    explicit uiContentDummyDlg(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~uiContentDummyDlg() override;

    // Null once the frame was deleted with its parent.
    uiFrameDummyDlg* frame() const;
    // False until the first show; subclasses tell the first showing from later ones.
    bool wasShown() const { return m_wasShown; }

public slots:
    int exec() override;
    void open() override;
    void show();
    // Keeps the mouse pointer where it was when the dialog ends.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Held as a plain widget: when the frame dies first, its children (this
    // dialog among them) are destroyed while it is no longer a frame.
    QPointer<QWidget> m_frameDlg;
    bool m_wasShown = false;
};
