/*
 * Turns the program's requests to the desktop into Qt widgets and process calls. Each dialog is
 * built on the spot, run to its end with exec(), and its result translated into the answer codes,
 * text or index the caller expects. The message box and the file dialog are put together by free
 * functions, apart from the methods that run them. The wait cursor flag is the one thing kept
 * between calls.
 */
#include "QtDesktop.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>

#include "WindowFrame.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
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
    // Walked from the end, so among several visible windows the last one listed is taken.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget *window = *it;
        // Menus, tool tips and splash screens are top-level widgets too. A box made the child of
        // one would be destroyed along with it.
        if (window->isVisible() &&
            (window->windowType() == Qt::Window || window->windowType() == Qt::Dialog))
            return window;
    }
    return nullptr;
}

} // namespace

// The code packs independent choices: 0x70 masks the icon, 7 masks the button set, and
// DefaultButton2 is a separate flag. For example 21 splits into 16, the critical icon, and 5 as
// the button set.
std::unique_ptr<QMessageBox> BuildMessageBox(const QString &prompt, const QString &title, int code)
{
    auto box = std::make_unique<QMessageBox>(dialogParent());
    // Set before WidthForTitle() measures it further down.
    box->setWindowTitle(title);
    box->setText(prompt);
    switch (code & 0x70) {
    case 16:
        box->setIcon(QMessageBox::Critical);
        break;
    case Desktop::Question:
        box->setIcon(QMessageBox::Question);
        break;
    case 48:
        box->setIcon(QMessageBox::Warning);
        break;
    case Desktop::Information:
        box->setIcon(QMessageBox::Information);
        break;
    // An unlisted value is no error: the box has no icon.
    default:
        break;
    }
    switch (code & 7) {
    case Desktop::OkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // Escape then counts as 取消, and exec() returns Cancel for it.
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    case Desktop::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box->setEscapeButton(QMessageBox::No);
        break;
    case Desktop::RetryCancel:
        box->setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        box->setEscapeButton(QMessageBox::Cancel);
        break;
    default:
        // With a single button Qt uses it for Escape too, so this box answers Ok however it is
        // dismissed.
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    if (code & Desktop::DefaultButton2) {
        // A box built above holds at most one of these two, and it is the second button. With Ok
        // alone button() gives null for both, and the default stays as it was.
        for (QMessageBox::StandardButton second : {QMessageBox::No, QMessageBox::Cancel}) {
            if (auto *button = qobject_cast<QPushButton *>(box->button(second))) {
                box->setDefaultButton(button);
                break;
            }
        }
    }
    // The shop's desktop may have no Qt translations; the buttons speak Chinese anyway.
    const auto label = [&box](QMessageBox::StandardButton which, const QString &text) {
        // Null for a button this box does not have, so the five labels below can be tried on any
        // box. The buttons must exist by now, as setStandardButtons() creates them.
        if (QAbstractButton *button = box->button(which))
            button->setText(text);
    };
    label(QMessageBox::Ok, QStringLiteral("确定"));
    label(QMessageBox::Cancel, QStringLiteral("取消"));
    label(QMessageBox::Yes, QStringLiteral("是(&Y)"));
    label(QMessageBox::No, QStringLiteral("否(&N)"));
    label(QMessageBox::Retry, QStringLiteral("重试(&R)"));
    // A short text makes a narrow box, whose frame would cut the title.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(
            new QSpacerItem(WidthForTitle(box.get()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    KeepFixedDialogFrame(box.get());
    return box;
}

int QtDesktop::messageBox(const QString &prompt, const QString &title, int code)
{
    const std::unique_ptr<QMessageBox> box = BuildMessageBox(prompt, title, code);
    switch (box->exec()) {
    case QMessageBox::Cancel:
        return Cancel;
    case QMessageBox::Retry:
        return Retry;
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    // Ok, and any result not named above.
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
    // At least 480 pixels wide: a hint of 300 becomes 480, one of 620 stays. The hint is read once
    // the texts are in, since it depends on them.
    dialog.resize(qMax(dialog.sizeHint().width(), 480), dialog.sizeHint().height());
    KeepFixedDialogFrame(&dialog);
    // Cancel gives a null string, for which isEmpty() is true just as for a field left empty. A
    // caller testing that way treats both alike.
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : QString();
}

int QtDesktop::chooseItem(const QString &prompt, const QString &title, const QStringList &items)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setComboBoxItems(items);
    // Keeps the answer to one of the items, which the index look-up at the end relies on.
    dialog.setComboBoxEditable(false);
    // The entries in a list: each at once in view, chosen with the arrows or a click.
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.resize(qMax(dialog.sizeHint().width(), 480), dialog.sizeHint().height());
    KeepFixedDialogFrame(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // The dialog gives back text, not a position, so equal entries cannot be told apart: choosing
    // the last of A, B, A gives 0.
    return int(items.indexOf(dialog.textValue()));
}

QString QtDesktop::passwordBox(const QString &prompt, const QString &title)
{
    QInputDialog dialog(dialogParent());
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    dialog.resize(qMax(dialog.sizeHint().width(), 480), dialog.sizeHint().height());
    KeepFixedDialogFrame(&dialog);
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
    // _Exit() is not bound to flush the C streams, so text still buffered would be lost without
    // these two calls.
    std::fflush(stderr);
    std::_Exit(exitCode);
}

bool QtDesktop::startProgram(const QString &executable)
{
    // The path is passed as the program itself with no arguments, not as a command line, so spaces
    // in it do not split it. The started program outlives this one.
    return QProcess::startDetached(executable, {});
}

bool QtDesktop::openFile(const QString &path)
{
    // fromLocalFile() keeps characters such as # as part of the file name, where parsing the path
    // as a URL would cut it there.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtDesktop::showWaitCursor(bool on)
{
    // Qt stacks override cursors, and each one set needs its own restore. Ignoring repeats keeps
    // at most one from here on the stack, so on, on, off brings the normal cursor back.
    if (on == m_waitCursor)
        return;
    m_waitCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

namespace {

// Names a file by the filter that matches it ("数据库文件" for a *.mdb), where
// the desktop's type database would call the shop's file a "JET database",
// which it is not.
class FilterTypeNames : public QFileIconProvider
{
public:
    explicit FilterTypeNames(const QString &filter)
    {
        // The first group is greedy, so only the last parentheses hold the patterns: "A (B)
        // (*.mdb)" gives the name "A (B)".
        static const QRegularExpression named(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
        for (const QString &entry : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = named.match(entry);
            if (!match.hasMatch())
                continue;
            const QStringList patterns = match.captured(2).split(u' ', Qt::SkipEmptyParts);
            // "所有文件 (*)" names nothing in particular.
            if (!patterns.contains(QStringLiteral("*")))
                m_names.append({match.captured(1).trimmed(), patterns});
        }
    }
    QString type(const QFileInfo &info) const override
    {
        // Folders keep the type the base class gives them.
        if (info.isFile()) {
            for (const auto &[name, patterns] : m_names) {
                // QDir::match() ignores case, so DATA.MDB matches *.mdb. The first matching entry
                // in filter order wins.
                if (QDir::match(patterns, info.fileName()))
                    return name;
            }
        }
        return QFileIconProvider::type(info);
    }

private:
    QList<std::pair<QString, QStringList>> m_names;
};

// The provider is the first base: it outlives the dialog that uses it.
class NamedFileDialog : private FilterTypeNames, public QFileDialog
{
public:
    NamedFileDialog(QWidget *parent, const QString &title, const QString &proposed,
                    const QString &filter)
        : FilterTypeNames(filter)
        , QFileDialog(parent, title, proposed, filter)
    {
        setIconProvider(this);
    }
};

} // namespace

std::unique_ptr<QFileDialog> BuildFileDialog(Desktop::FileDialog kind, const QString &title,
                                             const QString &proposed, const QString &filter)
{
    auto dialog = std::make_unique<NamedFileDialog>(dialogParent(), title, proposed, filter);
    if (kind == Desktop::SaveFile) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // Lets a name be entered that does not exist yet.
        dialog->setFileMode(QFileDialog::AnyFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    return dialog;
}

QString QtDesktop::chooseFile(FileDialog kind, const QString &title, const QString &proposed,
                              const QString &filter)
{
    const std::unique_ptr<QFileDialog> dialog = BuildFileDialog(kind, title, proposed, filter);
    // Cancel gives a null string.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    // Both file modes allow one file at a time, so the first is the whole answer.
    return dialog->selectedFiles().constFirst();
}

bool QtDesktop::previewPrint(const QString &title, const PaintPages &paint)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog preview(&printer, QApplication::activeWindow());
    preview.setWindowTitle(title + QStringLiteral(" - 打印预览"));
    // The preview asks for the pages again whenever it needs them, such as after a change of paper
    // or orientation, so paint must be repeatable. Holding it by reference works because exec()
    // returns before the caller's object can go.
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&paint](QPrinter *device) { paint(device); });
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        preview.resize(screen->availableGeometry().size() * 3 / 4);
    preview.exec();
    // Says that the preview was shown, not that anything was printed.
    return true;
}
