/*
 * Shows the rows of tblAudit in a period list and adds a row of controls that narrow them by
 * table, user and search text. The controls hold the narrowing themselves: conditions() reads them
 * each time a query is built and turns them into one WHERE text and its list of values, which
 * periodQuery() and periodParams() hand over separately. A choice in a box, Enter in the search
 * field or the button runs the shown period again through cmdSearch_Click(). Delegates change how
 * table names and stored values are displayed, not the rows themselves. The months box stands
 * apart from the query and passes its value straight to AuditTrail.
 */
#include "frmAuditTrail.h"

#include "AuditTrail.h"
#include "RecordSet.h"
#include "Twips.h"
#include "clsCurrentDb.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// Each pair is the heading shown and the field read, so the field 表名 stands under 资料. The order
// counts: the column constants below and the widths set in the constructor go by position.
QList<ReportListModel::Column> listColumns()
{
    return {
        {QStringLiteral("ID"), QStringLiteral("ID")},
        {QStringLiteral("操作时间"), QStringLiteral("操作时间")},
        {QStringLiteral("操作用户"), QStringLiteral("操作用户")},
        {QStringLiteral("操作"), QStringLiteral("操作")},
        {QStringLiteral("资料"), QStringLiteral("表名")},
        {QStringLiteral("记录ID"), QStringLiteral("记录ID")},
        {QStringLiteral("记录"), QStringLiteral("记录名称")},
        {QStringLiteral("修改前"), QStringLiteral("修改前")},
        {QStringLiteral("修改后"), QStringLiteral("修改后")},
    };
}
// Positions in listColumns(), counted from 0; a column inserted before one of them shifts it, and
// the delegates would then land on the wrong column.
constexpr int TableColumn = 4;
constexpr int BeforeColumn = 7;
constexpr int AfterColumn = 8;

// The tables of the trail as the staff know them, in the order of the menus.
const QList<std::pair<QString, QString>> &tableNames()
{
    // Built on the first call and kept, so the reference stays valid and painting a cell does not
    // build the list again.
    static const QList<std::pair<QString, QString>> names = {
        {QStringLiteral("tblBookKind"), QStringLiteral("图书类别")},
        {QStringLiteral("tblBook"), QStringLiteral("书籍")},
        {QStringLiteral("tblBookReorder"), QStringLiteral("书籍预警数量")},
        {QStringLiteral("tblKindReorder"), QStringLiteral("类别预警数量")},
        {QStringLiteral("tblStep"), QStringLiteral("会员类别")},
        {QStringLiteral("tblUnit"), QStringLiteral("团体")},
        {QStringLiteral("tblMember"), QStringLiteral("会员")},
        {QStringLiteral("tblMemberNote"), QStringLiteral("会员提醒")},
        {QStringLiteral("tblUser"), QStringLiteral("用户")},
        {QStringLiteral("tblOutbox"), QStringLiteral("离线销售")},
    };
    return names;
}

// The table of a record is shown by the name the staff know it by (see
// TableDelegate): an expression in the query would make the engine type the
// column row by row, which costs a million rows a quarter of their read.
QString trailQuery(const QString &where)
{
    // An empty where drops the word WHERE too, giving "FROM tblAudit ORDER BY ID DESC"; with "表名 =
    // ?" it gives "FROM tblAudit WHERE 表名 = ? ORDER BY ID DESC".
    return QStringLiteral("SELECT ID, 操作时间, 操作用户, 操作, 表名, 记录ID, 记录名称, 修改前, "
                          "修改后 FROM tblAudit%1 ORDER BY ID DESC")
        .arg(where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
}

// A table of the trail by the name the staff know it by.
class TableDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QString table = value.toString();
        for (const auto &[name, shown] : tableNames()) {
            if (name == table)
                return shown;
        }
        // A table missing from the list shows under its own name instead of an empty cell.
        return table;
    }
};

// The values of a record, column by column, as a person reads them.
class ValuesDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        return AuditTrail::ValuesText(value.toString());
    }
};

