#pragma once

#include <QFileDialog>
#include <QPointer>

// A file dialog in Qt's (or the desktop's) own light look. The main window's dark theme reaches
// every widget below it, and in a file dialog it turns the lists black and the scroll-bar handles
// white; so this dialog has no parent, and neither it nor the questions it asks (overwrite) take
// that theme. It stays modal over the whole program, opens centred on its owner's window and is
// kept above that window.
class uiFileDialog : public QFileDialog {
    Q_OBJECT
public:
    uiFileDialog(QWidget* pOwner, const QString& sCaption);

protected:
    void showEvent(QShowEvent* pEvent) override;

private:
    QPointer<QWidget> m_owner;
};
