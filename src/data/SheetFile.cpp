/*
 * Turns the bytes of an imported file, CSV text or a zipped workbook, into rows of text cells, and
 * writes rows back out as CSV. ReadSheetFile looks at the first bytes and hands the whole content
 * to ParseXlsx or ParseCsv, which both drop rows without text and report failure through fail().
 * ParseXlsx collects the shared strings and date styles before it walks the sheet, because cells
 * refer to both by index. Both parsers clear the caller's list at the start, and a failure midway
 * leaves the rows found so far in it.
 */
#include "SheetFile.h"

#include "TextDecoding.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <memory>

namespace {

// Returns false so that a caller can set the reason and leave in one statement; error may be null.
bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Cells holding only white space count as empty, and so does a row with no cells at all.
bool allEmpty(const QStringList &cells)
{
    return std::all_of(cells.begin(), cells.end(),
                       [](const QString &c) { return c.trimmed().isEmpty(); });
}

// Counts the three candidates up to the first line break outside quotes, so a quoted header such
// as "a,b" adds no comma. The line a;b;c,d has two semicolons and one comma and gives a semicolon.
// A comma wins its ties and is the answer when nothing was counted; a tab wins a tie with a
// semicolon.
QChar detectDelimiter(QStringView text)
{
    int commas = 0, tabs = 0, semicolons = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u'\n' || c == u'\r'))
            break;
        else if (!quoted && c == u',')
            ++commas;
        else if (!quoted && c == u'\t')
            ++tabs;
        else if (!quoted && c == u';')
            ++semicolons;
    }
    if (tabs > commas && tabs >= semicolons)
        return u'\t';
    if (semicolons > commas)
        return u';';
    return u',';
}

} // namespace

bool ParseCsv(const QByteArray &bytes, QList<SheetRow> *rows, QString *error)
{
    rows->clear();
    const QString text = DecodeText(bytes);
    const QChar delimiter = detectDelimiter(text);
    int line = 1;
    // row.line is the line where the row starts, while line runs ahead of it when a quoted field
    // spans several lines.
    SheetRow row{1, {}};
    QString field;
    bool inQuotes = false;
    bool wasQuoted = false;
    auto endField = [&] {
        row.cells << field;
        field.clear();
        wasQuoted = false;
    };
    // The last field has no delimiter after it, so it is closed here. A dropped blank row has
    // still been counted in line, which keeps the later row numbers true to the file.
    auto endRow = [&] {
        endField();
        if (!allEmpty(row.cells))
            rows->append(row);
        row = SheetRow{line, {}};
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                // Inside quotes a doubled quote stands for one: "a""b" gives a"b. The second quote
                // is skipped so that it does not close the field.
                if (i + 1 < n && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else if (c == u'\r' || c == u'\n') {
                // A line break inside a field is kept as one LF, whatever the file used.
                if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                    ++i;
                field += u'\n';
                ++line;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            // A quote opens a quoted field only as its first character; in 5"x it is kept as text,
            // and text after a closing quote joins the same field.
            inQuotes = true;
            wasQuoted = true;
        } else if (c == delimiter) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            // Must come before endRow, which gives the next row the value of line as its starting
            // line.
            ++line;
            endRow();
        } else {
            field += c;
        }
    }
    // Without this check a missing closing quote would silently swallow the rest of the file into
    // one field.
    if (inQuotes)
        return fail(error,
                    QStringLiteral("第 %1 行开始的引号到文件末尾也没有结束。").arg(row.line));
    // Takes in a last line that has no line break. After a final line break the field and the
    // cells are empty, so no further row is made.
    if (!field.isEmpty() || !row.cells.isEmpty() || wasQuoted)
        endRow();
    return true;
}

