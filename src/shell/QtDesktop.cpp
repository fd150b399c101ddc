#include "QtDesktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

namespace {

// The window a box belongs to: the active one, else a visible window of the
// program, so that the box stays above it (the login window is topmost) even
// when the program is not the active application.
QWidget *dialogParent()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget *window = *it;
        if (window->isVisible() &&
            (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
            return window;
    }
    return nullptr;
}

} // namespace

int QtDesktop::messageBox(const QString &prompt, const QString &title, int code)
{
    QMessageBox box(dialogParent());
    box.setWindowTitle(title);
    box.setText(prompt);
    switch (code & 0x70) {
    case 16:
        box.setIcon(QMessageBox::Critical);
        break;
    case Question:
        box.setIcon(QMessageBox::Question);
        break;
    case 48:
        box.setIcon(QMessageBox::Warning);
        break;
    case Information:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    switch (code & 7) {
    case OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // The shop's desktop may have no Qt translations; the buttons speak Chinese anyway.
    const auto label = [&box](QMessageBox::StandardButton which, const QString &text) {
        if (QAbstractButton *button = box.button(which))
            button->setText(text);
    };
    label(QMessageBox::Ok, QStringLiteral("确定"));
    label(QMessageBox::Cancel, QStringLiteral("取消"));
    label(QMessageBox::Yes, QStringLiteral("是(&Y)"));
    label(QMessageBox::No, QStringLiteral("否(&N)"));
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return Cancel;
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    default:
        return Ok;
    }
}

QString QtDesktop::inputBox(const QString &prompt, const QString &title, const QString &proposed)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(proposed);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.resize(qMax(dialog.sizeHint().width(), 480), dialog.sizeHint().height());
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

void QtDesktop::beep()
{
    QApplication::beep();
}

void QtDesktop::endProcess(int exitCode)
{
    // At once, as the older program's End did: no window event, no destructor
    // runs after this. Everything that must reach the disk is written by then
    // (settings are saved whole, the database commits each statement).
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

bool QtDesktop::startProgram(const QString &executable)
{
    return QProcess::startDetached(executable, {});
}

bool QtDesktop::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtDesktop::showWaitCursor(bool on)
{
    if (on == m_waitCursor)
        return;
    m_waitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

QString QtDesktop::chooseFile(FileDialog kind, const QString &title, const QString &proposed,
                              const QString &filter)
{
    return kind == SaveFile ? QFileDialog::getSaveFileName(dialogParent(), title, proposed, filter)
                            : QFileDialog::getOpenFileName(dialogParent(), title, proposed, filter);
}
