#include "RowOrder.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <vector>

// The order of a record set's rows against a plain vector doing the same
// inserts and removals: positions, look-ups of a row's position and a walk in
// order agree after every step, across the splits of full blocks and the
// removal of emptied ones.
class tst_RowOrder : public QObject
{
    Q_OBJECT

private slots:
    void followsAPlainListThroughInsertsAndRemovals_data();
    void followsAPlainListThroughInsertsAndRemovals();
    void removingEveryRowLeavesAnEmptyOrderThatTakesNewRows();
};

namespace {

// Why order and model differ, or empty.
QString difference(const RowOrder &order, const std::vector<int> &model, int capacity)
{
    if (order.size() != int(model.size()))
        return QStringLiteral("size %1, expected %2").arg(order.size()).arg(model.size());
    std::vector<int> walked;
    order.forEach([&](int physical) { walked.push_back(physical); });
    if (walked != model)
        return QStringLiteral("the walk in order differs");
    for (int i = 0; i < int(model.size()); ++i) {
        if (order[i] != model[size_t(i)])
            return QStringLiteral("position %1 holds %2, expected %3")
                .arg(i)
                .arg(order[i])
                .arg(model[size_t(i)]);
    }
    for (int physical = -1; physical <= capacity; ++physical) {
        const auto at = std::find(model.begin(), model.end(), physical);
        const int expected = at == model.end() ? -1 : int(at - model.begin());
        if (order.indexOf(physical) != expected)
            return QStringLiteral("row %1 found at %2, expected %3")
                .arg(physical)
                .arg(order.indexOf(physical))
                .arg(expected);
    }
    return QString();
}

} // namespace

void tst_RowOrder::followsAPlainListThroughInsertsAndRemovals_data()
{
    QTest::addColumn<int>("loaded");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("where"); // 0 anywhere, 1 at the front, 2 at the end
    QTest::newRow("empty_set_grows_past_several_blocks") << 0 << 5000 << 0;
    QTest::newRow("loaded_rows_then_changes") << 3000 << 3000 << 0;
    QTest::newRow("inserts_at_the_front_split_the_first_block") << 10 << 4000 << 1;
    QTest::newRow("appends_and_removals_at_the_end") << 2100 << 3000 << 2;
}

void tst_RowOrder::followsAPlainListThroughInsertsAndRemovals()
{
    QFETCH(int, loaded);
    QFETCH(int, steps);
    QFETCH(int, where);
    RowOrder order;
    order.assignSequence(loaded);
    std::vector<int> model(static_cast<size_t>(loaded));
    for (int i = 0; i < loaded; ++i)
        model[size_t(i)] = i;
    int nextPhysical = loaded;
    QRandomGenerator random(20270102u + uint(where));
    for (int step = 0; step < steps; ++step) {
        const int size = int(model.size());
        const int at = where == 1 ? 0 : where == 2 ? size : random.bounded(size + 1);
        // Two inserts for every removal, so the order grows through its blocks.
        if (size == 0 || random.bounded(3) > 0) {
            order.insert(at, nextPhysical);
            model.insert(model.begin() + at, nextPhysical);
            ++nextPhysical;
        } else if (random.bounded(2) == 0) {
            const int index = std::min(at, size - 1);
            order.removeAt(index);
            model.erase(model.begin() + index);
        } else {
            const int physical = model[size_t(random.bounded(size))];
            order.remove(physical);
            model.erase(std::find(model.begin(), model.end(), physical));
        }
        // A full comparison now and then, and after the last step: each costs
        // a look-up of every row.
        if (step % 250 == 0 || step == steps - 1) {
            const QString why = difference(order, model, nextPhysical);
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("step %1: ").arg(step) + why));
        }
    }
}

void tst_RowOrder::removingEveryRowLeavesAnEmptyOrderThatTakesNewRows()
{
    RowOrder order;
    order.assignSequence(2500);
    std::vector<int> model;
    for (int i = 0; i < 2500; ++i)
        model.push_back(i);
    while (order.size() > 0) {
        order.removeAt(order.size() / 2);
        model.erase(model.begin() + long(model.size() / 2));
    }
    QCOMPARE(difference(order, model, 2500), QString());
    order.append(7);
    order.insert(0, 3);
    QCOMPARE(difference(order, {3, 7}, 2500), QString());
    // A row removed twice, or one never there, changes nothing.
    order.remove(11);
    order.removeAt(5);
    QCOMPARE(difference(order, {3, 7}, 2500), QString());
}

QTEST_GUILESS_MAIN(tst_RowOrder)
#include "tst_roworder.moc"
