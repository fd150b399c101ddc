/*
 * Draws and selects in a long plain text by laying out only the lines it needs. setText and append
 * store the text and have indexFrom record where each line starts; painting, the mouse and the
 * scroll bars all work from that index. The vertical scroll bar counts lines and the horizontal
 * one pixels. A selection is the pair m_anchor and m_cursor, offsets into the whole text that may
 * stand in either order. Measured sizes are cached, with 0 meaning not measured yet, so whatever
 * changes the font or the widest line must reset them before updateScrollBars runs.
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

#include <algorithm>
#include <cmath>

namespace {

constexpr int Margin = 3; // pixels between the frame and the text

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
        // Keeps the shaped glyphs after endLayout, for the drawing, measuring and hit tests that
        // follow.
        layout.setCacheEnabled(true);
        layout.beginLayout();
        line = layout.createLine();
        // With wrapping off and a width beyond any real line, the whole text stays in this single
        // QTextLine.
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
    updateScrollBars();
}

// The index must be back to one line starting at 0 before indexFrom runs, since that looks up its
// starting line in it. The selection is dropped because its offsets refer to the old text.
void ReportTextBox::setText(const QString &text)
{
    m_text = text;
    m_lineStarts.assign(1, 0);
    m_widestUnits = 0;
    m_widestLine = 0;
    m_contentWidth = 0;
    m_anchor = m_cursor = 0;
    indexFrom(0);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
}

// Leaves the selection and the scroll position alone, so a reader is not moved while a report
// grows. The old size has to be taken before the text is added, as indexing resumes there.
void ReportTextBox::append(const QString &text)
{
    if (text.isEmpty())
        return;
    const qsizetype from = m_text.size();
    m_text += text;
    indexFrom(from);
    updateScrollBars();
    viewport()->update();
}

void ReportTextBox::clear()
{
    setText(QString());
}

// Returns a view into m_text, valid only until the text changes. The next line's start less one is
// the position of the line feed; the last line has none and runs to the end of the text. A line
// number out of range gives an empty view.
QStringView ReportTextBox::line(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    const qsizetype start = m_lineStarts[size_t(line)];
    qsizetype end = line + 1 < lineCount() ? m_lineStarts[size_t(line + 1)] - 1 : m_text.size();
    if (end > start && m_text.at(end - 1) == u'\r')
        --end;
    return QStringView(m_text).mid(start, end - start);
}

void ReportTextBox::indexFrom(qsizetype from)
{
    // The line that held the old end goes on; its width is counted again whole.
    qsizetype current = lineOf(from);
    const QChar *data = m_text.constData();
    const qsizetype size = m_text.size();
    qsizetype units = 0;
    auto note = [&](qsizetype lineNumber) {
        // Units only estimate the width, which is enough to pick one line to measure exactly.
        // Equal widths keep the earlier line and its measurement.
        if (units > m_widestUnits) {
            m_widestUnits = units;
            m_widestLine = lineNumber;
            m_contentWidth = 0; // measured again when the scroll bars are set
        }
    };
    for (qsizetype i = m_lineStarts[size_t(current)]; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u'\n') {
            note(current);
            m_lineStarts.push_back(i + 1);
            ++current;
            units = 0;
        } else if (c != u'\r') {
            // Wide scripts take about two columns of Latin text.
            units += c < 0x80 ? 1 : 2;
        }
    }
    note(current);
}

qsizetype ReportTextBox::lineOf(qsizetype offset) const
{
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), offset);
    return qsizetype(it - m_lineStarts.begin()) - 1;
}

int ReportTextBox::lineHeight() const
{
    if (m_lineHeight == 0) {
        // Chinese text is drawn with a fallback font that may stand taller than
        // the widget's own.
        const LaidOutLine sample(u"汉字Ag", font());
        m_lineHeight = std::max(fontMetrics().lineSpacing(), int(std::ceil(sample.line.height())));
    }
    return m_lineHeight;
}

// The range ends where the last page is full: a viewport 200 pixels high with lines of 16 shows
// 12, so 100 lines give the range 0 to 88.
void ReportTextBox::updateScrollBars()
{
    const int height = lineHeight();
    // At least one line counts as visible, even when the viewport is lower than a line.
    const int visible = std::max(1, viewport()->height() / height);
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0, int(std::max<qsizetype>(0, lineCount() - visible)));
    vertical->setPageStep(visible);
    vertical->setSingleStep(1);

    // Only the line with the largest estimate is laid out, and only after that estimate or the
    // font has changed.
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
    const qsizetype row = verticalScrollBar()->value() + std::max(0, point.y()) / lineHeight();
    if (row >= lineCount())
        return m_text.size();
    const LaidOutLine laid(line(row), font());
    const qreal x = point.x() + horizontalScrollBar()->value() - Margin;
    // The laid out line has no line end, so the offset stays within the visible characters of the
    // row.
    return m_lineStarts[size_t(row)] + laid.line.xToCursor(x);
}

QString ReportTextBox::selectedText() const
{
    const qsizetype from = std::min(m_anchor, m_cursor);
    const qsizetype to = std::max(m_anchor, m_cursor);
    // Line ends inside the selection are copied as they are stored, carriage returns included.
    return m_text.mid(from, to - from);
}

void ReportTextBox::selectAll()
{
    m_anchor = 0;
    m_cursor = m_text.size();
    viewport()->update();
}

void ReportTextBox::copy() const
{
    const QString selected = selectedText();
    // An empty selection leaves the clipboard as it was.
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
    // Starts at the scrolled line and stops below the viewport, so the cost depends on the window
    // height and not on the report's length.
    for (qsizetype row = first, y = 0; row < lineCount() && y < viewport()->height();
         ++row, y += height) {
        const QStringView text = line(row);
        const qsizetype start = m_lineStarts[size_t(row)];
        const qsizetype end = start + text.size();
        LaidOutLine laid(text, font());
        QList<QTextLayout::FormatRange> selections;
        // The line end of a selected line shows as a little space.
        const bool lineEndSelected = from <= end && to > end;
        if (from < end && to > start) {
            // Turns text offsets into positions within this line. For a line from 3 to 6 and a
            // selection from 1 to 7, start is 0 and length 3, and the line end is marked too
            // because 7 is past 6.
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

// The keys move the view and not the selection. Select all and copy are matched as standard key
// sequences, so they follow the platform's bindings.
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
    // With Shift the old anchor stays, so the click extends the selection to the new point.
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
    // Taken after the scroll step, so the selection reaches the line just brought into view.
    m_cursor = offsetAt(point);
    viewport()->update();
}

// Selects the whole line without its line end.
void ReportTextBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qsizetype row = lineOf(offsetAt(event->position().toPoint()));
    m_anchor = m_lineStarts[size_t(row)];
    m_cursor = m_anchor + line(row).size();
    viewport()->update();
}

void ReportTextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(QStringLiteral("复制"), this, &ReportTextBox::copy);
    // Equal offsets mean that nothing is selected.
    copyAction->setEnabled(m_anchor != m_cursor);
    menu.addAction(QStringLiteral("全选"), this, &ReportTextBox::selectAll);
    menu.exec(event->globalPos());
}

// The estimates in units come from character counts and hold for any font, so the text need not be
// indexed again; only the pixel measurements are dropped.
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
    // Repaints everything, since the vertical distance is in lines and paintEvent reads the bars'
    // values itself.
    viewport()->update();
}
