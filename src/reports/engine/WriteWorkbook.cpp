#include "WriteWorkbook.h"

#include "Currency.h"
#include "Messages.h"
#include "RecordSet.h"
#include "ShopFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

#include <xlsxwriter.h>

#include <clocale>
#include <memory>

namespace {

QString g_exportFolder;

constexpr int ProgressEvery = 4096;    // rows between two progress calls
constexpr double DateColumnWidth = 20; // "yyyy-mm-dd hh:mm:ss" and a margin

// The library prints numbers with the C library, which follows the process's
// numeric locale; a locale with a decimal comma would write numbers the
// spreadsheet cannot read. The C locale holds while a workbook is written.
class CNumericLocale
{
public:
    CNumericLocale()
    {
        if (const char *now = std::setlocale(LC_NUMERIC, nullptr))
            m_saved = now;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~CNumericLocale() { std::setlocale(LC_NUMERIC, m_saved.constData()); }

private:
    QByteArray m_saved = "C";
};

struct WorkbookDeleter
{
    void operator()(lxw_workbook *workbook) const { lxw_workbook_free(workbook); }
};

QString libraryReason(lxw_error error)
{
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("无法创建文件(文件夹不存在或没有写入权限)");
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("无法写入临时文件(磁盘可能已满)");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
        return QStringLiteral("写入文件时出错(磁盘可能已满)");
    default:
        return QString::fromUtf8(lxw_strerror(error));
    }
}

WorkbookResult failed(const QString &message)
{
    return {WorkbookResult::Failed, message};
}

QString columnLetters(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// "yyyy-mm-dd hh:mm:ss", written digit by digit: a date of every row passes
// here, and QDateTime::toString with a format costs more than the cell's write.
struct DateTimeText
{
    char chars[32];

    DateTimeText(const QDate &date, const QTime &time)
    {
        const int year = date.year();
        if (year < 0 || year > 9999) {
            const QByteArray text =
                QDateTime(date, time).toString(u"yyyy-MM-dd HH:mm:ss").toLatin1();
            qstrncpy(chars, text.constData(), sizeof chars);
            return;
        }
        char *p = chars;
        const auto put = [&p](int number, int digits) {
            for (int i = digits - 1; i >= 0; --i, number /= 10)
                p[i] = char('0' + number % 10);
            p += digits;
        };
        put(year, 4);
        *p++ = '-';
        put(date.month(), 2);
        *p++ = '-';
        put(date.day(), 2);
        *p++ = ' ';
        put(time.hour(), 2);
        *p++ = ':';
        put(time.minute(), 2);
        *p++ = ':';
        put(time.second(), 2);
        *p = '\0';
    }
};

// One cell; LXW_NO_ERROR for an empty value, which writes nothing.
lxw_error writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QVariant &value)
{
    if (value.isNull())
        return LXW_NO_ERROR;
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<Currency>())
        return worksheet_write_number(sheet, row, column, value.value<Currency>().toDouble(),
                                      nullptr);
    switch (type.id()) {
    case QMetaType::QDateTime: {
        const QDateTime dateTime = value.toDateTime();
        DateTimeText text(dateTime.date(), dateTime.time());
        return worksheet_write_string(sheet, row, column, text.chars, nullptr);
    }
    case QMetaType::QDate: {
        DateTimeText text(value.toDate(), QTime(0, 0));
        return worksheet_write_string(sheet, row, column, text.chars, nullptr);
    }
    case QMetaType::Bool:
        return worksheet_write_boolean(sheet, row, column, value.toBool(), nullptr);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return worksheet_write_number(sheet, row, column, value.toDouble(), nullptr);
    case QMetaType::QString: {
        const QByteArray text = static_cast<const QString *>(value.constData())->toUtf8();
        if (text.isEmpty())
            return LXW_NO_ERROR;
        return worksheet_write_string(sheet, row, column, text.constData(), nullptr);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        if (text.isEmpty())
            return LXW_NO_ERROR;
        return worksheet_write_string(sheet, row, column, text.constData(), nullptr);
    }
    }
}

} // namespace

