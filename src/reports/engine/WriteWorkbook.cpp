#include "WriteWorkbook.h"

#include "Currency.h"
#include "Messages.h"
#include "RecordSet.h"
#include "ShopFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int ProgressEvery = 4096; // rows between two progress calls
// The folders of an export's temporary rows, beside its workbook.
const QString ScratchPrefix = QStringLiteral(".vellomar-export-");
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

// "yyyy-mm-dd hh:mm:ss" of a date-time a sheet cannot hold as a date (before
// 1900 or after 9999), which is written as this text instead.
QByteArray dateTimeText(const QDate &date, const QTime &time)
{
    return QDateTime(date, time).toString(u"yyyy-MM-dd HH:mm:ss").toLatin1();
}

// The day number of a sheet's dates: days since 1899-12-31, counting the
// 29 February 1900 that spreadsheets keep for compatibility, with the time
// of day as the fraction. Empty for a date a sheet cannot hold.
std::optional<double> sheetDate(const QDate &date, const QTime &time)
{
    static const qint64 dayZero = QDate(1899, 12, 31).toJulianDay();
    static const qint64 firstOfMarch1900 = QDate(1900, 3, 1).toJulianDay();
    if (!date.isValid() || date.year() < 1900 || date.year() > 9999)
        return std::nullopt;
    const qint64 day = date.toJulianDay();
    const double days = double(day - dayZero + (day >= firstOfMarch1900 ? 1 : 0));
    return days + (time.isValid() ? time.msecsSinceStartOfDay() / 86400000.0 : 0.0);
}

// One cell, counted in *cells when it is written; an empty value writes nothing.
lxw_error writeCell(lxw_worksheet *sheet, lxw_row_t row, lxw_col_t column, const QVariant &value,
                    lxw_format *dateFormat, qint64 *cells)
{
    if (value.isNull())
        return LXW_NO_ERROR;
    const auto date = [&](const QDate &day, const QTime &time) {
        if (const std::optional<double> serial = sheetDate(day, time))
            return worksheet_write_number(sheet, row, column, *serial, dateFormat);
        return worksheet_write_string(sheet, row, column, dateTimeText(day, time).constData(),
                                      nullptr);
    };
    const auto text = [&](const QString &value) {
        const QByteArray bytes = value.toUtf8();
        if (bytes.isEmpty())
            return LXW_NO_ERROR;
        ++*cells;
        return worksheet_write_string(sheet, row, column, bytes.constData(), nullptr);
    };
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<Currency>()) {
        ++*cells;
        return worksheet_write_number(sheet, row, column, value.value<Currency>().toDouble(),
                                      nullptr);
    }
    switch (type.id()) {
    case QMetaType::QDateTime: {
        ++*cells;
        const QDateTime dateTime = value.toDateTime();
        return date(dateTime.date(), dateTime.time());
    }
    case QMetaType::QDate:
        ++*cells;
        return date(value.toDate(), QTime(0, 0));
    case QMetaType::Bool:
        ++*cells;
        return worksheet_write_boolean(sheet, row, column, value.toBool(), nullptr);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        ++*cells;
        return worksheet_write_number(sheet, row, column, value.toDouble(), nullptr);
    case QMetaType::QString:
        return text(*static_cast<const QString *>(value.constData()));
    default:
        return text(value.toString());
    }
}

// What a workbook holds, read back from its file as a spreadsheet program
// unpacks it.
struct WrittenSheet
{
    qint64 rows = 0;  // rows of the sheet that hold a cell
    qint64 cells = 0; // cells that hold a value
};

