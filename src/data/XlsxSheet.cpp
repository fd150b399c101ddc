/*
 * Reads the first worksheet of an .xlsx workbook row by row. ZipArchive holds the container open,
 * and ZipEntryDevice unpacks one part of it as a stream with limits on size, ratio and text
 * length. XlsxReader::start() must succeed before next() is called: it finds the sheet, then loads
 * the date styles and shared texts that readCell() needs to turn a stored value into text. next()
 * pulls XML from the sheet's device, so the sheet is not held whole; ParseXlsx collects all its
 * rows instead. A refused part ends the reading with its own message.
 */
#include "SheetFile.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A workbook's parts are XML, which packs ten to thirty times; a part that
// unpacks to far more than that, or to more than its bound, is not one a
// spreadsheet program wrote for a shop's data.
constexpr qint64 Megabyte = 1 << 20;
constexpr qint64 RatioFreeBytes = 4 * Megabyte; // small parts may pack as well as they like
constexpr qint64 MostRatio = 100;
constexpr qint64 SheetBound = 1024 * Megabyte;  // read as it unpacks, never held
constexpr qint64 StringsBound = 128 * Megabyte; // the shared texts are held, packed
constexpr qint64 PartBound = 16 * Megabyte;     // the workbook, its relations, the styles
// The XML reader holds a text between two tags whole; no cell's text (32 767
// characters, written out as entities at worst) comes near this.
constexpr qint64 LongestText = Megabyte;

// A row without cells is empty too, since all_of is true for an empty range.
bool allEmpty(const QStringList &cells)
{
    return std::all_of(cells.begin(), cells.end(),
                       [](const QString &c) { return c.trimmed().isEmpty(); });
}

// A workbook's zip container, opened on the file or on bytes in memory.
class ZipArchive
{
public:
    explicit ZipArchive(const QString &path)
    {
        // A failed open leaves m_zip null, which start() turns into its message.
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    }
    explicit ZipArchive(const QByteArray &bytes)
        : m_bytes(bytes)
    {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the buffer. It reads straight from m_bytes, which must
        // stay unchanged and alive as long as m_zip is open.
        zip_source_t *source =
            zip_source_buffer_create(m_bytes.constData(), zip_uint64_t(m_bytes.size()), 0, &error);
        if (source) {
            m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            // A successful open takes over the source; after a failed one it still belongs to this
            // code and would leak.
            if (!m_zip)
                zip_source_free(source);
        }
        zip_error_fini(&error);
    }
    ~ZipArchive()
    {
        // Closes without writing anything back. This runs before m_bytes is destroyed, which the
        // source may still read from.
        if (m_zip)
            zip_discard(m_zip);
    }
    // A copy would discard the same handle a second time.
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    bool isOpen() const { return m_zip != nullptr; }
    zip_t *handle() const { return m_zip; }

private:
    QByteArray m_bytes;
    zip_t *m_zip = nullptr;
};

