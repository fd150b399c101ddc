#include "QtDesktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

int QtDesktop::messageBox(const QString &prompt, const QString &title, int code)
{
    QMessageBox box(QApplication::activeWindow());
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
    bool accepted = false;
    const QString answer = QInputDialog::getText(QApplication::activeWindow(), title, prompt,
                                                 QLineEdit::Normal, proposed, &accepted);
    return accepted ? answer : QString();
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
