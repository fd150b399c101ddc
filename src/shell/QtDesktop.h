#pragma once

#include "Desktop.h"

#include <memory>

class QFileDialog;
class QMessageBox;

// The message box behind messageBox(): title, text, buttons and icon by code,
// the buttons in Chinese, wide enough to show the whole title.
std::unique_ptr<QMessageBox> BuildMessageBox(const QString &prompt, const QString &title, int code);

// The file dialog behind chooseFile(); a file the filter names is of the
// filter's type ("数据库文件"), not the one the desktop's type database gives.
std::unique_ptr<QFileDialog> BuildFileDialog(Desktop::FileDialog kind, const QString &title,
                                             const QString &proposed, const QString &filter);

// The desktop seam on Qt: message and input boxes, the beep, the process.
class QtDesktop : public Desktop
{
public:
    int messageBox(const QString &prompt, const QString &title, int code) override;
    QString inputBox(const QString &prompt, const QString &title, const QString &proposed) override;
    QString passwordBox(const QString &prompt, const QString &title) override;
    int chooseItem(const QString &prompt, const QString &title, const QStringList &items) override;
    void beep() override;
    [[noreturn]] void endProcess(int exitCode) override;
    bool startProgram(const QString &executable) override;
    bool openFile(const QString &path) override;
    QString chooseFile(FileDialog kind, const QString &title, const QString &proposed,
                       const QString &filter) override;
    void showWaitCursor(bool on) override;
    bool previewPrint(const QString &title, const PaintPages &paint) override;

private:
    bool m_waitCursor = false;
};
