#pragma once

#include "CellDecoder.h"
#include "DbConnection.h"
#include "PlainArray.h"
#include "Schema.h"

#include <QString>
#include <QVariant>

#include <limits>
#include <vector>

// One column of the loaded rows, kept compactly: integers in one array, texts
// as the engine's UTF-8 bytes in one arena with end offsets, and only columns
// whose type the engine decides row by row as QVariant. Nulls are bits, kept
// only from the first null on.
struct ColumnStore
{
    enum Kind { Int, Text, Var } kind = Var;
    PlainArray<qint64> ints;
    PlainArray<char> arena;
    PlainArray<quint32> ends;
    std::vector<quint64> nulls;
    std::vector<QVariant> vars;

    static constexpr size_t TextChunkRows = 1024;
    struct TextChunk
    {
        QString block;
        // Where each row's text starts in block; one more for the end.
        std::vector<quint32> starts;
    };
    mutable std::vector<TextChunk> textChunks;
    // The chunks decoded last, the oldest at keptNext once there are as many
    // as may be kept: a set read through keeps no more texts decoded than
    // these, however many rows it has, and one read here and there keeps
    // the few it needs.
    static constexpr size_t KeptTextChunks = 64;
    mutable std::vector<size_t> keptTextChunks;
    mutable size_t keptNext = 0;

    const TextChunk &textChunk(size_t index) const
    {
        if (index >= textChunks.size())
            textChunks.resize(ends.size() / TextChunkRows + 1);
        TextChunk &chunk = textChunks[index];
        if (chunk.starts.empty()) {
            if (keptTextChunks.size() < KeptTextChunks) {
                keptTextChunks.push_back(index);
            } else {
                // Texts read out of it keep its block as long as they live.
                textChunks[keptTextChunks[keptNext]] = TextChunk();
                keptTextChunks[keptNext] = index;
                keptNext = (keptNext + 1) % KeptTextChunks;
            }
            decodeTexts(index, chunk);
        }
        return chunk;
    }
    void decodeTexts(size_t index, TextChunk &chunk) const
    {
        const size_t first = index * TextChunkRows;
        const size_t last = std::min(first + TextChunkRows, ends.size());
        const size_t bytesBefore = first == 0 ? 0 : ends[first - 1];
        // Each text needs the room textSpace() gives for its bytes, and its 0.
        const qsizetype room = qsizetype(ends[last - 1] - bytesBefore) +
                               qsizetype(last - first) * (CellDecoder::textSpace(0) + 1);
        chunk.block = QString(room, Qt::Uninitialized);
        chunk.starts.resize(last - first + 1);
        QChar *const begin = chunk.block.data();
        QChar *out = begin;
        for (size_t row = first; row < last; ++row) {
            chunk.starts[row - first] = quint32(out - begin);
            out = CellDecoder::appendText(out, textAt(row));
            *out++ = QChar(0);
        }
        chunk.starts[last - first] = quint32(out - begin);
        chunk.block.truncate(out - begin);
        chunk.block.squeeze();
    }

    bool isNull(size_t row) const
    {
        if (kind == Var)
            return vars[row].isNull();
        return row / 64 < nulls.size() && (nulls[row / 64] >> (row % 64) & 1);
    }
    void setNull(size_t row)
    {
        if (row / 64 >= nulls.size())
            nulls.resize(row / 64 + 1);
        nulls[row / 64] |= quint64(1) << (row % 64);
    }
    QByteArrayView textAt(size_t row) const
    {
        const quint32 start = row == 0 ? 0 : ends[row - 1];
        return QByteArrayView(arena.data() + start, ends[row] - start);
    }
    // A text cell (not null) as a QString. The texts are decoded a chunk of
    // rows at a time, on a read of one of them, into one block of UTF-16 that
    // ends each text with a 0; a cell's QString shares that block, so reading
    // it allocates nothing. A QString kept after the set has let the chunk go,
    // or after the set is gone, keeps its block alive, as any copy of a
    // QString keeps its data; a change to it copies it out first, as to any
    // shared QString.
    Q_ALWAYS_INLINE QString text(size_t row) const
    {
        const size_t at = row % TextChunkRows;
        const TextChunk &chunk = textChunk(row / TextChunkRows);
        QString::DataPointer data = chunk.block.data_ptr();
        data.ptr += chunk.starts[at];
        data.size = qsizetype(chunk.starts[at + 1] - chunk.starts[at] - 1);
        return QString(std::move(data));
    }
    // The cell as it was read.
    DbCell cell(size_t row) const
    {
        DbCell c;
        if (isNull(row))
            return c;
        if (kind == Int) {
            c.type = DbCell::Integer;
            c.integer = ints[row];
        } else {
            c.type = DbCell::Text;
            c.bytes = textAt(row);
        }
        return c;
    }

    static constexpr size_t TooLarge = std::numeric_limits<quint32>::max();

    // The kind that keeps a column of this type compactly.
    static Kind kindFor(FieldType type)
    {
        switch (type) {
        case FieldType::Key:
        case FieldType::Integer:
        case FieldType::Decimal:
        case FieldType::Money:
        case FieldType::YesNo:
            return Int;
        case FieldType::Text:
        case FieldType::LongText:
        case FieldType::DateTime:
            return Text;
        case FieldType::Real:
        case FieldType::Unknown:
            break;
        }
        return Var;
    }

    // The number of rows kept.
    size_t size() const
    {
        switch (kind) {
        case Int:
            return ints.size();
        case Text:
            return ends.size();
        case Var:
            break;
        }
        return vars.size();
    }

    // Adds the next row's cell. A cell of another storage class than the
    // kind expects (a file written by something else) turns the column into
    // QVariants from here on. False when the texts outgrow what one column
    // can hold.
    Q_ALWAYS_INLINE bool append(const CellDecoder &decoder, FieldType type, const DbCell &cell)
    {
        if (kind == Int) {
            if (cell.type == DbCell::Integer || cell.type == DbCell::Null) {
                ints.push_back(cell.integer);
                if (cell.type == DbCell::Null)
                    setNull(ints.size() - 1);
                return true;
            }
            demoteToVariants(decoder, type);
        } else if (kind == Text) {
            if (cell.type == DbCell::Text || cell.type == DbCell::Null) {
                if (quint64(arena.size()) + quint64(cell.bytes.size()) > TooLarge)
                    return false;
                arena.append(cell.bytes.data(), size_t(cell.bytes.size()));
                ends.push_back(quint32(arena.size()));
                if (cell.type == DbCell::Null)
                    setNull(ends.size() - 1);
                return true;
            }
            demoteToVariants(decoder, type);
        }
        vars.push_back(decoder.decode(type, cell));
        return true;
    }

    // The program's value of a row's cell, for a column of this type.
    Q_ALWAYS_INLINE QVariant value(const CellDecoder &decoder, FieldType type, size_t row) const
    {
        switch (kind) {
        case Int:
            if (isNull(row))
                return QVariant();
            return CellDecoder::integer(type, ints[row]);
        case Text:
            if (isNull(row))
                return QVariant();
            if (type == FieldType::Text || type == FieldType::LongText)
                return text(row);
            break;
        case Var:
            return vars[row];
        }
        return decoder.decode(type, cell(row));
    }

    // Keeps every row as QVariant from here on.
    void demoteToVariants(const CellDecoder &decoder, FieldType type);
};
