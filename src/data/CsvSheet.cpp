/*
 * Reads delimited text into sheet rows and writes rows out as CSV. OpenCsvFile and CsvReaderOf run
 * the whole input through an EncodingCensus, then hand the device to a CsvReader with the encoding
 * and mark length found. Its next() walks m_text from m_pos, one row a call, and fill() drops the
 * consumed text and adds the next decoded piece. The delimiter is chosen once, on the first
 * next().
 */
#include "SheetFile.h"

#include "TextDecoding.h"

#include <QBuffer>
#include <QFile>

namespace {

constexpr qint64 ChunkBytes = 1 << 20;

QChar detectDelimiter(QStringView text)
{
    // Candidates count only outside quotes, up to the first line break. Two tabs, one comma and
    // two semicolons give a tab; a line with none of them, or with commas level with the others,
    // gives a comma.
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

bool allEmpty(const QStringList &cells)
{
    return std::all_of(cells.begin(), cells.end(),
                       [](const QString &c) { return c.trimmed().isEmpty(); });
}

// Appends as much of the piece as a cell keeps.
void appendKept(QString *field, QStringView piece)
{
    // One character past SheetCellLimit is kept, so a cell that is too long can still be told from
    // one that just fits.
    const qsizetype room = SheetCellLimit + 1 - field->size();
    if (room > 0)
        field->append(piece.left(room));
}

// Decodes the file a megabyte at a time and parses its rows as they come, so
// that neither the bytes nor the text of the whole file is ever held.
class CsvReader : public SheetReader
{
public:
    CsvReader(std::unique_ptr<QIODevice> device, TextEncoding encoding, int markLength)
        : m_device(std::move(device))
        , m_decoder(DecoderFor(encoding))
    {
        // OpenCsvFile has read the file to its end for the census, so this seek is needed even
        // when markLength is 0.
        m_device->seek(markLength);
    }

    bool next(SheetRow *row) override
    {
        if (!m_error.isEmpty())
            return false;
        if (!m_started) {
            m_started = true;
            // The delimiter is judged on the first line, so text is gathered until a line break
            // shows. The bound keeps a file without line breaks from being loaded whole here.
            while (!m_eof && !m_text.contains(u'\n') && !m_text.contains(u'\r') &&
                   m_text.size() < 16 * ChunkBytes)
                fill();
            m_delimiter = detectDelimiter(m_text);
        }
        row->line = m_line;
        row->cells.clear();
        row->kinds.clear();
        QString field;
        bool inQuotes = false, wasQuoted = false, any = false;
        const QChar delimiter = m_delimiter;
        auto endField = [&] {
            row->cells << std::exchange(field, QString());
            wasQuoted = false;
        };
        for (;;) {
            if (m_pos >= m_text.size() && !fill()) {
                if (!m_error.isEmpty())
                    return false;
                if (inQuotes)
                    return fail(
                        QStringLiteral("第 %1 行开始的引号到文件末尾也没有结束。").arg(row->line));
                // Nothing has come since the last line break, so no row is left.
                if (!any)
                    return false;
                // The last row may end without a line break; its open field is closed here.
                endField();
                if (allEmpty(row->cells))
                    return false;
                return true;
            }
            any = true;
            // A copy, not a reference: peek() may call fill(), which changes m_text and moves
            // m_pos back to 0.
            const QChar c = m_text[m_pos];
            if (inQuotes) {
                if (c == u'"') {
                    // A doubled quote stands for one, so "a""b" reads as a"b; a single one closes
                    // the field, and text after it up to the delimiter is still added.
                    if (peek(1) == u'"') {
                        appendKept(&field, u"\"");
                        m_pos += 2;
                    } else {
                        inQuotes = false;
                        ++m_pos;
                    }
                } else if (c == u'\r' || c == u'\n') {
                    // A line break inside a field is kept as one LF, whatever the file used.
                    m_pos += c == u'\r' && peek(1) == u'\n' ? 2 : 1;
                    appendKept(&field, u"\n");
                    ++m_line;
                } else {
                    // Plain text is taken a run at a time. A run cut off by the end of the text in
                    // hand goes on in the next round, as field and inQuotes are kept.
                    qsizetype end = m_pos + 1;
                    while (end < m_text.size()) {
                        const QChar d = m_text[end];
                        if (d == u'"' || d == u'\r' || d == u'\n')
                            break;
                        ++end;
                    }
                    appendKept(&field, QStringView(m_text).sliced(m_pos, end - m_pos));
                    m_pos = end;
                }
            } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
                inQuotes = wasQuoted = true;
                ++m_pos;
            } else if (c == delimiter) {
                endField();
                ++m_pos;
            } else if (c == u'\r' || c == u'\n') {
                m_pos += c == u'\r' && peek(1) == u'\n' ? 2 : 1;
                ++m_line;
                endField();
                // A row with nothing but blank cells, such as a line of delimiters, is skipped,
                // and the row to return then starts at the line after it.
                if (!allEmpty(row->cells))
                    return true;
                row->cells.clear();
                row->line = m_line;
                any = false;
            } else {
                // Quotes do not end this run: inside an unquoted field they are ordinary
                // characters, so 5"x stays as it is.
                qsizetype end = m_pos + 1;
                while (end < m_text.size()) {
                    const QChar d = m_text[end];
                    if (d == delimiter || d == u'\r' || d == u'\n')
                        break;
                    ++end;
                }
                appendKept(&field, QStringView(m_text).sliced(m_pos, end - m_pos));
                m_pos = end;
            }
        }
    }

private:
    // The character `ahead` places after the present one, reading on when the
    // text in hand ends before it; a null character past the end of the file.
    QChar peek(qsizetype ahead)
    {
        // A loop, because fill() can succeed without adding a character. It also moves m_pos, so
        // the index is worked out anew each time.
        while (m_pos + ahead >= m_text.size()) {
            if (!fill())
                return QChar();
        }
        return m_text[m_pos + ahead];
    }

    bool fill()
    {
        if (m_eof)
            return false;
        QByteArray bytes(ChunkBytes, Qt::Uninitialized);
        const qint64 got = m_device->read(bytes.data(), ChunkBytes);
        if (got < 0) {
            // Setting m_eof stops further reads; next() tells this from the ordinary end by
            // m_error.
            fail(QStringLiteral("读到一半不能再读下去:%1").arg(m_device->errorString()));
            m_eof = true;
            return false;
        }
        // Positions in m_text taken before a fill() no longer hold after it.
        m_text.remove(0, m_pos);
        m_pos = 0;
        const qsizetype before = m_text.size();
        if (got == 0)
            m_eof = true;
        else
            m_text += m_decoder.decode(QByteArrayView(bytes.constData(), got));
        // A piece may end inside a character: it then adds nothing yet.
        return got > 0 || m_text.size() > before;
    }

    std::unique_ptr<QIODevice> m_device;
    // Kept for the reader's whole life, as it carries a character split between two pieces over to
    // the next decode().
    QStringDecoder m_decoder;
    QString m_text;
    qsizetype m_pos = 0;
    bool m_eof = false;
    bool m_started = false;
    QChar m_delimiter = u',';
    int m_line = 1;
};

} // namespace