// One part of the workbook, unpacked as it is read. The sizes the container
// declares are not trusted: the bytes are counted as they come, and reading
// stops with refused() set once they pass the part's bound or its ratio to
// the packed size.
class ZipEntryDevice : public QIODevice
{
public:
    ZipEntryDevice(const ZipArchive &zip, const QString &name, qint64 bound)
        : m_name(name)
        , m_bound(bound)
    {
        const QByteArray entry = name.toUtf8();
        zip_stat_t stat;
        zip_stat_init(&stat);
        // A part that is missing or cannot be opened leaves the device closed, so callers ask
        // exists() before they read.
        if (zip_stat(zip.handle(), entry.constData(), 0, &stat) != 0)
            return;
        m_packed = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : 0;
        m_file = zip_fopen(zip.handle(), entry.constData(), 0);
        if (m_file)
            open(QIODevice::ReadOnly);
    }
    ~ZipEntryDevice() override
    {
        if (m_file)
            zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }
    bool exists() const { return m_file != nullptr; }
    bool damaged() const { return m_damaged; }
    // Why the part was refused, in the program's words; empty when it was not.
    QString refused() const { return m_refused; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Failures are sticky. QIODevice may first hand out bytes it got before the failure, and
        // the next call must then fail again instead of looking like the end of the part.
        if (!m_file || !m_refused.isEmpty() || m_damaged)
            return -1;
        const zip_int64_t got = zip_fread(m_file, data, zip_uint64_t(maxSize));
        if (got < 0) {
            m_damaged = true;
            return -1;
        }
        m_unpacked += got;
        // Measures the run since the last '<' across calls, because a long text is spread over
        // many buffers. For "ab<c" the count restarts at the '<' and ends at 1.
        for (const char *p = data, *end = data + got; p < end;) {
            const char *tag = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
            if (!tag) {
                m_textRun += end - p;
                break;
            }
            m_textRun = 0;
            p = tag + 1;
        }
        if (m_textRun > LongestText) {
            m_refused = QStringLiteral("工作簿的 %1 里有一段超过 %2 MB 的文字,一个单元格放不下"
                                       "这么多,不像是表格程序写的工作簿,没有读取。")
                            .arg(m_name)
                            .arg(LongestText / Megabyte);
            return -1;
        }
        if (m_unpacked > m_bound) {
            m_refused = QStringLiteral("工作簿的 %1 解压以后超过 %2 MB,不像是表格程序写的工作簿,"
                                       "没有读取。")
                            .arg(m_name)
                            .arg(m_bound / Megabyte);
            return -1;
        }
        // The limit is the larger of 4 MB and 100 times the packed size: a part packed to 20 KB
        // may still reach 4 MB, one packed to 100 KB about 10 MB. The max() keeps the limit above
        // zero when the packed size is unknown.
        if (m_unpacked > RatioFreeBytes && m_unpacked > MostRatio * std::max<qint64>(m_packed, 1)) {
            m_refused = QStringLiteral("工作簿的 %1 解压以后是压缩时的 %2 倍以上,不像是表格程序"
                                       "写的工作簿(可能是“压缩炸弹”),没有读取。")
                            .arg(m_name)
                            .arg(MostRatio);
            return -1;
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QString m_name;
    qint64 m_bound;
    qint64 m_packed = 0;
    qint64 m_unpacked = 0;
    qint64 m_textRun = 0; // bytes since the last '<'
    zip_file_t *m_file = nullptr;
    bool m_damaged = false;
    QString m_refused;
};

// A small part read whole; false when it is missing, damaged or refused.
bool readPart(const ZipArchive &zip, const QString &name, QByteArray *out, QString *refused)
{
    ZipEntryDevice device(zip, name, PartBound);
    if (!device.exists())
        return false;
    out->clear();
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = device.read(buffer, sizeof buffer);
        // Only a refusal leaves a text in *refused. A damaged part returns false just like a
        // missing one, and the callers go on with their defaults.
        if (got < 0) {
            if (!device.refused().isEmpty())
                *refused = device.refused();
            return false;
        }
        if (got == 0)
            return true;
        out->append(buffer, got);
    }
}

// The texts a sheet's cells refer to by number, kept in one block.
class SharedStrings
{
public:
    qsizetype size() const { return qsizetype(m_starts.size()); }
    QString at(qsizetype i) const
    {
        // Each text runs to the start of the next, the last one to the end of the block. "ab", ""
        // and "c" are stored as "abc" with starts 0, 2, 2, so at(1) is empty and at(2) is "c". The
        // index must be below size().
        const qsizetype start = m_starts[i];
        const qsizetype end = i + 1 < size() ? m_starts[i + 1] : m_text.size();
        return m_text.mid(start, end - start);
    }
    void append(const QString &text)
    {
        // An empty text gets its entry too: cells refer to texts by position, and a skipped one
        // would shift all the later numbers.
        m_starts.push_back(m_text.size());
        // One character more than a cell may hold is kept, so that an overlong text still shows as
        // too long after the cut.
        m_text += text.left(SheetCellLimit + 1);
    }

private:
    QString m_text;
    std::vector<qsizetype> m_starts;
};

bool readSharedStrings(const ZipArchive &zip, SharedStrings *strings, QString *error)
{
    // A workbook without shared texts may lack this part, which is no error; the list just stays
    // empty.
    ZipEntryDevice device(zip, QStringLiteral("xl/sharedStrings.xml"), StringsBound);
    if (!device.exists())
        return true;
    QXmlStreamReader xml(&device);
    QString current;
    int phonetic = 0; // reading guides above the text are not part of it
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // An si may hold several t elements, one for each formatted run. They are joined until
            // the si ends, so runs "ab" and "c" give "abc".
            if (xml.name() == u"si")
                current.clear();
            else if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                current += xml.readElementText();
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == u"si")
                strings->append(current);
            else if (xml.name() == u"rPh")
                --phonetic;
            break;
        default:
            break;
        }
    }
    // Asked before the XML error: a refused device also cuts the XML short, and only its own
    // message names the cause.
    if (!device.refused().isEmpty()) {
        *error = device.refused();
        return false;
    }
    if (xml.hasError()) {
        *error = QStringLiteral("工作簿的共享文字(xl/sharedStrings.xml)已经损坏(%1)。")
                     .arg(xml.errorString());
        return false;
    }
    return true;
}

