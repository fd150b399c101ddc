/*
 * Shows a long, growing plain text in a scroll area while holding its finished pieces compressed.
 * append measures new text, cuts it at line feeds into pieces and keeps the remainder in m_tail; a
 * background thread packs the pieces, and takePacked swaps in the results. Lines and offsets are
 * found by binary search over the pieces, and unpacked keeps a limited number of them open with
 * their line starts. Painting and the mouse share the same line layout and height. Pieces follow
 * each other without gaps and end with a line feed; the index pieceCount() stands for the tail.
 */
#include "ReportTextBox.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Margin = 3; // pixels between the frame and the text

// The one thread that packs the pieces of every report text box: packing
// runs beside the report being built without taking cores from it.
QThreadPool *packer()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        p->setExpiryTimeout(2000);
        return p;
    }();
    return pool;
}

// One line laid out as it is drawn, so that drawing and the mouse agree.
struct LaidOutLine
{
    QTextLayout layout;
    QTextLine line;

    LaidOutLine(QStringView text, const QFont &font)
        : layout(text.toString(), font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        if (line.isValid())
            line.setLineWidth(1e7);
        layout.endLayout();
    }
};

} // namespace

ReportTextBox::ReportTextBox(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    m_reaper.setInterval(50);
    connect(&m_reaper, &QTimer::timeout, this, &ReportTextBox::takePacked);
    updateScrollBars();
}

// Pieces still being packed go on in the pool with their own copy of the text.
ReportTextBox::~ReportTextBox() = default;

// Resets the members append builds on, then appends. Jobs already queued run on, and their results
// are dropped with their futures. An empty text still counts as one line.
void ReportTextBox::setText(const QString &text)
{
    m_pieces.clear();
    m_firstPacking = 0;
    m_unpacked.clear();
    m_tail.clear();
    m_tailFirstLine = 0;
    m_size = 0;
    m_lineCount = 1;
    m_widestUnits = 0;
    m_widestLine = 0;
    m_lastUnits = 0;
    m_contentWidth = 0;
    m_anchor = m_cursor = 0;
    m_reaper.stop();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    if (!text.isEmpty()) {
        append(text);
        return;
    }
    updateScrollBars();
    viewport()->update();
}

void ReportTextBox::append(const QString &text)
{
    if (text.isEmpty())
        return;
    index(text);
    const qsizetype textOffset = m_size;
    m_size += text.size();
    // Pieces of about PieceChars, each ending at a line feed, are cut from
    // text itself and share its characters; the first also takes the tail's
    // lines. A line longer than that makes a longer piece, and what follows
    // the last line feed stays in the tail.
    const QStringView view(text);
    qsizetype at = 0;
    for (;;) {
        // The old tail counts towards the first piece: were PieceChars 100 and the tail 30 long,
        // the first cut would be sought within the first 70 characters. A tail already past the
        // size gives 1, so the next line feed ends the piece.
        const qsizetype want = std::max<qsizetype>(1, PieceChars - (at == 0 ? m_tail.size() : 0));
        if (view.size() - at < want)
            break;
        qsizetype cut = view.lastIndexOf(u'\n', at + want - 1);
        // A result before at is -1 or the line feed that closed the previous piece. The line is
        // then longer than a piece, so the search goes forward to its end.
        if (cut < at)
            cut = view.indexOf(u'\n', at + want);
        if (cut < 0)
            break;
        if (at == 0 && !m_tail.isEmpty())
            addPiece(m_tail + text.first(cut + 1), 0, textOffset - m_tail.size());
        else
            addPiece(text, at, textOffset + at, cut + 1 - at);
        at = cut + 1;
    }
    // No piece was cut. An unpacked copy of the tail is now stale, which unpacked notices by its
    // size, since here the tail can only grow.
    if (at == 0) {
        m_tail += text;
    } else {
        m_tail = text.mid(at);
        // The new tail is a different text that might have the old one's length, so the size check
        // would not notice and the copy is dropped.
        std::erase_if(m_unpacked, [](const Unpacked &u) { return u.piece == TailPiece; });
    }
    takePacked();
    // Comes after the text is stored, because measuring the widest line reads it back with line().
    updateScrollBars();
    viewport()->update();
}

void ReportTextBox::clear()
{
    setText(QString());
}

// Counts lines and estimates their widths, so that just one line has to be laid out to find the
// content width. m_lastUnits carries over between calls: "ab" followed by "cd" in the next call
// makes one line of 4 units.
void ReportTextBox::index(QStringView text)
{
    auto note = [&] {
        if (m_lastUnits > m_widestUnits) {
            m_widestUnits = m_lastUnits;
            m_widestLine = m_lineCount - 1;
            m_contentWidth = 0; // measured again when the scroll bars are set
        }
    };
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == u'\n') {
            note();
            ++m_lineCount;
            m_lastUnits = 0;
        } else if (c != u'\r') {
            // Wide scripts take about two columns of Latin text.
            m_lastUnits += c < 0x80 ? 1 : 2;
        }
    }
    note();
}