namespace {

// The entries of a workbook's zip container.
class ZipArchive
{
public:
    // The source reads straight from m_bytes and does not own it (the 0 argument), so the member
    // must live as long as the archive. Once opened, the archive owns the source; only a failed
    // open leaves it to be freed here. Check isOpen() before any other call, since those use m_zip
    // unchecked.
    explicit ZipArchive(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source =
            zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        if (source) {
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            if (!m_zip)
                zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    ~ZipArchive()
    {
        // Closes the archive without writing anything; this runs before m_bytes is destroyed.
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    bool contains(const QString &name) const
    {
        return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0;
    }
    // The entry's bytes; false when it is missing or damaged.
    bool read(const QString &name, QByteArray *out) const
    {
        const QByteArray entry = name.toUtf8();
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat(m_zip, entry.constData(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return false;
        std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> file(
            zip_fopen(m_zip, entry.constData(), 0), zip_fclose);
        if (!file)
            return false;
        out->resize(qsizetype(stat.size));
        zip_int64_t done = 0;
        // zip_fread may deliver fewer bytes than asked for, so it is repeated until the stated
        // size is reached. An early end or an error fails the read, and out may then be partly
        // filled.
        while (done < zip_int64_t(stat.size)) {
            const zip_int64_t got = zip_fread(file.get(), out->data() + done, stat.size - done);
            if (got <= 0)
                return false;
            done += got;
        }
        return true;
    }

private:
    QByteArray m_bytes;
    zip_t *m_zip = nullptr;
};

// The sheet a workbook lists first, by its relationship; sheet1 when the
// workbook says nothing readable.
QString firstSheetPath(const ZipArchive &zip, bool *date1904)
{
    QByteArray workbook, relations;
    QString id;
    if (zip.read(QStringLiteral("xl/workbook.xml"), &workbook)) {
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                const QStringView d = xml.attributes().value(QLatin1String("date1904"));
                *date1904 = d == u"1" || d == u"true";
            } else if (xml.name() == u"sheet" && id.isEmpty()) {
                // Compares the local name, so the namespace prefix of the id attribute does not
                // matter; sheetId is a different name and is not picked up.
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    if (a.name() == u"id")
                        id = a.value().toString();
                }
            }
        }
    }
    if (!id.isEmpty() && zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &relations)) {
        QXmlStreamReader xml(relations);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
                xml.attributes().value(QLatin1String("Id")) == id) {
                // A target with a leading slash counts from the archive's root, any other from
                // xl/: worksheets/sheet2.xml becomes xl/worksheets/sheet2.xml.
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                if (target.startsWith(u'/'))
                    return target.mid(1);
                return QStringLiteral("xl/") + target;
            }
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// Cells refer to these strings by position, so each si element adds exactly one entry, even an
// empty one; the parts of a formatted text are joined. A workbook without this part gives an empty
// list.
QStringList sharedStrings(const ZipArchive &zip)
{
    QStringList strings;
    QByteArray bytes;
    if (!zip.read(QStringLiteral("xl/sharedStrings.xml"), &bytes))
        return strings;
    QXmlStreamReader xml(bytes);
    QString current;
    int phonetic = 0; // reading guides above the text are not part of it
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == u"si")
                current.clear();
            else if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                current += xml.readElementText();
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == u"si")
                strings << current;
            else if (xml.name() == u"rPh")
                --phonetic;
            break;
        default:
            break;
        }
    }
    return strings;
}