// A text searched for as it stands: % and _ are no wildcards.
QString likePattern(const QString &text)
{
    QString escaped = text;
    // The backslash has to be doubled first; done last, it would also double the ones put before %
    // and _. The text 5%_a becomes %5\%\_a%, which matches 5%_a anywhere in a value. This only
    // works with the ESCAPE '\' given in conditions().
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return u'%' + escaped + u'%';
}

// In twips, like the widths in resizeEvent(); Pixels() converts them where they are used.
constexpr int FilterTop = 600;
constexpr int FilterHeight = 330;
constexpr int FilterRow = 420; // the room the row takes above the list

} // namespace

frmAuditTrail::frmAuditTrail(clsCurrentDb *db, QWidget *parent)
    : PeriodListForm("frmAuditTrail",
                     {QStringLiteral("操作记录"),
                      {QStringLiteral("本日记录"), QStringLiteral("本周记录"),
                       QStringLiteral("本月记录"), QStringLiteral("全部记录")},
                      trailQuery(QString()),
                      QStringLiteral("操作时间"),
                      QStringLiteral("无法读取操作记录:"),
                      QStringLiteral("SELECT max(ID) FROM tblAudit")},
                     listColumns(), db, parent)
{
    // Each control joins m_filterRow as it is made, and resizeEvent() lays the row out in that
    // order, so the order of creation here is the order on screen.
    const auto label = [this](const QString &text) {
        auto *l = new QLabel(text, this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_filterRow << l;
        return l;
    };
    label(QStringLiteral("资料:"));
    m_table = new QComboBox(this);
    m_table->setObjectName(QStringLiteral("cboTable"));
    // The empty data behind 全部 is what conditions() takes as no narrowing by table; the other
    // entries show the staff's name and carry the table's name.
    m_table->addItem(QStringLiteral("全部"), QString());
    for (const auto &[table, name] : tableNames())
        m_table->addItem(name, table);
    m_filterRow << m_table;

    label(QStringLiteral("用户:"));
    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("cboUser"));
    // Being editable, the box also takes a name that tblUser does not list; conditions() compares
    // whatever text stands in it.
    m_user->setEditable(true);
    m_user->addItem(QString());
    // If the users cannot be read, the box keeps just its blank entry and a name can still be
    // typed.
    if (const std::unique_ptr<RecordSet> users = database().OpenRecordset(
            QStringLiteral("SELECT UserName FROM tblUser ORDER BY UserName"))) {
        for (int row = 0; row < users->recordCount(); ++row)
            m_user->addItem(users->valueAt(row, 0).toString());
    }
    m_filterRow << m_user;

    label(QStringLiteral("查找:"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("txtSearch"));
    m_search->setPlaceholderText(QStringLiteral("记录或修改的内容"));
    m_filterRow << m_search;
    m_cmdSearch = new QPushButton(QStringLiteral("查询"), this);
    m_cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    m_filterRow << m_cmdSearch;

    label(QStringLiteral("记录保留:"));
    m_keep = new QSpinBox(this);
    m_keep->setObjectName(QStringLiteral("spnKeepMonths"));
    // The range comes before setValue() because a spin box stops at 99 by default and would cut a
    // longer period short. The special text replaces the lowest value, so 0 reads 永久.
    m_keep->setRange(0, 600);
    m_keep->setSuffix(QStringLiteral(" 个月"));
    m_keep->setSpecialValueText(QStringLiteral("永久"));
    m_keep->setToolTip(QStringLiteral("每天第一次登录的自动备份删除更早的操作记录;0 为永久保留"));
    m_keep->setValue(AuditTrail::KeepMonths());
    m_filterRow << m_keep;

    connect(m_cmdSearch, &QPushButton::clicked, this, &frmAuditTrail::cmdSearch_Click);
    connect(m_search, &QLineEdit::returnPressed, this, &frmAuditTrail::cmdSearch_Click);
    // activated comes from a choice by the user, not from filling the box or setting its index in
    // code, so neither starts a query.
    connect(m_table, &QComboBox::activated, this, &frmAuditTrail::cmdSearch_Click);
    connect(m_user, &QComboBox::activated, this, &frmAuditTrail::cmdSearch_Click);
    // Connected after setValue() above, so opening the form does not store the setting again.
    connect(m_keep, &QSpinBox::valueChanged, this,
            [](int months) { AuditTrail::SetKeepMonths(months); });

    // A view does not own its delegates; the list as parent deletes them. Both value columns can
    // share one, as it keeps no state.
    lvw()->setItemDelegateForColumn(TableColumn, new TableDelegate(lvw()));
    auto *values = new ValuesDelegate(lvw());
    lvw()->setItemDelegateForColumn(BeforeColumn, values);
    lvw()->setItemDelegateForColumn(AfterColumn, values);
    for (const int narrow : {3, 5})
        lvw()->setColumnWidth(narrow, Pixels(800));
    lvw()->setColumnWidth(1, Pixels(2400));
    lvw()->setColumnWidth(BeforeColumn, Pixels(3600));
    lvw()->setColumnWidth(AfterColumn, Pixels(3600));
}

void frmAuditTrail::cmdSearch_Click()
{
    QueryByPeriod(currentToggle());
}

// Builds the text and the values side by side, so each ? must have its value appended in the same
// order. With 书籍 chosen and abc searched, the period's values come first, then tblBook, then %abc%
// three times. With nothing narrowed and no period the result is empty.
QString frmAuditTrail::conditions(const PeriodCondition &condition, QVariantList *params) const
{
    QStringList where;
    if (!condition.isEmpty()) {
        where << condition.where;
        *params << condition.params;
    }
    const QString table = m_table->currentData().toString();
    if (!table.isEmpty()) {
        where << QStringLiteral("表名 = ?");
        *params << table;
    }
    const QString user = m_user->currentText().trimmed();
    if (!user.isEmpty()) {
        where << QStringLiteral("操作用户 = ?");
        *params << user;
    }
    const QString text = m_search->text().trimmed();
    // The brackets matter: AND binds tighter than OR, so without them a match in 修改后 would let a
    // row through whatever its period, table or user.
    if (!text.isEmpty()) {
        where << QStringLiteral("(记录名称 LIKE ? ESCAPE '\\' OR 修改前 LIKE ? ESCAPE '\\' OR "
                                "修改后 LIKE ? ESCAPE '\\')");
        const QString pattern = likePattern(text);
        *params << pattern << pattern << pattern;
    }
    return where.join(QStringLiteral(" AND "));
}

QString frmAuditTrail::periodQuery(const PeriodCondition &condition) const
{
    // conditions() writes through the pointer without checking it, so it needs a real list even
    // where just the text is wanted.
    QVariantList ignored;
    return trailQuery(conditions(condition, &ignored));
}

QVariantList frmAuditTrail::periodParams(const PeriodCondition &condition) const
{
    // Runs the same code on the same controls as periodQuery(), which keeps values and
    // placeholders in step as long as no control changes between the two calls.
    QVariantList params;
    conditions(condition, &params);
    return params;
}

QString frmAuditTrail::totalsText() const
{
    return QStringLiteral("共 %1 条记录").arg(result() ? result()->recordCount() : 0);
}

void frmAuditTrail::resizeEvent(QResizeEvent *event)
{
    // The base class goes first: the list is moved down below from wherever it stands, and without
    // being placed anew it would sink further at each resize.
    PeriodListForm::resizeEvent(event);
    // The narrowing stands in a row between the period and the list.
    int left = Pixels(120);
    const int top = Pixels(FilterTop);
    for (QWidget *w : std::as_const(m_filterRow)) {
        // In twips; the boxes keep this default. A label's hint is in pixels and is converted: at
        // 15 twips a pixel, 40 pixels give 40 * 15 + 60 = 660.
        int width = 1200;
        if (const auto *label = qobject_cast<QLabel *>(w))
            width = label->sizeHint().width() * TwipsPerPixel + 60;
        else if (w == m_search)
            width = 2400;
        else if (w == m_cmdSearch)
            width = 900;
        w->setGeometry(left, top, Pixels(width), Pixels(FilterHeight));
        left += Pixels(width + 60);
    }
    QRect list = lvw()->geometry();
    // setTop() keeps the bottom edge, so the list gives up the height of the row. A list no taller
    // than the row stays where it is, since it would be left without any height.
    if (list.height() > Pixels(FilterRow)) {
        list.setTop(list.top() + Pixels(FilterRow));
        lvw()->setGeometry(list);
    }
}