std::unique_ptr<SheetReader> OpenCsvFile(const QString &path, QString *error)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("不能读取文件 %1:%2").arg(path, file->errorString());
        return nullptr;
    }
    // The encoding is decided by the whole file, read once before its rows.
    EncodingCensus census;
    QByteArray chunk(ChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file->read(chunk.data(), ChunkBytes);
        if (got < 0) {
            if (error)
                *error = QStringLiteral("不能读取文件 %1:%2").arg(path, file->errorString());
            return nullptr;
        }
        if (got == 0)
            break;
        census.add(QByteArrayView(chunk.constData(), got));
    }
    return std::make_unique<CsvReader>(std::move(file), census.encoding(), census.markLength());
}

std::unique_ptr<SheetReader> CsvReaderOf(const QByteArray &bytes)
{
    EncodingCensus census;
    census.add(bytes);
    auto buffer = std::make_unique<QBuffer>();
    // The buffer holds its own share of the bytes, so the reader may outlive the argument.
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return std::make_unique<CsvReader>(std::move(buffer), census.encoding(), census.markLength());
}

bool ParseCsv(const QByteArray &bytes, QList<SheetRow> *rows, QString *error)
{
    rows->clear();
    // The temporary reader lives until ReadAllRows returns.
    return ReadAllRows(*CsvReaderOf(bytes), rows, error);
}

QByteArray CsvText(const QList<QStringList> &rows)
{
    // A cell is quoted only when it holds a comma, a quote or a line break, and its quotes are
    // doubled: a"b is written "a""b".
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
    // The UTF-8 byte order mark in front lets a reader recognise the encoding.
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}
