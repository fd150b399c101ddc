#include "RecordEditorForm.h"

#include "AuditTrail.h"
#include "DbConnection.h"
#include "Desktop.h"
#include "FieldBinder.h"
#include "FieldValue.h"
#include "FormServices.h"
#include "Messages.h"
#include "Permission.h"
#include "Session.h"
#include "UserRights.h"
#include "usrCombo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>

#include <utility>

namespace {

QString giveUpText(const QString &reason)
{
    return reason + QStringLiteral("\r\n") +
           QStringLiteral("要放弃这些修改吗?选“是”不保存这些修改,选“否”回到窗口继续修改。");
}

// The navigation buttons carry arrow pictures and no caption.
enum class Arrow { First, Previous, Next, Last };

QIcon arrowIcon(Arrow arrow)
{
    QPixmap pixmap(QSize(12, 10) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const bool left = arrow == Arrow::First || arrow == Arrow::Previous;
    const bool bar = arrow == Arrow::First || arrow == Arrow::Last;
    QPainterPath triangle;
    if (left) {
        triangle.moveTo(9.5, 1);
        triangle.lineTo(9.5, 9);
        triangle.lineTo(3.5, 5);
    } else {
        triangle.moveTo(2.5, 1);
        triangle.lineTo(2.5, 9);
        triangle.lineTo(8.5, 5);
    }
    triangle.closeSubpath();
    p.drawPath(triangle);
    if (bar)
        p.drawRect(QRectF(left ? 1.5 : 9, 1, 1.5, 8));
    return QIcon(pixmap);
}

// The permissions of the master data (the boxes of the user window).
constexpr short ViewPermission = 1;
constexpr short EditPermission = 2;
constexpr short DeletePermission = 4;

// What the delete question calls a row of each editor's table: the columns
// that name it and how they read together.
struct RowNaming
{
    const char16_t *table;
    const char16_t *first;
    const char16_t *second; // or null
    const char16_t *pattern;
};
const RowNaming RowNamings[] = {
    {u"tblBookKind", u"书籍类别名称", nullptr, u"书籍类别“%1”"},
    {u"tblBook", u"书籍类别", u"书籍名称", u"“%1”类的书籍“%2”"},
    {u"tblStep", u"等级名称", nullptr, u"会员等级“%1”"},
    {u"tblUnit", u"单位名称", nullptr, u"团体“%1”"},
    {u"tblMember", u"会员名称", nullptr, u"会员“%1”"},
    {u"tblMemberNote", u"会员名", u"提醒日期", u"会员“%1”在 %2 的提醒"},
};

} // namespace

QMdiSubWindow *RecordEditorForm::openIn(QMdiArea *area, RecordEditorForm *form)
{
    if (!HasPermission(ViewPermission, form->database())) {
        delete form;
        return nullptr;
    }
    return RecordForm::openIn(area, form);
}

QString RecordEditorForm::currentRowName() const
{
    RecordSet *rs = adoPrimaryRS();
    const QString table = rs->baseTable();
    for (const RowNaming &naming : RowNamings) {
        if (table.compare(QString::fromUtf16(naming.table), Qt::CaseInsensitive) != 0)
            continue;
        QString text = QString::fromUtf16(naming.pattern)
                           .arg(DisplayText(rs->value(QString::fromUtf16(naming.first))));
        if (naming.second)
            text = text.arg(DisplayText(rs->value(QString::fromUtf16(naming.second))));
        return text;
    }
    return QStringLiteral("第 %1 条记录").arg(rs->absolutePosition());
}

RecordEditorForm::RecordEditorForm(const QString &caption, const QString &loadQuery,
                                   SaveStep saveStep, clsCurrentDb *db, QWidget *parent)
    : RecordForm(caption, loadQuery, db, parent)
    , m_saveStep(saveStep)
{
    m_picButtons = new QWidget(this);
    m_picButtons->setObjectName(QStringLiteral("picButtons"));
    m_picStatBox = new QWidget(this);
    m_picStatBox->setObjectName(QStringLiteral("picStatBox"));

    auto command = [this](const char *name, const QString &text, int leftTw, bool visible,
                          void (RecordEditorForm::*handler)()) {
        auto *button = new QPushButton(text, m_picButtons);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(TwipsRect(leftTw, 0, 1095, 300));
        // The form presses its buttons for Alt and the letter itself (see
        // Form_KeyDown): as shortcuts of the main window they would clash with
        // its menus and with the buttons of the other editors, and then none fires.
        button->setShortcut(QKeySequence());
        button->setVisible(visible);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    m_cmdAdd =
        command("cmdAdd", QStringLiteral("添加(&A)"), 59, true, &RecordEditorForm::cmdAdd_Click);
    m_cmdUpdate = command("cmdUpdate", QStringLiteral("更新(&U)"), 59, false,
                          &RecordEditorForm::cmdUpdate_Click);
    m_cmdEdit = command("cmdEdit", QStringLiteral("编辑(&E)"), 1213, true,
                        &RecordEditorForm::cmdEdit_Click);
    m_cmdCancel = command("cmdCancel", QStringLiteral("取消(&C)"), 1213, false,
                          &RecordEditorForm::cmdCancel_Click);
    m_cmdDelete = command("cmdDelete", QStringLiteral("删除(&D)"), 2367, true,
                          &RecordEditorForm::cmdDelete_Click);
    m_cmdRefresh = command("cmdRefresh", QStringLiteral("刷新(&R)"), 3521, true,
                           &RecordEditorForm::cmdRefresh_Click);
    m_cmdClose = command("cmdClose", QStringLiteral("关闭(&C)"), 4675, true,
                         &RecordEditorForm::cmdClose_Click);

    auto navigation = [this](const char *name, Arrow arrow, int leftTw,
                             void (RecordEditorForm::*handler)()) {
        auto *button = new QPushButton(m_picStatBox);
        button->setObjectName(QLatin1String(name));
        button->setIcon(arrowIcon(arrow));
        button->setIconSize(QSize(12, 10));
        button->setGeometry(TwipsRect(leftTw, 0, 345, 300));
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    m_cmdFirst = navigation("cmdFirst", Arrow::First, 0, &RecordEditorForm::cmdFirst_Click);
    m_cmdPrevious =
        navigation("cmdPrevious", Arrow::Previous, 345, &RecordEditorForm::cmdPrevious_Click);
    m_lblStatus = new QLabel(m_picStatBox);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setGeometry(TwipsRect(690, 0, 3360, 285));
    m_lblStatus->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_lblStatus->setAutoFillBackground(true);
    QPalette white = m_lblStatus->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_lblStatus->setPalette(white);
    m_cmdNext = navigation("cmdNext", Arrow::Next, 4050, &RecordEditorForm::cmdNext_Click);
    m_cmdLast = navigation("cmdLast", Arrow::Last, 4390, &RecordEditorForm::cmdLast_Click);

    watchChildren(this);
}

RecordEditorForm::~RecordEditorForm()
{
    // The binder lets go of the record set before it goes.
    delete m_binder;
    m_binder = nullptr;
}

QCheckBox *RecordEditorForm::addCheckField(int index, const QString &column, TwipsPlace place)
{
    auto *box = new QCheckBox(this);
    addToFieldOrder(box);
    box->setObjectName(QStringLiteral("chkFields(%1)").arg(index));
    box->setGeometry(place.pixels());
    m_chkFields.insert(index, box);
    m_chkColumns.insert(index, column);
    return box;
}

void RecordEditorForm::setNamePrefill(QLineEdit *box, QString SessionState::*pending, bool atEdit,
                                      Blanks blanks)
{
    m_prefillBox = box;
    m_prefillPending = pending;
    m_prefillAtEdit = atEdit;
    m_prefillBlanks = blanks;
}

void RecordEditorForm::prefillName(bool atEdit)
{
    if (!m_prefillBox || (atEdit && !m_prefillAtEdit))
        return;
    const QString &pending = Session().*m_prefillPending;
    // Only blanks are trimmed: a name of other white space counts as typed.
    const QString text = m_prefillBlanks == Blanks::AreEmpty ? TrimSpaces(m_prefillBox->text())
                                                             : m_prefillBox->text();
    if (text.isEmpty() && !pending.isEmpty())
        m_prefillBox->setText(pending);
}

void RecordEditorForm::bindFields()
{
    auto *binder = new FieldBinder(adoPrimaryRS());
    for (auto it = textFields().cbegin(); it != textFields().cend(); ++it) {
        const QByteArray property =
            qobject_cast<QPlainTextEdit *>(it.value()) ? "plainText" : "text";
        binder->bind(it.value(), fieldColumn(it.key()), property);
    }
    for (auto it = m_chkFields.cbegin(); it != m_chkFields.cend(); ++it)
        binder->bind(it.value(), m_chkColumns.value(it.key()), "checked");
    m_binder = binder;
    // Text typed while browsing is saved by the next move, without Add or
    // Edit: the set itself checks the person's rights where it writes, and
    // the instance's own rule for a row is asked there too.
    const auto save = [this](DbConnection &connection, DbError *error) {
        if (const QString problem = rowProblem(); !problem.isEmpty())
            return SetDbError(error, DbError::Refused, problem);
        return RequirePermission(connection, CurrentLoggedInUser(), EditPermission, error) &&
               checkBeforeSave(connection, error);
    };
    const auto remove = [](DbConnection &connection, DbError *error) {
        return RequirePermission(connection, CurrentLoggedInUser(), DeletePermission, error);
    };
    adoPrimaryRS()->setWriteChecks(save, remove);
    // Every row added, changed or deleted here leaves its record in the trail.
    adoPrimaryRS()->addRowChangeHook(AuditTrail::Hook());
    adoPrimaryRS()->addRowChangeHook(
        [this](DbConnection &connection, const RowChange &change, DbError *error) {
            return afterRowWritten(connection, change, error);
        });
    afterBind();
}

void RecordEditorForm::finishOpen()
{
    m_rowsJustRead = true;
    prefillName(false);
}

void RecordEditorForm::Form_Resize()
{
    // The strips are docked at the bottom, picStatBox at the very bottom.
    const int strip = Pixels(300);
    m_picStatBox->setGeometry(0, height() - strip, width(), strip);
    m_picButtons->setGeometry(0, height() - 2 * strip, width(), strip);

    // In twips, as the layout was drawn; the outer width includes the frame.
    const QWidget *outer = subWindow() ? static_cast<QWidget *>(subWindow()) : this;
    const int outerTw = outer->width() * TwipsPerPixel;
    const int statusTw = qMax(0, outerTw - 1500);
    m_lblStatus->resize(Pixels(statusTw), m_lblStatus->height());
    const int nextTw = statusTw + 700;
    m_cmdNext->move(Pixels(nextTw), m_cmdNext->y());
    // The grid takes the free height down to the button strip.
    placeGrid(m_picButtons->y());
    // 340, not 345: Last overlaps Next by 5 twips, as drawn.
    m_cmdLast->move(Pixels(nextTw + 340), m_cmdLast->y());
}

void RecordEditorForm::SetBrowseMode(bool browsing)
{
    m_cmdAdd->setVisible(browsing);
    m_cmdEdit->setVisible(browsing);
    m_cmdUpdate->setVisible(!browsing);
    m_cmdCancel->setVisible(!browsing);
    m_cmdDelete->setVisible(browsing);
    m_cmdClose->setVisible(browsing);
    m_cmdRefresh->setVisible(browsing);
    m_cmdNext->setEnabled(browsing);
    m_cmdFirst->setEnabled(browsing);
    m_cmdLast->setEnabled(browsing);
    m_cmdPrevious->setEnabled(browsing);
    // A pending row stays current until Update or Cancel ends it.
    grid()->setRowsHeld(!browsing);
}

void RecordEditorForm::cmdAdd_Click()
{
    if (!adoPrimaryRS() || !HasPermission(EditPermission, database()))
        return;
    if (!(adoPrimaryRS()->isBof() && adoPrimaryRS()->isEof()))
        m_savedBookmark = adoPrimaryRS()->bookmark();
    QMap<SelectorField *, QString> carried;
    for (SelectorField *selector : selectors()) {
        if (selector->copy() == SelectorField::Copy::AtEveryChoice)
            carried.insert(selector, selector->shownText());
    }
    if (!succeeded(adoPrimaryRS()->addNew()))
        return;
    m_lblStatus->setText(QStringLiteral("添加记录"));
    m_isAdding = true;
    focusFields();
    SetBrowseMode(false);
    // The new row starts with what the selectors that copy every choice
    // showed; that alone is no change of the person's.
    m_carried.clear();
    for (auto it = carried.cbegin(); it != carried.cend(); ++it) {
        it.key()->setShownText(it.value());
        it.key()->copyIntoRow();
        m_carried.insert(it.key()->box(), it.key()->box()->text());
    }
    prefillName(false);
    // A box that starts with a carried or proposed text has it selected when
    // it has the focus: what the person types replaces it, Tab keeps it.
    QWidget *focus = QApplication::focusWidget();
    auto *box = qobject_cast<QLineEdit *>(focus);
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        box = combo->lineEdit();
    if (box && isAncestorOf(box))
        box->selectAll();
    endOfAdd();
}

void RecordEditorForm::cmdEdit_Click()
{
    // With no row there is nothing to edit; what was typed would vanish at Update.
    if (!hasCurrentRow() || !HasPermission(EditPermission, database()))
        return;
    m_lblStatus->setText(QStringLiteral("编辑记录"));
    m_isEditing = true;
    focusFields();
    SetBrowseMode(false);
    for (SelectorField *selector : selectors()) {
        if (selector->copy() == SelectorField::Copy::AtEveryChoice)
            selector->copyIntoRow();
    }
    prefillName(true);
    endOfEdit();
}

void RecordEditorForm::cmdUpdate_Click()
{
    if (!adoPrimaryRS())
        return;
    for (SelectorField *selector : selectors())
        selector->copyIntoRow();
    if (!startOfUpdate() || !CheckRequiredFields(this))
        return;
    // Every editor writes the row at once, also where the save step is none:
    // a pending edit would otherwise wait for the next move, and be lost with
    // the window.
    const bool saved =
        m_saveStep == SaveStep::SaveAll ? adoPrimaryRS()->updateBatch() : adoPrimaryRS()->update();
    // A row the form's own rule refuses is mended where it is wrong.
    if (!saved && !rowProblem().isEmpty()) {
        showFailure();
        if (QWidget *box = problemBox()) {
            box->setFocus(Qt::OtherFocusReason);
            if (auto *line = qobject_cast<QLineEdit *>(box))
                line->selectAll();
        }
        return;
    }
    if (!succeeded(saved) || (m_isAdding && !succeeded(adoPrimaryRS()->moveLast())))
        return;
    endOfUpdate();
    m_isEditing = false;
    m_isAdding = false;
    m_carried.clear();
    // The saved row is the grid's current one; the focus goes there, not on
    // to whichever button stands after 更新 (删除, where Space would ask).
    Dg()->setFocus(Qt::OtherFocusReason);
    SetBrowseMode(true);
    showSelectors();
    attachGrid();
}

void RecordEditorForm::cmdCancel_Click()
{
    SetBrowseMode(true);
    m_isEditing = false;
    m_isAdding = false;
    if (!adoPrimaryRS())
        return;
    adoPrimaryRS()->cancelUpdate();
    // What was typed but not yet put into the row goes too; a later move
    // would otherwise put it there and save it.
    if (m_binder)
        m_binder->refresh();
    if (m_savedBookmark > 0)
        adoPrimaryRS()->setBookmark(m_savedBookmark);
    else
        adoPrimaryRS()->moveFirst();
    m_carried.clear();
    showSelectors();
    attachGrid();
}

void RecordEditorForm::cmdDelete_Click()
{
    if (!hasCurrentRow() || !HasPermission(DeletePermission, database()))
        return;
    if (ShowMessage(QStringLiteral("确定删除%1吗?删除以后不能恢复。").arg(currentRowName()),
                    Desktop::Question | Desktop::YesNo | Desktop::DefaultButton2) != Desktop::Yes)
        return;
    if (!succeeded(adoPrimaryRS()->deleteCurrent()) || !succeeded(adoPrimaryRS()->moveNext()))
        return;
    if (adoPrimaryRS()->isEof() && adoPrimaryRS()->recordCount() > 0)
        succeeded(adoPrimaryRS()->moveLast());
}

void RecordEditorForm::cmdRefresh_Click()
{
    // What is pending is saved first, as a move would save it; when that
    // fails and the person gives it up, the rows show what the table holds.
    if (adoPrimaryRS() && settlePendingChanges())
        succeeded(adoPrimaryRS()->requery());
}

void RecordEditorForm::onActivate()
{
    RecordForm::onActivate();
    // The activation as the form opens finds the rows just read.
    if (std::exchange(m_rowsJustRead, false))
        return;
    RecordSet *rows = adoPrimaryRS();
    // Without a current row a box may hold a name proposed for a new one.
    if (!rows || m_isAdding || m_isEditing || rows->bookmark() == 0)
        return;
    // What was typed into a box while browsing goes into its row first, so
    // that the row counts as changed; a text the row cannot take counts too.
    if ((m_binder && !m_binder->sync()) || rows->hasPending())
        return;
    const Bookmark here = rows->bookmark();
    // A row deleted meanwhile is gone; the requery stands on the first row then.
    if (succeeded(rows->requery()))
        rows->setBookmark(here);
}

void RecordEditorForm::cmdClose_Click()
{
    closeForm();
}

bool RecordEditorForm::isUntouchedNewRow()
{
    if (!m_isAdding || !adoPrimaryRS() || !adoPrimaryRS()->isCurrentPending())
        return false;
    // What was typed counts once it is in the row; a text the row cannot take
    // stays in it as typed.
    if (m_binder && !m_binder->sync())
        return false;
    for (int column = 0; column < adoPrimaryRS()->fieldCount(); ++column) {
        if (isCarried(adoPrimaryRS()->fieldName(column)))
            continue;
        const QVariant value = adoPrimaryRS()->value(column);
        const bool emptyText =
            value.metaType().id() == QMetaType::QString && value.toString().isEmpty();
        if (!value.isNull() && !emptyText)
            return false;
    }
    return true;
}

void RecordEditorForm::closeEvent(QCloseEvent *event)
{
    // A new row that holds nothing is no change: it goes as Cancel drops it.
    // Any other pending change is saved as a move would save it; when that
    // fails the person says whether to give it up or to stay. The main
    // window's exit and re-login close every child this way.
    if (isUntouchedNewRow())
        cmdCancel_Click();
    if (!settlePendingChanges()) {
        event->ignore();
        return;
    }
    RecordForm::closeEvent(event);
}

bool RecordEditorForm::settlePendingChanges()
{
    if (!adoPrimaryRS() || adoPrimaryRS()->updateBatch())
        return true;
    if (ShowMessage(giveUpText(adoPrimaryRS()->lastError().message),
                    Desktop::Question + Desktop::YesNo) != Desktop::Yes)
        return false;
    cmdCancel_Click();
    // Cancel gives up the current row; nothing else may wait for a save now.
    if (adoPrimaryRS()->hasPending())
        return succeeded(adoPrimaryRS()->updateBatch());
    return true;
}

void RecordEditorForm::cmdFirst_Click()
{
    moveToFirst();
}

void RecordEditorForm::cmdLast_Click()
{
    moveToLast();
}

void RecordEditorForm::cmdNext_Click()
{
    moveToNext();
}

void RecordEditorForm::cmdPrevious_Click()
{
    moveToPrevious();
}

void RecordEditorForm::adoPrimaryRS_MoveComplete()
{
    m_lblStatus->setText(QStringLiteral("Record: ") +
                         QString::number(adoPrimaryRS()->absolutePosition()));
    RecordForm::adoPrimaryRS_MoveComplete();
}

QList<QWidget *> RecordEditorForm::extraTabStops() const
{
    // After the grid: the commands and the navigation.
    return {m_cmdAdd,   m_cmdUpdate, m_cmdEdit,     m_cmdCancel, m_cmdDelete, m_cmdRefresh,
            m_cmdClose, m_cmdFirst,  m_cmdPrevious, m_cmdNext,   m_cmdLast};
}

void RecordEditorForm::focusFields()
{
    // Add and Edit lead to typing: a pressed command button, about to be
    // hidden, hands the focus to the first field rather than to its neighbour.
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *field : fieldsInOrder()) {
        if (focus && (focus == field || field->isAncestorOf(focus)))
            return;
    }
    if (QWidget *first = firstField())
        first->setFocus(Qt::OtherFocusReason);
}

bool RecordEditorForm::isCarried(const QString &column) const
{
    for (auto it = m_carried.cbegin(); it != m_carried.cend(); ++it) {
        if (it.key()->text() == it.value() &&
            fieldColumn(textFields().key(it.key())).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
