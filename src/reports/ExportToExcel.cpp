/*
 * Writes a record set to a new workbook in the export folder and opens it, with a progress window
 * that can cancel the work. An empty record set ends the export before a folder or file is made. A
 * cancelled export ends silently, while a failed one shows the writer's message.
 */
#include "ExportToExcel.h"

#include "Desktop.h"
#include "Messages.h"
#include "RecordSet.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>

void ExportToExcel(const RecordSet &records, const QString &caption)
{
    if (records.recordCount() == 0)
        return;
    const QString folder = ExportFolder();
    const QString path = NewWorkbookPath(folder, caption, QDateTime::currentDateTime());
    // mkpath also succeeds when the folder already exists, so just a real failure stops here.
    if (!QDir().mkpath(folder)) {
        ShowMessage(QStringLiteral("无法创建文件夹 %1,电子表格文件 %2 没有导出。")
                        .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(path)),
                    Desktop::Information);
        return;
    }

    // The progress window appears only when the export takes a moment, and
    // keeps the other windows from changing the result while it is read.
    QProgressDialog progressBox(
        QStringLiteral("正在导出到电子表格 %1 ...").arg(QFileInfo(path).fileName()),
        QStringLiteral("取消"), 0, 1000, QApplication::activeWindow());
    progressBox.setWindowTitle(QStringLiteral("Vellomar-") + YearTag());
    progressBox.setWindowModality(Qt::ApplicationModal);
    progressBox.setMinimumDuration(500);
    // Otherwise the dialog would reset and hide itself on reaching its maximum, before
    // WriteWorkbook has returned.
    progressBox.setAutoReset(false);
    progressBox.setAutoClose(false);
    const WorkbookResult result = WriteWorkbook(records, path, [&](qint64 done, qint64 total) {
        // Scales to the dialog's 1000 steps: 250 of 2000 rows gives 125. qMax avoids dividing by
        // zero. On a modal dialog setValue also handles waiting events, which lets a click on
        // cancel be noticed.
        progressBox.setValue(int(done * 1000 / qMax<qint64>(total, 1)));
        return !progressBox.wasCanceled();
    });
    progressBox.close();

    switch (result.status) {
    case WorkbookResult::Cancelled:
        return;
    case WorkbookResult::Failed:
        ShowMessage(result.message, Desktop::Information);
        return;
    case WorkbookResult::Written:
        break;
    }
    if (!Desktop::instance().openFile(path))
        ShowMessage(QStringLiteral("已导出到电子表格文件 %1,但没有找到能打开它的电子表格程序。"
                                   "请安装电子表格程序(例如 LibreOffice Calc)后打开这个文件。")
                        .arg(QDir::toNativeSeparators(path)),
                    Desktop::Information);
}
