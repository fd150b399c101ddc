#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QTimer>

#include <vector>

// The read-only text box of the reports. It keeps the text packed: in pieces
// of whole lines, each compressed by the thread pool once it is complete, and
// unpacks only the few pieces whose lines are in view, so a report of a
// hundred megabytes and a million lines takes a fraction of its size in
// memory and is set, appended to and scrolled without delay (a text document
// would build a block per line). Lines end at a line feed; the carriage
// return before it is not shown. Lines are not wrapped: a longer line is
// reached with the horizontal scroll bar. The mouse selects text, Ctrl+A
// selects all and Ctrl+C copies.
class ReportTextBox : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ReportTextBox(QWidget *parent = nullptr);
    ~ReportTextBox() override;

    // The whole text, put together from its pieces.
    QString text() const;
    qsizetype size() const { return m_size; }
    void setText(const QString &text);
    void append(const QString &text);
    void clear();

    qsizetype lineCount() const { return m_lineCount; }
    // The text of line (0-based) without its line end.
    QString line(qsizetype line) const;
    QString selectedText() const;
    void selectAll();
    void copy() const;
    // The memory the text takes now, packed pieces and those still unpacked,
    // and whether some pieces are still being packed.
    qsizetype heldBytes() const;
    bool isPacking() const { return m_firstPacking < m_pieces.size(); }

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
    // About how many characters a piece holds, how many unpacked pieces are
    // kept for the lines in view, and the key of the tail among them.
    static constexpr qsizetype PieceChars = 32768;
    static constexpr size_t KeptUnpacked = 6;
    static constexpr qsizetype TailPiece = -2;

    // Whole lines of the text, from firstLine on, starting at offset.
    struct Piece
    {
        qsizetype firstLine = 0;
        qsizetype offset = 0;
        qsizetype size = 0;
        QString plain;               // until it is packed: the text it is cut from
        qsizetype plainFrom = 0;     // and where in it
        QFuture<QByteArray> packing; // compressing it
        QByteArray packed;
    };
    // A piece as text, with where its lines start (relative to the piece).
    struct Unpacked
    {
        qsizetype piece = -1; // the index of the piece, or TailPiece
        QString text;
        std::vector<qsizetype> starts;
    };

    // Counts the lines and the widest line of text appended.
    void index(QStringView text);
    // Adds size characters of source from from (the rest without size) as
    // the next piece, at offset of the whole text, and starts packing it.
    void addPiece(const QString &source, qsizetype from, qsizetype offset, qsizetype size = -1);
    // Keeps the packed form of each piece done, in place of its text.
    void takePacked();
    // The piece holding line or offset; pieceCount() for the tail.
    qsizetype pieceOfLine(qsizetype line) const;
    qsizetype pieceOfOffset(qsizetype offset) const;
    qsizetype pieceCount() const { return qsizetype(m_pieces.size()); }
    qsizetype firstLineOf(qsizetype piece) const;
    qsizetype offsetOf(qsizetype piece) const;
    QString pieceText(qsizetype piece) const;
    const Unpacked &unpacked(qsizetype piece) const;
    // Where line starts in the whole text, and its text with its line end.
    qsizetype lineStart(qsizetype line) const;
    QString mid(qsizetype from, qsizetype length) const;

    void updateScrollBars();
    int lineHeight() const;
    // The text offset under a point of the viewport.
    qsizetype offsetAt(const QPoint &point) const;
    qsizetype lineOf(qsizetype offset) const;

    std::vector<Piece> m_pieces;
    size_t m_firstPacking = 0; // the first piece that may still be packing
    QTimer m_reaper;           // takes packed pieces while some are packing
    QString m_tail;            // the lines after the last piece
    qsizetype m_tailFirstLine = 0;
    qsizetype m_size = 0;
    qsizetype m_lineCount = 1;
    // Width in font units of the widest line seen so far, its line, and the
    // units of the last line so far.
    qsizetype m_widestUnits = 0;
    qsizetype m_widestLine = 0;
    qsizetype m_lastUnits = 0;
    int m_contentWidth = 0;
    mutable int m_lineHeight = 0;
    mutable std::vector<Unpacked> m_unpacked; // the last pieces looked at, newest last
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
};
