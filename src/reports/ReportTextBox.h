#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <vector>

// The read-only text box of the reports. It keeps the text as one string and
// an index of where each line starts, and lays out only the lines in view, so
// a report of tens of megabytes and a million lines is set, appended to and
// scrolled without delay (a text document would build a block per line).
// Lines end at a line feed; the carriage return before it is not shown. Lines
// are not wrapped: a longer line is reached with the horizontal scroll bar.
// The mouse selects text, Ctrl+A selects all and Ctrl+C copies.
class ReportTextBox : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ReportTextBox(QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    void append(const QString &text);
    void clear();

    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }
    // The text of line (0-based) without its line end.
    QStringView line(qsizetype line) const;
    QString selectedText() const;
    void selectAll();
    void copy() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void indexFrom(qsizetype offset);
    void updateScrollBars();
    int lineHeight() const;
    // The text offset under a point of the viewport.
    qsizetype offsetAt(const QPoint &point) const;
    qsizetype lineOf(qsizetype offset) const;

    QString m_text;
    std::vector<qsizetype> m_lineStarts{0};
    // Width in font units of the widest line seen so far, and its line.
    qsizetype m_widestUnits = 0;
    qsizetype m_widestLine = 0;
    int m_contentWidth = 0;
    mutable int m_lineHeight = 0;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
};