bool isDateFormatCode(QString code)
{
    // Quoted texts, [colours] and escaped characters are not date parts.
    static const QRegularExpression literal(
        QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.|_.|\\*."));
    // Without this step the d in [Red]0.00 would make a plain number look like a date.
    code = code.remove(literal).toLower();
    if (code.contains(u'y') || code.contains(u'd') || code.contains(u'h') || code.contains(u's'))
        return true;
    // A month or minute letter alone counts only when there is no digit placeholder: [h]:mm is
    // reduced to :mm and is still a time.
    return code.contains(u'm') && !code.contains(u'0') && !code.contains(u'#');
}

// For every cell style: whether numbers in it are dates.
QList<bool> dateStyles(const ZipArchive &zip)
{
    QList<bool> styles;
    QByteArray bytes;
    if (!zip.read(QStringLiteral("xl/styles.xml"), &bytes))
        return styles;
    // Starts with the built-in format ids, which need no numFmt element; a numFmt in the file then
    // adds or removes its id according to its code.
    QSet<int> dateFormats;
    for (int id = 14; id <= 22; ++id)
        dateFormats.insert(id);
    for (int id :
         {27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 45, 46, 47, 50, 51, 52, 53, 54, 55, 56, 57, 58})
        dateFormats.insert(id);
    QXmlStreamReader xml(bytes);
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"numFmt") {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                if (isDateFormatCode(
                        xml.attributes().value(QLatin1String("formatCode")).toString()))
                    dateFormats.insert(id);
                else
                    dateFormats.remove(id);
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (xml.name() == u"xf" && inCellXfs) {
                // Only xf elements inside cellXfs are taken, because a cell's style number is a
                // position in that list; cellStyleXfs holds xf elements too and would shift it.
                // The formats must have been read by now, as the answer is fixed here.
                styles << dateFormats.contains(
                    xml.attributes().value(QLatin1String("numFmtId")).toInt());
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return styles;
}

// Reads the letters as a base-26 number with A as 1, then makes it zero-based: AB12 gives 1 * 26 +
// 2 = 28, so 27. A reference without leading capitals gives -1.
int columnIndex(QStringView reference)
{
    int index = 0;
    for (QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        index = index * 26 + (c.unicode() - u'A' + 1);
    }
    return index - 1;
}

// A number as the sheet stores it, in the plain form the conversions read:
// no exponent.
QString numberText(const QString &stored)
{
    if (!stored.contains(u'E') && !stored.contains(u'e'))
        return stored;
    bool ok = false;
    const double d = stored.toDouble(&ok);
    if (!ok)
        return stored;
    // 1.5E3 becomes 1500.0000000000 and is trimmed to 1500. The loop stops once the point is gone,
    // so the zeros of the whole part stay.
    QString text = QString::number(d, 'f', 10);
    while (text.contains(u'.') && (text.endsWith(u'0') || text.endsWith(u'.')))
        text.chop(1);
    return text;
}

// Whole days count from the base date and the fraction is the time of day: 45292.5 gives
// 2024-01-01 12:00:00, or a date in 2028 with the 1904 base. Text that is no number, or a number
// out of range, comes back as stored.
QString dateText(const QString &stored, bool date1904)
{
    bool ok = false;
    const double serial = stored.toDouble(&ok);
    if (!ok || !std::isfinite(serial) || serial < 0 || serial > 2958466)
        return stored;
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Rounds to whole seconds before splitting off the day, so a fraction just short of midnight
    // carries into the next date instead of giving second 86400.
    const qint64 seconds = std::llround(serial * 86400.0);
    const QDateTime dt(base.addDays(seconds / 86400), QTime(0, 0).addSecs(int(seconds % 86400)));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

bool ParseXlsx(const QByteArray &bytes, QList<SheetRow> *rows, QString *error)
{
    rows->clear();
    ZipArchive zip(bytes);
    if (!zip.isOpen())
        return fail(error, QStringLiteral("这个文件不是完整的 .xlsx 工作簿。"));
    bool date1904 = false;
    const QString sheetPath = firstSheetPath(zip, &date1904);
    QByteArray sheet;
    if (!zip.read(sheetPath, &sheet))
        return fail(error, QStringLiteral("工作簿里找不到第一个工作表。"));
    // Missing strings or styles are no failure: the lists are then empty, string cells become
    // empty and dates stay plain numbers.
    const QStringList strings = sharedStrings(zip);
    const QList<bool> dates = dateStyles(zip);

    QXmlStreamReader xml(sheet);
    SheetRow row;
    int nextRow = 1;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == u"row") {
            if (!allEmpty(row.cells))
                rows->append(row);
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"row") {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            // A row without a number follows the one before it: after row 5 it is row 6.
            row = SheetRow{r > 0 ? r : nextRow, {}};
            nextRow = row.line + 1;
        } else if (xml.name() == u"c") {
            const QXmlStreamAttributes a = xml.attributes();
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            int column = a.hasAttribute(QLatin1String("r"))
                             ? columnIndex(a.value(QLatin1String("r")))
                             : int(row.cells.size());
            // 16383 is the index of XFD, the last column of a sheet. The bound also limits the
            // padding below; a reference outside it puts the cell in the next free column.
            if (column < 0 || column > 16383)
                column = int(row.cells.size());
            QString value;
            bool hasValue = false;
            // Each child must be consumed whole, or the loop would step into it and lose the end
            // of the cell. A formula is skipped and its stored result in v is used.
            while (xml.readNextStartElement()) {
                if (xml.name() == u"v") {
                    value = xml.readElementText();
                    hasValue = true;
                } else if (xml.name() == u"is") {
                    while (xml.readNextStartElement()) {
                        if (xml.name() == u"t")
                            value += xml.readElementText();
                        else if (xml.name() == u"r") {
                            while (xml.readNextStartElement()) {
                                if (xml.name() == u"t")
                                    value += xml.readElementText();
                                else
                                    xml.skipCurrentElement();
                            }
                        } else
                            xml.skipCurrentElement();
                    }
                    hasValue = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
            // An empty cell adds nothing here; a later cell's reference fills the gap.
            if (!hasValue)
                continue;
            if (type == u"s") {
                bool ok = false;
                const int index = value.toInt(&ok);
                // An index outside the list gives an empty cell, not a failure.
                value = ok && index >= 0 && index < strings.size() ? strings[index] : QString();
            } else if (type.isEmpty() || type == u"n") {
                // The remaining types, such as formula text and error values, keep their text
                // unchanged.
                value = style >= 0 && style < dates.size() && dates[style]
                            ? dateText(value, date1904)
                            : numberText(value);
            } else if (type == u"b") {
                value = value == u"1" ? QStringLiteral("1") : QStringLiteral("0");
            }
            // Sheets leave out empty cells: with A1 followed by C1, an empty B is added so that C
            // stays at index 2. A column already filled is overwritten.
            while (row.cells.size() < column)
                row.cells << QString();
            if (row.cells.size() == column)
                row.cells << value;
            else
                row.cells[column] = value;
        }
    }
    // The reader also stops at the first XML error, so reaching the end of the loop does not prove
    // the sheet was whole.
    if (xml.hasError())
        return fail(error,
                    QStringLiteral("工作簿的第一个工作表已经损坏(%1)。").arg(xml.errorString()));
    return true;
}

bool ReadSheetFile(const QString &path, QList<SheetRow> *rows, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("不能读取文件 %1:%2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // These four bytes open a zip entry, and a workbook is a zip archive; everything else is read
    // as CSV.
    const bool ok = bytes.startsWith("PK\x03\x04") ? ParseXlsx(bytes, rows, error)
                                                   : ParseCsv(bytes, rows, error);
    // The parsers do not know the path, so it is put before their reason here.
    if (!ok && error)
        *error = QStringLiteral("文件 %1:").arg(path) + *error;
    return ok;
}

// A cell is quoted only when it holds a comma, quote or line break, with its quotes doubled: a"b
// is written as "a""b". ParseCsv undoes this, except that a CRLF inside a cell comes back as LF.
QByteArray CsvText(const QList<QStringList> &rows)
{
    QString text;
    for (const QStringList &row : rows) {
        QStringList fields;
        for (const QString &cell : row) {
            if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n') ||
                cell.contains(u'\r'))
                fields << u'"' + QString(cell).replace(u'"', QStringLiteral("\"\"")) + u'"';
            else
                fields << cell;
        }
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}