// The piece begins where the tail began, so it takes m_tailFirstLine and moves it on by its own
// line feeds; pieces must therefore be added in text order and end at a line feed. A negative size
// means up to the end of source.
void ReportTextBox::addPiece(const QString &source, qsizetype from, qsizetype offset,
                             qsizetype size)
{
    Piece piece;
    piece.firstLine = m_tailFirstLine;
    piece.offset = offset;
    piece.size = size < 0 ? source.size() - from : size;
    piece.plain = source;
    piece.plainFrom = from;
    m_tailFirstLine += QStringView(source).mid(from, piece.size).count(u'\n');
    // The job holds source by value, which shares its characters and keeps them alive even if the
    // text box is gone. Sizes count QChars and are converted to bytes here; level 1 favours speed
    // over size.
    piece.packing = QtConcurrent::run(packer(), [source, from, size = piece.size] {
        QByteArray packed = qCompress(reinterpret_cast<const uchar *>(source.constData() + from),
                                      size * qsizetype(sizeof(QChar)), 1);
        packed.squeeze(); // the compressor leaves room for the worst case
        return packed;
    });
    m_pieces.push_back(std::move(piece));
}

void ReportTextBox::takePacked()
{
    // Taken strictly in order: pieces before m_firstPacking are packed, those from it on still
    // have their plain text. The single packing thread works through them in the same order.
    while (m_firstPacking < m_pieces.size() && m_pieces[m_firstPacking].packing.isFinished()) {
        Piece &piece = m_pieces[m_firstPacking];
        piece.packed = piece.packing.result();
        piece.packing = QFuture<QByteArray>();
        piece.plain = QString();
        ++m_firstPacking;
    }
    if (m_firstPacking < m_pieces.size()) {
        if (!m_reaper.isActive())
            m_reaper.start();
    } else {
        m_reaper.stop();
    }
}

qsizetype ReportTextBox::heldBytes() const
{
    qsizetype bytes = m_tail.capacity() * qsizetype(sizeof(QChar));
    for (const Piece &piece : m_pieces)
        bytes += piece.packed.capacity() +
                 (piece.plain.isNull() ? 0 : piece.size) * qsizetype(sizeof(QChar)) +
                 qsizetype(sizeof(Piece));
    for (const Unpacked &u : m_unpacked)
        bytes += u.text.capacity() * qsizetype(sizeof(QChar)) +
                 qsizetype(u.starts.capacity() * sizeof(qsizetype));
    return bytes;
}

qsizetype ReportTextBox::pieceOfLine(qsizetype line) const
{
    if (line >= m_tailFirstLine)
        return pieceCount();
    const auto it = std::upper_bound(
        m_pieces.begin(), m_pieces.end(), line,
        [](qsizetype value, const Piece &piece) { return value < piece.firstLine; });
    return qsizetype(it - m_pieces.begin()) - 1;
}

qsizetype ReportTextBox::pieceOfOffset(qsizetype offset) const
{
    // The end offset m_size also belongs to the tail, even an empty one, so a cursor at the end
    // has a line.
    if (offset >= m_size - m_tail.size())
        return pieceCount();
    const auto it =
        std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                         [](qsizetype value, const Piece &piece) { return value < piece.offset; });
    return qsizetype(it - m_pieces.begin()) - 1;
}

qsizetype ReportTextBox::firstLineOf(qsizetype piece) const
{
    return piece < pieceCount() ? m_pieces[size_t(piece)].firstLine : m_tailFirstLine;
}

qsizetype ReportTextBox::offsetOf(qsizetype piece) const
{
    return piece < pieceCount() ? m_pieces[size_t(piece)].offset : m_size - m_tail.size();
}

QString ReportTextBox::pieceText(qsizetype index) const
{
    if (index >= pieceCount())
        return m_tail;
    const Piece &piece = m_pieces[size_t(index)];
    // plain is null once the piece is packed; until then it is the source, and a piece that covers
    // its whole string is returned without copying characters.
    if (!piece.plain.isNull())
        return piece.plainFrom == 0 && piece.size == piece.plain.size()
                   ? piece.plain
                   : piece.plain.mid(piece.plainFrom, piece.size);
    const QByteArray bytes = qUncompress(piece.packed);
    return QString(reinterpret_cast<const QChar *>(bytes.constData()),
                   bytes.size() / qsizetype(sizeof(QChar)));
}

