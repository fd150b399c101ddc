#include "ColumnStore.h"

#include <QTest>

// One column of a record set as it is kept: integers and texts compactly
// with their nulls, texts decoded a chunk at a time (across the chunks' edges,
// and again after a chunk was let go), and a column turned into QVariants
// when a cell of another storage class comes, keeping what came before.
class tst_ColumnStore : public QObject
{
    Q_OBJECT

private slots:
    void keepsEachRowsValueAndNull_data();
    void keepsEachRowsValueAndNull();
    void textsReadBackAcrossChunksAndAfterTheyWereLetGo();
    void aCellOfAnotherClassTurnsTheColumnIntoVariants();
};

namespace {

DbCell integerCell(qint64 value)
{
    DbCell c;
    c.type = DbCell::Integer;
    c.integer = value;
    return c;
}

DbCell textCell(const QByteArray &bytes)
{
    DbCell c;
    c.type = DbCell::Text;
    c.bytes = QByteArrayView(bytes);
    return c;
}

} // namespace

void tst_ColumnStore::keepsEachRowsValueAndNull_data()
{
    QTest::addColumn<int>("typeNumber");
    QTest::newRow("integers") << int(FieldType::Integer);
    QTest::newRow("money") << int(FieldType::Money);
    QTest::newRow("texts") << int(FieldType::Text);
}

void tst_ColumnStore::keepsEachRowsValueAndNull()
{
    QFETCH(int, typeNumber);
    const FieldType type = FieldType(typeNumber);
    const CellDecoder decoder;
    ColumnStore store;
    store.kind = ColumnStore::kindFor(type);
    QVERIFY(store.kind != ColumnStore::Var);
    // Nulls first among the rows, in the middle and past the first 64.
    constexpr int Rows = 200;
    const auto isNullRow = [](int row) { return row == 0 || row == 63 || row == 64 || row == 150; };
    std::vector<QByteArray> texts;
    for (int row = 0; row < Rows; ++row)
        texts.push_back(QStringLiteral("书%1").arg(row).toUtf8());
    for (int row = 0; row < Rows; ++row) {
        const DbCell cell = isNullRow(row)                   ? DbCell()
                            : store.kind == ColumnStore::Int ? integerCell(row * 10000 - 7)
                                                             : textCell(texts[size_t(row)]);
        QVERIFY(store.append(decoder, type, cell));
    }
    QCOMPARE(store.size(), size_t(Rows));
    for (int row = 0; row < Rows; ++row) {
        QCOMPARE(store.isNull(size_t(row)), isNullRow(row));
        const QVariant expected = isNullRow(row)
                                      ? QVariant()
                                      : decoder.decode(type, store.kind == ColumnStore::Int
                                                                 ? integerCell(row * 10000 - 7)
                                                                 : textCell(texts[size_t(row)]));
        QCOMPARE(store.value(decoder, type, size_t(row)), expected);
        QCOMPARE(store.cell(size_t(row)).type, isNullRow(row)                   ? DbCell::Null
                                               : store.kind == ColumnStore::Int ? DbCell::Integer
                                                                                : DbCell::Text);
    }
}

void tst_ColumnStore::textsReadBackAcrossChunksAndAfterTheyWereLetGo()
{
    const CellDecoder decoder;
    ColumnStore store;
    store.kind = ColumnStore::Text;
    // More chunks than are kept decoded at once, texts of changing lengths.
    const size_t rows = ColumnStore::TextChunkRows * (ColumnStore::KeptTextChunks + 6) + 17;
    const auto textOf = [](size_t row) {
        return QStringLiteral("第%1行").arg(row) + QString(int(row % 7), u'字');
    };
    for (size_t row = 0; row < rows; ++row)
        QVERIFY(store.append(decoder, FieldType::Text, textCell(textOf(row).toUtf8())));
    // A text read out stays right after its chunk is let go.
    const QString first = store.value(decoder, FieldType::Text, 0).toString();
    for (size_t row = 0; row < rows; ++row)
        QCOMPARE(store.value(decoder, FieldType::Text, row).toString(), textOf(row));
    QCOMPARE(first, textOf(0));
    // The edges of chunks, read backwards, after every chunk was decoded once.
    for (size_t row = rows - 1; row > 0; row -= ColumnStore::TextChunkRows) {
        QCOMPARE(store.value(decoder, FieldType::Text, row).toString(), textOf(row));
        QCOMPARE(store.value(decoder, FieldType::Text, row - 1).toString(), textOf(row - 1));
        if (row < ColumnStore::TextChunkRows)
            break;
    }
}

void tst_ColumnStore::aCellOfAnotherClassTurnsTheColumnIntoVariants()
{
    const CellDecoder decoder;
    ColumnStore store;
    store.kind = ColumnStore::Int;
    QVERIFY(store.append(decoder, FieldType::Integer, integerCell(5)));
    QVERIFY(store.append(decoder, FieldType::Integer, DbCell()));
    const QByteArray odd = "not a number";
    QVERIFY(store.append(decoder, FieldType::Integer, textCell(odd)));
    QVERIFY(store.append(decoder, FieldType::Integer, integerCell(-3)));
    QCOMPARE(store.kind, ColumnStore::Var);
    QCOMPARE(store.size(), size_t(4));
    QCOMPARE(store.value(decoder, FieldType::Integer, 0),
             decoder.decode(FieldType::Integer, integerCell(5)));
    QVERIFY(store.isNull(1));
    QCOMPARE(store.value(decoder, FieldType::Integer, 2),
             decoder.decode(FieldType::Integer, textCell(odd)));
    QCOMPARE(store.value(decoder, FieldType::Integer, 3),
             decoder.decode(FieldType::Integer, integerCell(-3)));
}

QTEST_GUILESS_MAIN(tst_ColumnStore)
#include "tst_columnstore.moc"