// The sheet a workbook lists first, by its relationship; sheet1 when the
// workbook says nothing readable.
QString firstSheetPath(const ZipArchive &zip, bool *date1904, QString *refused)
{
    QByteArray workbook, relations;
    QString id;
    if (readPart(zip, QStringLiteral("xl/workbook.xml"), &workbook, refused)) {
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"workbookPr") {
                const QStringView d = xml.attributes().value(QLatin1String("date1904"));
                *date1904 = d == u"1" || d == u"true";
            } else if (xml.name() == u"sheet" && id.isEmpty()) {
                // Compares the name without its namespace prefix, so r:id matches whatever prefix
                // the file uses, while sheetId does not.
                for (const QXmlStreamAttribute &a : xml.attributes()) {
                    if (a.name() == u"id")
                        id = a.value().toString();
                }
            }
        }
    }
    if (!id.isEmpty() &&
        readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), &relations, refused)) {
        QXmlStreamReader xml(relations);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
                xml.attributes().value(QLatin1String("Id")) == id) {
                // Zip entry names have no leading slash, so an absolute target loses it. Other
                // targets are relative to xl/: "worksheets/a.xml" becomes "xl/worksheets/a.xml".
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                if (target.startsWith(u'/'))
                    return target.mid(1);
                return QStringLiteral("xl/") + target;
            }
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

bool isDateFormatCode(QString code)
{
    // Quoted texts, [colours] and escaped characters are not date parts.
    static const QRegularExpression literal(
        QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]|\\\\.|_.|\\*."));
    // Without this, the d in "[Red]0.00" would make a price a date. "[h]:mm" is left as ":mm" and
    // is still recognised by its m.
    code = code.remove(literal).toLower();
    if (code.contains(u'y') || code.contains(u'd') || code.contains(u'h') || code.contains(u's'))
        return true;
    // An m alone counts as a month or minute only when no digit placeholder stands beside it.
    return code.contains(u'm') && !code.contains(u'0') && !code.contains(u'#');
}