WorkbookResult WriteWorkbook(const RecordSet &records, const QString &path,
                             const ExportProgress &progress)
{
    const qint64 rows = records.recordCount();
    const int columns = records.fieldCount();
    const QString shown = QDir::toNativeSeparators(path);
    if (rows + 1 > SheetMaxRows)
        return failed(
            QStringLiteral("要导出 %1 行,超过了电子表格一张工作表除标题行外最多 %2 行的限制,"
                           "没有导出。请选择较短的时间段。")
                .arg(rows)
                .arg(SheetMaxRows - 1));
    if (columns > LXW_COL_MAX)
        return failed(
            QStringLiteral("要导出 %1 列,超过了电子表格一张工作表最多 %2 列的限制,没有导出。")
                .arg(columns)
                .arg(LXW_COL_MAX));

    // The library writes the file only when the workbook is closed; it is
    // written under a second name and takes its own name once complete, so a
    // failure or a crash on the way never leaves a half workbook behind.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    // The library writes into the file made here, which keeps the shop's
    // permissions: the members' addresses and phone numbers are in it.
    if (!CreateShopFile(partial))
        return failed(QStringLiteral("无法创建电子表格文件 %1。").arg(shown));
    bool renamed = false;
    const auto removePartial = qScopeGuard([&] {
        if (!renamed)
            QFile::remove(partial);
    });
    const QByteArray partialName = QFile::encodeName(partial);
    const CNumericLocale cLocale;
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE; // a million rows can pass the classic zip's 4 GB
    // The rows wait in a temporary file until the workbook closes; beside the
    // workbook it lies on the disk the workbook needs anyway, where a /tmp in
    // memory would hold hundreds of megabytes of a large export.
    QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    options.tmpdir = folder.data();
    std::unique_ptr<lxw_workbook, WorkbookDeleter> workbook(
        workbook_new_opt(partialName.constData(), &options));
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    if (!sheet)
        return failed(QStringLiteral("无法创建电子表格文件 %1。").arg(shown));

    for (int k = 0; k < columns; ++k) {
        if (records.fieldType(k) == FieldType::DateTime)
            worksheet_set_column(sheet, lxw_col_t(k), lxw_col_t(k), DateColumnWidth, nullptr);
        const QByteArray name = records.fieldName(k).toUtf8();
        if (lxw_error error =
                worksheet_write_string(sheet, 0, lxw_col_t(k), name.constData(), nullptr))
            return failed(
                QStringLiteral("无法写入电子表格文件 %1:%2。").arg(shown, libraryReason(error)));
    }
    for (qint64 j = 0; j < rows; ++j) {
        if (progress && j % ProgressEvery == 0 && !progress(j, rows))
            return {WorkbookResult::Cancelled, QString()};
        for (int k = 0; k < columns; ++k) {
            const QVariant value = records.valueAt(int(j), k);
            if (value.metaType().id() == QMetaType::QString &&
                static_cast<const QString *>(value.constData())->size() > SheetMaxCellText)
                return failed(
                    QStringLiteral("第 %1 行 %2 列(%3)的文字有 %4 个字符,超过了电子表格一个单元格"
                                   "最多 %5 个字符的限制,没有导出。")
                        .arg(j + 2)
                        .arg(columnLetters(k), records.fieldName(k))
                        .arg(value.toString().size())
                        .arg(SheetMaxCellText));
            if (lxw_error error = writeCell(sheet, lxw_row_t(j + 1), lxw_col_t(k), value))
                return failed(QStringLiteral("无法写入电子表格文件 %1:%2。")
                                  .arg(shown, libraryReason(error)));
        }
    }
    if (progress && !progress(rows, rows))
        return {WorkbookResult::Cancelled, QString()};

    // workbook_close frees the workbook whatever it returns.
    const lxw_error closed = workbook_close(workbook.release());
    if (closed != LXW_NO_ERROR)
        return failed(
            QStringLiteral("无法写入电子表格文件 %1:%2。").arg(shown, libraryReason(closed)));
    QFile::remove(path);
    renamed = QFile::rename(partial, path);
    if (!renamed)
        return failed(QStringLiteral("无法写入电子表格文件 %1。").arg(shown));
    return {WorkbookResult::Written, QString()};
}

QString ExportFolder()
{
    if (!g_exportFolder.isEmpty())
        return g_exportFolder;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Vellomar 导出"));
}

void SetExportFolder(const QString &folder)
{
    g_exportFolder = folder;
}

QString NewWorkbookPath(const QString &folder, const QString &caption, const QDateTime &time)
{
    QString name = caption;
    const QString tag = u'-' + YearTag();
    if (name.endsWith(tag))
        name.chop(tag.size());
    // Characters no file name may hold on the shop's desktops.
    for (QChar &c : name) {
        if (QStringView(u"\\/:*?\"<>|").contains(c) || c.unicode() < 32)
            c = u'_';
    }
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("导出");
    const QString stem = name + u' ' + time.toString(u"yyyy-MM-dd HHmmss");
    const QDir dir(folder);
    QString path = dir.filePath(stem + QStringLiteral(".xlsx"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).xlsx").arg(stem).arg(n));
    return path;
}