// The reference holds until the next call, which may erase or move the entries.
const ReportTextBox::Unpacked &ReportTextBox::unpacked(qsizetype index) const
{
    // The tail has its own key because its index pieceCount() changes with each piece added.
    const qsizetype key = index < pieceCount() ? index : TailPiece;
    for (const Unpacked &u : m_unpacked) {
        if (u.piece == key && (key != TailPiece || u.text.size() == m_tail.size()))
            return u;
    }
    std::erase_if(m_unpacked, [key](const Unpacked &u) { return u.piece == key; });
    if (m_unpacked.size() >= KeptUnpacked)
        m_unpacked.erase(m_unpacked.begin());
    Unpacked u;
    u.piece = key;
    u.text = pieceText(index);
    // For two lines of 2 characters, each with a line feed, the starts become 0, 3 and 6; the 6 is
    // removed for a piece but kept for the tail, where an empty last line counts.
    u.starts.push_back(0);
    const QChar *data = u.text.constData();
    for (qsizetype i = 0; i < u.text.size(); ++i) {
        if (data[i] == u'\n')
            u.starts.push_back(i + 1);
    }
    // A piece ends with its last line's line feed; the line after it is the
    // next piece's first.
    if (key != TailPiece && u.starts.size() > 1)
        u.starts.pop_back();
    m_unpacked.push_back(std::move(u));
    return m_unpacked.back();
}

QString ReportTextBox::line(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    const qsizetype piece = pieceOfLine(line);
    const Unpacked &u = unpacked(piece);
    const size_t k = size_t(line - firstLineOf(piece));
    const qsizetype start = u.starts[k];
    // The last line of a piece has no next start and runs to the end of the text. The line end, LF
    // or CR LF, is then taken off: two letters with CR LF span 0 to 4 and shrink to 0 to 2.
    qsizetype end = k + 1 < u.starts.size() ? u.starts[k + 1] : u.text.size();
    if (end > start && u.text.at(end - 1) == u'\n')
        --end;
    if (end > start && u.text.at(end - 1) == u'\r')
        --end;
    return u.text.mid(start, end - start);
}

qsizetype ReportTextBox::lineStart(qsizetype line) const
{
    const qsizetype piece = pieceOfLine(line);
    const Unpacked &u = unpacked(piece);
    return offsetOf(piece) + u.starts[size_t(line - firstLineOf(piece))];
}

qsizetype ReportTextBox::lineOf(qsizetype offset) const
{
    const qsizetype piece = pieceOfOffset(offset);
    const Unpacked &u = unpacked(piece);
    // A line feed belongs to the line it ends: with starts 0 and 3, offset 2 gives the first line
    // and offset 3 the second.
    const auto it = std::upper_bound(u.starts.begin(), u.starts.end(), offset - offsetOf(piece));
    return firstLineOf(piece) + qsizetype(it - u.starts.begin()) - 1;
}

QString ReportTextBox::mid(qsizetype from, qsizetype length) const
{
    from = std::clamp<qsizetype>(from, 0, m_size);
    length = std::clamp<qsizetype>(length, 0, m_size - from);
    QString result;
    result.reserve(length);
    // Reads through pieceText, so a long copy does not push out the pieces kept open. With pieces
    // of 100 and 80 characters, mid(90, 30) takes 10 from the first and then 20 from the second,
    // where at is 0.
    for (qsizetype piece = pieceOfOffset(from); length > 0 && piece <= pieceCount(); ++piece) {
        const QString text = pieceText(piece);
        const qsizetype at = from - offsetOf(piece);
        const qsizetype take = std::min(length, text.size() - at);
        result += QStringView(text).mid(at, take);
        from += take;
        length -= take;
    }
    return result;
}

QString ReportTextBox::text() const
{
    return mid(0, m_size);
}

int ReportTextBox::lineHeight() const
{
    if (m_lineHeight == 0) {
        // Chinese text is drawn with a fallback font that may stand taller than
        // the widget's own.
        const LaidOutLine sample(u"汉字Ag", font());
        // Kept until the font changes; 0 means not measured. paintEvent and offsetAt must share
        // this height, or clicks would miss the drawn rows.
        m_lineHeight = std::max(fontMetrics().lineSpacing(), int(std::ceil(sample.line.height())));
    }
    return m_lineHeight;
}