// For every cell style: whether numbers in it are dates.
QList<bool> dateStyles(const ZipArchive &zip, QString *refused)
{
    // Stays empty when the part cannot be read; readCell then treats every number as a plain one.
    QList<bool> styles;
    QByteArray bytes;
    if (!readPart(zip, QStringLiteral("xl/styles.xml"), &bytes, refused))
        return styles;
    QSet<int> dateFormats;
    // These ids count as dates without a format code in the part. A numFmt that defines one of
    // them itself overrides this below.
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
                // The number formats stand before cellXfs in a styles part, so the set is complete
                // by the time the cell styles look their ids up.
                if (isDateFormatCode(
                        xml.attributes().value(QLatin1String("formatCode")).toString()))
                    dateFormats.insert(id);
                else
                    dateFormats.remove(id);
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (xml.name() == u"xf" && inCellXfs) {
                // The position in this list is what a cell's s attribute refers to. The xf
                // elements outside cellXfs, such as those of cellStyleXfs, are numbered separately
                // and would shift it.
                styles << dateFormats.contains(
                    xml.attributes().value(QLatin1String("numFmtId")).toInt());
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return styles;
}

// Turns the letters of a cell reference into a column counted from 0: "A1" gives 0, "AA7" gives 1
// * 26 + 1 - 1 = 26, "XFD1" gives 16383, the last column. Returns -1 when there are no leading
// capitals or the column lies beyond that; stopping there also keeps a long run of letters from
// overflowing the int.
int columnIndex(QStringView reference)
{
    int index = 0;
    for (QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        index = index * 26 + (c.unicode() - u'A' + 1);
        if (index > 16384)
            return -1;
    }
    return index - 1;
}

// Turns a day count with a fraction for the time into text: 45292.5 in the 1900 system gives
// "2024-01-01 12:00:00". What is not a number or is out of range is returned as stored.
QString dateText(const QString &stored, bool date1904)
{
    bool ok = false;
    const double serial = stored.toDouble(&ok);
    if (!ok || !std::isfinite(serial) || serial < 0 || serial > 2958466)
        return stored;
    const QDate base = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    // Rounded to whole seconds before the split, so that a fraction just short of midnight carries
    // into the next day instead of giving a time of 24:00:00.
    const qint64 seconds = std::llround(serial * 86400.0);
    const QDateTime dt(base.addDays(seconds / 86400), QTime(0, 0).addSecs(int(seconds % 86400)));
    return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A number as the sheet stores it (the shortest text that reads back as the
// same binary number, "10.625000000000002", "1E-4") in the plain form of its
// fifteen significant digits, as spreadsheet programs show it: "10.625",
// "0.0001". More digits than that are the arithmetic's noise, not the
// person's.
QString numberText(const QString &stored)
{
    bool ok = false;
    const double d = stored.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return stored;
    // The 'g' form switches to an exponent for very large and very small numbers; the rest of the
    // function writes those out.
    QString text = QString::number(d, 'g', 15);
    if (!text.contains(u'e'))
        return text;
    // Fifteen significant digits need 14 - exponent decimals. For 1.5e-5 the exponent is -5, so 19
    // decimals are written and the trailing zeros cut to "0.000015"; for 1.5e20 the count is held
    // at 0. The test for zero keeps log10 away from it.
    const int exponent = d == 0 ? 0 : int(std::floor(std::log10(std::fabs(d))));
    text = QString::number(d, 'f', std::clamp(14 - exponent, 0, 40));
    // Only decimals lose their zeros; without this test 150000000000000000000 would shrink to 15.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

// The text of an element, as much of it as a cell keeps.
QString elementText(QXmlStreamReader &xml)
{
    // IncludeChildElements takes in the text of nested elements, which would otherwise raise an
    // XML error.
    QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
    if (text.size() > SheetCellLimit + 1)
        text.truncate(SheetCellLimit + 1);
    return text;
}

class XlsxReader : public SheetReader
{
public:
    explicit XlsxReader(std::unique_ptr<ZipArchive> zip)
        : m_zip(std::move(zip))
    {}

    // Reads what the sheet's cells refer to and opens the sheet.
    bool start(QString *error)
    {
        if (!m_zip->isOpen())
            return fail(error, QStringLiteral("这个文件不是完整的 .xlsx 工作簿。"));
        QString refused;
        bool date1904 = false;
        // This call and dateStyles may both leave a refusal in the same text, so it is tested once
        // after the two and before anything relies on their defaults.
        const QString sheetPath = firstSheetPath(*m_zip, &date1904, &refused);
        m_date1904 = date1904;
        m_dates = dateStyles(*m_zip, &refused);
        if (!refused.isEmpty())
            return fail(error, refused);
        // Loaded before the sheet is read, because readCell resolves references to shared texts at
        // once.
        if (!readSharedStrings(*m_zip, &m_strings, &refused))
            return fail(error, refused);
        m_sheet = std::make_unique<ZipEntryDevice>(*m_zip, sheetPath, SheetBound);
        if (!m_sheet->exists())
            return fail(error, QStringLiteral("工作簿里找不到第一个工作表。"));
        m_xml.setDevice(m_sheet.get());
        return true;
    }

    // Returns the next row that has something in it. False means the end of the sheet or a
    // failure; in the second case fail() is given the reason.
    bool next(SheetRow *out) override
    {
        SheetRow row;
        while (!m_xml.atEnd()) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::EndElement && m_xml.name() == u"row") {
                // Blank rows are passed over without renumbering: the rows after them keep the
                // line they have in the sheet.
                if (!allEmpty(row.cells)) {
                    *out = std::move(row);
                    return true;
                }
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (m_xml.name() == u"row") {
                const int r = m_xml.attributes().value(QLatin1String("r")).toInt();
                // A row without a usable number follows the one before it: after row 5 it becomes
                // row 6.
                row = SheetRow{r > 0 ? r : m_nextRow, {}, {}};
                m_nextRow = row.line + 1;
            } else if (m_xml.name() == u"c") {
                readCell(&row);
            }
        }
        if (!m_sheet->refused().isEmpty())
            return fail(m_sheet->refused());
        if (m_xml.hasError())
            return fail(
                QStringLiteral("工作簿的第一个工作表已经损坏(%1)。").arg(m_xml.errorString()));
        return false;
    }

private:
    // For start(), which reports through its caller's pointer. The using declaration below keeps
    // the base class's fail() visible, which this overload would otherwise hide.
    static bool fail(QString *error, const QString &why)
    {
        *error = why;
        return false;
    }
    using SheetReader::fail;

    // Reads one c element up to its end tag and puts its text at its column in the row. The
    // attributes are taken first, because they belong to the element the reader stands on and are
    // gone once it moves on.
    void readCell(SheetRow *row)
    {
        const QXmlStreamAttributes a = m_xml.attributes();
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        int column = a.hasAttribute(QLatin1String("r")) ? columnIndex(a.value(QLatin1String("r")))
                                                        : int(row->cells.size());
        // A cell without a usable reference goes right after the last one read.
        if (column < 0 || column > 16383)
            column = int(row->cells.size());
        QString value;
        bool hasValue = false, formula = false;
        // Each child must be consumed to its end tag, by elementText or skipCurrentElement.
        // Otherwise the loop would stop at the end of the child and leave the rest of the cell
        // unread.
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"v") {
                value = elementText(m_xml);
                hasValue = true;
            } else if (m_xml.name() == u"f") {
                formula = true;
                m_xml.skipCurrentElement();
            } else if (m_xml.name() == u"is") {
                while (m_xml.readNextStartElement()) {
                    if (m_xml.name() == u"t") {
                        value += elementText(m_xml);
                    } else if (m_xml.name() == u"r") {
                        while (m_xml.readNextStartElement()) {
                            if (m_xml.name() == u"t")
                                value += elementText(m_xml);
                            else
                                m_xml.skipCurrentElement();
                        }
                    } else {
                        // Leaves out reading guides (rPh), as readSharedStrings does.
                        m_xml.skipCurrentElement();
                    }
                }
                hasValue = true;
            } else {
                m_xml.skipCurrentElement();
            }
        }
        CellKind kind = CellKind::Value;
        if (formula && (!hasValue || value.isEmpty())) {
            // Written by a program that computes nothing: the value is the
            // spreadsheet program's to fill when it opens and saves the file.
            kind = CellKind::FormulaWithoutValue;
            value.clear();
        } else if (!hasValue) {
            // A cell that only carries a format adds nothing; if a later cell follows, the gap is
            // filled below.
            return;
        } else if (type == u"s") {
            bool ok = false;
            const int index = value.toInt(&ok);
            // A number outside the list, or no number at all, gives empty text; at() does no range
            // check of its own.
            value = ok && index >= 0 && index < m_strings.size() ? m_strings.at(index) : QString();
        } else if (type.isEmpty() || type == u"n") {
            // Dates are stored as plain numbers, and only the cell's style tells them apart. A
            // missing s attribute reads as style 0, and a style outside the list means a plain
            // number.
            if (style >= 0 && style < m_dates.size() && m_dates[style]) {
                value = dateText(value, m_date1904);
                kind = CellKind::Date;
            } else {
                value = numberText(value);
            }
        } else if (type == u"b") {
            // Types without a branch here, such as inline texts, formula texts and error values,
            // keep their text as read.
            value = value == u"1" ? QStringLiteral("1") : QStringLiteral("0");
        }
        // The file may leave out empty cells. With only A filled so far, a value for D (column 3)
        // first adds two empty texts for B and C, so that positions keep matching the header's
        // columns.
        while (row->cells.size() < column)
            row->cells << QString();
        if (row->cells.size() == column)
            row->cells << value;
        else
            row->cells[column] = value;
        if (kind != CellKind::Value) {
            // kinds is filled only as far as the last special cell, so it may be shorter than
            // cells; a position past its end is an ordinary value. A date in column 2 alone gives
            // Value, Value, Date.
            while (row->kinds.size() <= column)
                row->kinds << CellKind::Value;
            row->kinds[column] = kind;
        }
    }

    // Members are destroyed in reverse order, which matters here: the XML reader goes before the
    // device it reads from, and the device closes its entry before the archive is discarded.
    std::unique_ptr<ZipArchive> m_zip;
    SharedStrings m_strings;
    QList<bool> m_dates;
    bool m_date1904 = false;
    std::unique_ptr<ZipEntryDevice> m_sheet;
    QXmlStreamReader m_xml;
    int m_nextRow = 1;
};

std::unique_ptr<SheetReader> started(std::unique_ptr<XlsxReader> reader, QString *error)
{
    // start() writes its message without testing the pointer, so it gets a local text and the
    // caller may pass a null error.
    QString why;
    if (!reader->start(&why)) {
        if (error)
            *error = why;
        return nullptr;
    }
    return reader;
}

} // namespace

std::unique_ptr<SheetReader> OpenXlsxFile(const QString &path, QString *error)
{
    // An archive that fails to open is still handed on, and start() refuses it.
    return started(std::make_unique<XlsxReader>(std::make_unique<ZipArchive>(path)), error);
}

std::unique_ptr<SheetReader> XlsxReaderOf(const QByteArray &bytes, QString *error)
{
    return started(std::make_unique<XlsxReader>(std::make_unique<ZipArchive>(bytes)), error);
}

bool ParseXlsx(const QByteArray &bytes, QList<SheetRow> *rows, QString *error)
{
    // Cleared first, so that no old rows remain when the workbook cannot be opened.
    rows->clear();
    std::unique_ptr<SheetReader> reader = XlsxReaderOf(bytes, error);
    return reader && ReadAllRows(*reader, rows, error);
}