// Reads every part of the workbook at path to its end, so that the archive's
// own checks (the sizes and checksums of each part) are made, and counts the
// rows and cells of its one sheet. Empty, with the reason in *why, when the
// file is not a whole workbook.
std::optional<WrittenSheet> readBack(const QString &path, QString *why)
{
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        *why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        return std::nullopt;
    }
    const auto closeArchive = qScopeGuard([archive] { zip_discard(archive); });
    WrittenSheet sheet;
    bool sheetSeen = false;
    std::vector<char> buffer(1 << 20);
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const char *name = zip_get_name(archive, zip_uint64_t(i), 0);
        const bool isSheet = name && qstrcmp(name, "xl/worksheets/sheet1.xml") == 0;
        sheetSeen = sheetSeen || isSheet;
        zip_file_t *part = zip_fopen_index(archive, zip_uint64_t(i), 0);
        if (!part) {
            *why = QString::fromUtf8(zip_strerror(archive));
            return std::nullopt;
        }
        // A tag may be split between two reads: the few bytes at the end of
        // one read are looked at again with the next.
        constexpr size_t Carry = 5; // the length of "<row " less one, and more
        size_t kept = 0;
        zip_int64_t got = 0;
        while ((got = zip_fread(part, buffer.data() + kept, zip_uint64_t(buffer.size() - kept))) >
               0) {
            if (!isSheet)
                continue;
            const char *begin = buffer.data();
            const char *end = begin + kept + size_t(got);
            const char *p = begin;
            while ((p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p))))) {
                if (size_t(end - p) < Carry)
                    break;
                // Values are written with their "<" escaped, so tags are all
                // that starts with one.
                if (p[1] == 'c' && p[2] == ' ')
                    ++sheet.cells;
                else if (p[1] == 'r' && p[2] == 'o' && p[3] == 'w' && p[4] == ' ')
                    ++sheet.rows;
                ++p;
            }
            const size_t from = p ? size_t(p - begin) : size_t(end - begin);
            kept = size_t(end - begin) - from;
            std::memmove(buffer.data(), begin + from, kept);
        }
        const bool readToTheEnd = got == 0;
        if (!readToTheEnd)
            *why = QString::fromUtf8(zip_file_strerror(part));
        zip_fclose(part);
        if (!readToTheEnd)
            return std::nullopt;
    }
    if (!sheetSeen) {
        *why = QStringLiteral("没有工作表");
        return std::nullopt;
    }
    return sheet;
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
    const auto writeFailed = [&shown](lxw_error error) {
        return failed(
            QStringLiteral("无法写入电子表格文件 %1:%2。").arg(shown, libraryReason(error)));
    };

    // The library writes the file only when the workbook is closed; it is
    // written under a second name and takes its own name once complete, so a
    // failure or a crash on the way never leaves a half workbook behind.
    // Held while it is written, so that the next start of a copy removes it
    // only once this one is gone (ShopFiles.h).
    const PartFile part(path + QStringLiteral(".part"));
    const QString partial = part.path();
    // The library writes into the file made here, which keeps the shop's
    // permissions: the members' addresses and phone numbers are in it.
    if (!part.isValid() || !CreateShopFile(partial))
        return failed(QStringLiteral("无法创建电子表格文件 %1。").arg(shown));
    // The rows wait in temporary files until the workbook closes. They go into
    // a folder of the export's own beside the workbook: on the disk the
    // workbook needs anyway (a /tmp in memory would hold hundreds of megabytes
    // of a large export), readable by this account only, and removed with
    // whatever is left in it when the export ends.
    QTemporaryDir scratch(QFileInfo(path).absolutePath() + u'/' + ScratchPrefix +
                          QStringLiteral("XXXXXX"));
    if (!scratch.isValid())
        return failed(QStringLiteral("无法写入电子表格文件 %1:%2。")
                          .arg(shown, libraryReason(LXW_ERROR_CREATING_TMPFILE)));
    QByteArray scratchName = QFile::encodeName(scratch.path());
    const QByteArray partialName = QFile::encodeName(partial);
    const CNumericLocale cLocale;
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE; // a million rows can pass the classic zip's 4 GB
    options.tmpdir = scratchName.data();
    std::unique_ptr<lxw_workbook, WorkbookDeleter> workbook(
        workbook_new_opt(partialName.constData(), &options));
    lxw_worksheet *sheet = workbook ? workbook_add_worksheet(workbook.get(), nullptr) : nullptr;
    lxw_format *dateFormat = workbook ? workbook_add_format(workbook.get()) : nullptr;
    if (!sheet || !dateFormat)
        return failed(QStringLiteral("无法创建电子表格文件 %1。").arg(shown));
    // Dates and times are date cells, which the sheet's filters and groupings
    // take as dates, shown as the export has always shown them.
    format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");

    // What is asked of the library, to be found again in the file it wrote.
    qint64 rowsWithCells = 1; // the header
    qint64 cells = 0;
    for (int k = 0; k < columns; ++k) {
        if (records.fieldType(k) == FieldType::DateTime) {
            if (lxw_error error = worksheet_set_column(sheet, lxw_col_t(k), lxw_col_t(k),
                                                       DateColumnWidth, nullptr))
                return writeFailed(error);
        }
        const QByteArray name = records.fieldName(k).toUtf8();
        cells += name.isEmpty() ? 0 : 1;
        if (lxw_error error =
                worksheet_write_string(sheet, 0, lxw_col_t(k), name.constData(), nullptr))
            return writeFailed(error);
    }
    for (qint64 j = 0; j < rows; ++j) {
        if (progress && j % ProgressEvery == 0 && !progress(j, rows))
            return {WorkbookResult::Cancelled, QString()};
        const qint64 cellsBefore = cells;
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
            if (lxw_error error =
                    writeCell(sheet, lxw_row_t(j + 1), lxw_col_t(k), value, dateFormat, &cells))
                return writeFailed(error);
        }
        if (cells > cellsBefore)
            ++rowsWithCells;
    }
    if (progress && !progress(rows, rows))
        return {WorkbookResult::Cancelled, QString()};

    // workbook_close frees the workbook whatever it returns.
    if (const lxw_error closed = workbook_close(workbook.release()))
        return writeFailed(closed);
    // The library does not see every failed write of its temporary files (a
    // lost block of rows once gave a workbook without them): the file is read
    // back and must hold every row and cell asked for.
    QString why;
    const std::optional<WrittenSheet> written = readBack(partial, &why);
    if (!written)
        return failed(QStringLiteral("电子表格文件 %1 没有写完整(%2),可能是磁盘出错或已满,"
                                     "没有导出。")
                          .arg(shown, why));
    if (written->rows != rowsWithCells || written->cells != cells)
        return failed(QStringLiteral("电子表格文件 %1 没有写完整(写入了 %2 行 %3 个单元格,应为 "
                                     "%4 行 %5 个单元格),可能是磁盘出错或已满,没有导出。")
                          .arg(shown)
                          .arg(written->rows - 1)
                          .arg(written->cells)
                          .arg(rowsWithCells - 1)
                          .arg(cells));
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        return failed(QStringLiteral("无法写入电子表格文件 %1。").arg(shown));
    return {WorkbookResult::Written, QString()};
}

void RemoveLeftoverExports()
{
    const QString folder = ExportFolder();
    if (RemoveLeftoverParts(folder, QStringLiteral("*.xlsx.part")))
        return;
    const QDir dir(folder);
    for (const QString &name :
         dir.entryList({ScratchPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(dir.filePath(name)).removeRecursively();
}

QString NewWorkbookPath(const QString &folder, const QString &caption, const QDateTime &time)
{
    return NewExportPath(folder, caption, time, QStringLiteral("xlsx"));
}

QString NewExportPath(const QString &folder, const QString &caption, const QDateTime &time,
                      const QString &suffix)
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
    QString path = dir.filePath(stem + u'.' + suffix);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2).%3").arg(stem).arg(n).arg(suffix));
    return path;
}