void ReportTextBox::updateScrollBars()
{
    const int height = lineHeight();
    const int visible = std::max(1, viewport()->height() / height);
    QScrollBar *vertical = verticalScrollBar();
    // Vertical steps are lines, horizontal ones pixels. With 1000 lines and 30 visible the range
    // is 0 to 970, which puts the last line at the bottom.
    vertical->setRange(0, int(std::max<qsizetype>(0, lineCount() - visible)));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);

    // Zero marks a width to be measured again, after a wider line, a new text or a font change;
    // otherwise the widest line is not laid out.
    if (m_contentWidth == 0 && m_widestUnits > 0) {
        const LaidOutLine widest(line(m_widestLine), font());
        m_contentWidth = int(std::ceil(widest.line.naturalTextWidth())) + 2 * Margin;
    }
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, m_contentWidth - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(fontMetrics().averageCharWidth() * 2);
}

qsizetype ReportTextBox::offsetAt(const QPoint &point) const
{
    // At scroll value 10 and a line height of 20, y = 45 is row 12. A point above the view counts
    // as its top row, one below the text as the end.
    const qsizetype row = verticalScrollBar()->value() + std::max(0, point.y()) / lineHeight();
    if (row >= lineCount())
        return m_size;
    const LaidOutLine laid(line(row), font());
    const qreal x = point.x() + horizontalScrollBar()->value() - Margin;
    return lineStart(row) + laid.line.xToCursor(x);
}

QString ReportTextBox::selectedText() const
{
    const qsizetype from = std::min(m_anchor, m_cursor);
    const qsizetype to = std::max(m_anchor, m_cursor);
    return mid(from, to - from);
}

void ReportTextBox::selectAll()
{
    m_anchor = 0;
    m_cursor = m_size;
    viewport()->update();
}

void ReportTextBox::copy() const
{
    const QString selected = selectedText();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected);
}

void ReportTextBox::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = lineHeight();
    const qsizetype first = verticalScrollBar()->value();
    const int x = Margin - horizontalScrollBar()->value();
    const qsizetype from = std::min(m_anchor, m_cursor);
    const qsizetype to = std::max(m_anchor, m_cursor);
    QTextLayout::FormatRange selection;
    selection.format.setBackground(palette().brush(QPalette::Highlight));
    selection.format.setForeground(palette().brush(QPalette::HighlightedText));
    for (qsizetype row = first, y = 0; row < lineCount() && y < viewport()->height();
         ++row, y += height) {
        const QString text = line(row);
        const qsizetype start = lineStart(row);
        const qsizetype end = start + text.size();
        LaidOutLine laid(text, font());
        QList<QTextLayout::FormatRange> selections;
        // The line end of a selected line shows as a little space.
        const bool lineEndSelected = from <= end && to > end;
        // For a line from 100 to 110 and a selection from 95 to 104 this gives start 0 and length
        // 4.
        if (from < end && to > start) {
            selection.start = int(std::max(from, start) - start);
            selection.length = int(std::min(to, end) - start) - selection.start;
            selections << selection;
        }
        laid.layout.draw(&painter, QPointF(x, y), selections);
        if (lineEndSelected) {
            const qreal after = x + laid.line.naturalTextWidth();
            painter.fillRect(QRectF(after, y, fontMetrics().averageCharWidth(), height),
                             palette().brush(QPalette::Highlight));
        }
    }
}

void ReportTextBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void ReportTextBox::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    switch (event->key()) {
    case Qt::Key_Up:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        vertical->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        vertical->triggerAction(QAbstractSlider::SliderToMinimum);
        break;
    case Qt::Key_End:
        vertical->triggerAction(QAbstractSlider::SliderToMaximum);
        break;
    case Qt::Key_Left:
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void ReportTextBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_cursor = offsetAt(event->position().toPoint());
    // With Shift the anchor stays and the selection stretches to the click; without it the
    // selection becomes empty.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    viewport()->update();
}

void ReportTextBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls on.
    if (point.y() < 0)
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() > viewport()->height())
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Taken after scrolling, so the selection reaches the row now under the point.
    m_cursor = offsetAt(point);
    viewport()->update();
}

void ReportTextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A double click below the text gives m_size and so the last line. The line end is left out of
    // the selection.
    const qsizetype row = lineOf(offsetAt(event->position().toPoint()));
    m_anchor = lineStart(row);
    m_cursor = m_anchor + line(row).size();
    viewport()->update();
}

void ReportTextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(QStringLiteral("复制"), this, &ReportTextBox::copy);
    copyAction->setEnabled(m_anchor != m_cursor);
    menu.addAction(QStringLiteral("全选"), this, &ReportTextBox::selectAll);
    menu.exec(event->globalPos());
}

void ReportTextBox::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_contentWidth = 0;
        m_lineHeight = 0;
        updateScrollBars();
    }
}

void ReportTextBox::scrollContentsBy(int, int)
{
    // Nothing is shifted: paintEvent reads both scroll positions and draws the view anew.
    viewport()->update();
}
