#include "frmUser.h"

#include "AuditTrail.h"
#include "ChildWindows.h"
#include "Desktop.h"
#include "FormServices.h"
#include "LookupField.h"
#include "Messages.h"
#include "NameFold.h"
#include "PasswordBox.h"
#include "PasswordHash.h"
#include "Permission.h"
#include "RecordSet.h"
#include "Session.h"
#include "Twips.h"
#include "UserGrid.h"
#include "UsrText.h"
#include "clsCurrentDb.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>

namespace {

const QString Administrator = QStringLiteral("管理员");
const QString OrdinaryUser = QStringLiteral("普通用户");

// The permission boxes in the order they stand in the form, which is the
// order of their codes in the permission string.
struct PermissionBox
{
    // A code has to stay a single digit, because GetData looks for it anywhere in the stored
    // string: a code 10 would also tick the box of code 1.
    int code;
    const char16_t *caption;
};
// The place in this table is also the index into m_checks, so the constructor has to make one box
// per entry in this order.
const PermissionBox PermissionBoxes[] = {
    {6, u"报废操作"},     {5, u"报废查看"},          {4, u"基本信息删除"},
    {1, u"基本信息查看"}, {2, u"基本信息新增,修改"},
};

// Every user is a row of this query, also for the look-ups before a save.
const QString UserQuery = QStringLiteral("Select * from tblUser");

QLabel *addLabel(QWidget *parent, const QString &text, int leftTw, int topTw)
{
    auto *label = new QLabel(text, parent);
    label->move(Pixels(leftTw), Pixels(topTw));
    label->adjustSize();
    return label;
}

QPushButton *addButton(QWidget *parent, const char *name, const QString &text, int leftTw)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(TwipsRect(leftTw, 2880, 1095, 375));
    button->setAutoDefault(true); // Enter presses the button that has the focus
    return button;
}

// The fields stand in a column, their labels to their left.
constexpr int FieldLeft = 1320;
constexpr int FieldWidth = 2400;
constexpr int FieldHeight = 300;
int fieldTop(int row)
{
    // Row 0 starts at 240 twips and row 4 at 240 + 4 * 420 = 1920; row 5 holds the hint under the
    // fields, above the buttons at 2880.
    return 240 + row * 420;
}

} // namespace

frmUser::frmUser(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(QStringLiteral("系统用户设置"));
    resize(Pixels(9600), Pixels(7260));

    // Every control sits in one frame without a caption; the required check
    // visits them in the order they are made here.
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setGeometry(TwipsRect(120, 60, 9360, 7080));

    m_isButton2 = addButton(frame, "isButton2", QStringLiteral("保存"), 2670);
    m_isButton2->setEnabled(false);
    m_isButton1 = addButton(frame, "isButton1", QStringLiteral("编辑"), 1455);
    m_txtUserID = new QLineEdit(frame);
    m_txtUserID->setObjectName(QStringLiteral("txtUserID"));
    m_txtUserID->setGeometry(TwipsRect(FieldLeft, fieldTop(3), FieldWidth, FieldHeight));
    // The Tag "1" makes a field required. In the order of making, the check meets the user number
    // first, then the repeated password, the password and the user name; the level has no Tag, so
    // save tests it itself.
    m_txtUserID->setProperty("Tag", QStringLiteral("1"));
    m_isBDel = addButton(frame, "IsBDel", QStringLiteral("删除"), 3885);

    m_dgUserCaption = new QLabel(QStringLiteral("系统用户信息设置"), frame);
    m_dgUserCaption->setObjectName(QStringLiteral("dgUserCaption"));
    m_dgUserCaption->setAlignment(Qt::AlignCenter);
    m_dgUserCaption->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_dgUserCaption->setAutoFillBackground(true);
    m_dgUserCaption->setBackgroundRole(QPalette::Button);
    m_dgUserCaption->setGeometry(TwipsRect(240, 3420, 8880, 300));
    m_dgUser = new QTableView(frame);
    m_dgUser->setObjectName(QStringLiteral("dgUser"));
    m_dgUser->setGeometry(TwipsRect(240, 3705, 8880, 3255));
    m_dgUser->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dgUser->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dgUser->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    m_dgUser->setItemDelegateForColumn(UserGridModel::PasswordColumn,
                                       new PasswordCellDelegate(m_dgUser));
    m_dgUser->verticalHeader()->setDefaultSectionSize(Pixels(285));
    m_dgUser->horizontalHeader()->setStretchLastSection(true);

    m_txtPws1[1] = new PasswordBox(frame);
    m_txtPws1[1]->setObjectName(QStringLiteral("txtPws1(1)"));
    m_txtPws1[1]->setGeometry(TwipsRect(FieldLeft, fieldTop(2), FieldWidth, FieldHeight));
    m_txtPws1[1]->setProperty("Tag", QStringLiteral("1"));
    m_isBCancel = addButton(frame, "IsBCancel", QStringLiteral("关闭"), 5100);
    m_isBAddUser = addButton(frame, "IsBAddUser", QStringLiteral("新增"), 240);
    m_comUserLevel = new QComboBox(frame);
    m_comUserLevel->setObjectName(QStringLiteral("ComUserLevel"));
    m_comUserLevel->setGeometry(TwipsRect(FieldLeft, fieldTop(4), FieldWidth, FieldHeight));
    m_comUserLevel->addItems({OrdinaryUser, Administrator});
    // Adding items to an empty combo selects the first one; -1 takes that back, so save can tell
    // that no level was chosen.
    m_comUserLevel->setCurrentIndex(-1);
    m_txtPws1[0] = new PasswordBox(frame);
    m_txtPws1[0]->setObjectName(QStringLiteral("txtPws1(0)"));
    m_txtPws1[0]->setGeometry(TwipsRect(FieldLeft, fieldTop(1), FieldWidth, FieldHeight));
    m_txtPws1[0]->setProperty("Tag", QStringLiteral("1"));
    m_usrUserName = new UsrText(frame);
    m_usrUserName->setObjectName(QStringLiteral("UsrUserName"));
    m_usrUserName->setGeometry(TwipsRect(FieldLeft, fieldTop(0), FieldWidth, FieldHeight));
    m_usrUserName->setProperty("Tag", QStringLiteral("1"));
    m_usrUserName->setText(QString()); // empty until a row is loaded

    m_fra = new QGroupBox(QStringLiteral("权限"), frame);
    m_fra->setObjectName(QStringLiteral("Fra"));
    m_fra->setGeometry(TwipsRect(4080, 120, 2520, 2280));
    int checkTop = 360;
    for (const PermissionBox &box : PermissionBoxes) {
        auto *check = new QCheckBox(QString::fromUtf16(box.caption), m_fra);
        check->setObjectName(QStringLiteral("Check%1").arg(box.code));
        check->setGeometry(TwipsRect(240, checkTop, 2160, 285));
        m_checks << check;
        checkTop += 375;
    }

    m_lbl6 =
        new QLabel(QStringLiteral("权限设定只针对普通用户,若是管理员,权限设定对其无效"), frame);
    m_lbl6->setObjectName(QStringLiteral("lbl(6)"));
    m_lbl6->setWordWrap(true);
    m_lbl6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lbl6->setGeometry(TwipsRect(6840, 240, 2280, 1200));
    m_lbl4 = addLabel(frame, QStringLiteral("您可以直接修改表格中的密码来更改对应用户的密码!"), 240,
                      fieldTop(5) + 60);
    m_lbl4->setObjectName(QStringLiteral("lbl(4)"));

    const struct
    {
        const char16_t *caption;
        QWidget *field;
    } fieldLabels[] = {
        {u"用户名:", m_usrUserName}, {u"用户密码:", m_txtPws1[0]},   {u"在输入一次:", m_txtPws1[1]},
        {u"用户编号:", m_txtUserID}, {u"用户级别:", m_comUserLevel},
    };
    for (const auto &entry : fieldLabels) {
        QLabel *label = addLabel(frame, QString::fromUtf16(entry.caption), 240, 0);
        label->move(label->x(), entry.field->y() + (entry.field->height() - label->height()) / 2);
        label->setBuddy(entry.field);
    }

    // The focus goes through the fields from the top, then the boxes, the
    // buttons and the grid.
    QList<QWidget *> order = {m_usrUserName, m_txtPws1[0], m_txtPws1[1], m_txtUserID,
                              m_comUserLevel};
    for (QCheckBox *check : std::as_const(m_checks))
        order << check;
    order << m_isBAddUser << m_isButton1 << m_isButton2 << m_isBDel << m_isBCancel << m_dgUser;
    // setTabOrder places the second widget right behind the first, so the pairs are linked from
    // the front; another order would break up links already made.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    for (QWidget *enterMovesOn :
         {static_cast<QWidget *>(m_txtPws1[0]), static_cast<QWidget *>(m_txtPws1[1]),
          static_cast<QWidget *>(m_comUserLevel)})
        enterMovesOn->installEventFilter(this);

    connect(m_isButton2, &QPushButton::clicked, this, &frmUser::isButton2_Click);
    connect(m_isButton1, &QPushButton::clicked, this, &frmUser::isButton1_Click);
    connect(m_isBDel, &QPushButton::clicked, this, &frmUser::IsBDel_Click);
    connect(m_isBCancel, &QPushButton::clicked, this, &frmUser::IsBCancel_Click);
    connect(m_isBAddUser, &QPushButton::clicked, this, &frmUser::IsBAddUser_Click);
}

frmUser::~frmUser()
{
    // The grid lets go of the form's result before it closes.
    m_dgUser->setModel(nullptr);
    // The model was made without a parent and a view does not own its model, so it is deleted
    // here, before the result whose bare pointer it was given.
    delete m_model;
    m_model = nullptr;
    m_rs.reset();
}

bool frmUser::openIn(QMdiArea *area, frmUser *form)
{
    QMdiSubWindow *window = addChildWindow(area, form);
    if (!form->Form_Load()) {
        delete window; // and the form with it
        return false;
    }
    window->show();
    area->setActiveSubWindow(window);
    form->m_usrUserName->setFocus(Qt::OtherFocusReason);
    return true;
}

bool frmUser::Form_Load()
{
    FitToMainWindow(this);
    clsCurrentDb &db = CurrentDb();
    // In the order the users were added: a server keeps that order only when asked.
    m_rs = db.OpenRecordset(UserQuery + QStringLiteral(" ORDER BY rowid"));
    if (!m_rs) {
        ShowMessage(QStringLiteral("用户信息读不出来:%1").arg(db.lastError().message),
                    Desktop::Information);
        return false;
    }
    // Every save and delete of a user, the grid's new passwords too, checks
    // again inside its transaction that the person is still an administrator.
    const RecordSet::WriteCheck administrator = [](DbConnection &connection, DbError *error) {
        return RequirePermission(connection, CurrentLoggedInUser(), 100, error);
    };
    m_rs->setWriteChecks(administrator, administrator);
    // Every user added, changed or deleted leaves its record in the trail of
    // changes, a new password only as changed.
    m_rs->addRowChangeHook(AuditTrail::Hook());
    connect(m_rs.get(), &RecordSet::rowChanged, this, &frmUser::followOwnRow);
    m_model = new UserGridModel(m_rs.get());
    m_dgUser->setModel(m_model);
    m_model->attachSelectionModel(m_dgUser->selectionModel());
    m_dgUser->setColumnWidth(UserGridModel::UserNameColumn, Pixels(2400));
    m_dgUser->setColumnWidth(UserGridModel::PasswordColumn, Pixels(2400));

    // dgUser_RowChanged: a move of the result, or of the grid to another row
    // or another cell of the same row.
    connect(m_model, &RecordSetModel::currentRowChanged, this, &frmUser::GetData);
    connect(m_dgUser->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmUser::GetData);
    connect(m_model, &RecordSetModel::moveFailed, this, [](const DbError &error) {
        if (!TellIfSignedOut(error))
            ShowMessage(error.message, Desktop::Information);
    });
    // Told once the cell's editor has closed: a message box taking the focus
    // from an open editor would make it commit again.
    connect(
        m_model, &UserGridModel::passwordRefused, this,
        [](const QString &reason) { ShowMessage(reason, Desktop::Information); },
        Qt::QueuedConnection);

    m_loadRowsEnabled = true;
    m_selectedLevel = 2;
    return true;
}

QCheckBox *frmUser::Check(int code) const
{
    for (int i = 0; i < m_checks.size(); ++i) {
        if (PermissionBoxes[i].code == code)
            return m_checks[i];
    }
    return nullptr;
}

QLabel *frmUser::lbl(int index) const
{
    return index == 4 ? m_lbl4 : index == 6 ? m_lbl6 : nullptr;
}

QString frmUser::PermissionString() const
{
    // A semicolon goes before each ticked code, the first one too: boxes 6 and 1 give ";6;1", and
    // no ticked box gives an empty string.
    QString text;
    for (int i = 0; i < m_checks.size(); ++i) {
        if (m_checks[i]->isChecked())
            text += u';' + QString::number(PermissionBoxes[i].code);
    }
    return text;
}

void frmUser::IsBCancel_Click()
{
    // In an MDI area the sub-window is closed, which closes the form inside it and so runs
    // closeEvent; without one the form closes itself.
    if (auto *window = qobject_cast<QMdiSubWindow *>(parentWidget()))
        window->close();
    else
        close();
}

// Only notes that the next save adds a user. The fields keep what they show, and no row is begun
// until save calls addNew, so pressing this alone changes nothing in the table.
void frmUser::IsBAddUser_Click()
{
    m_isButton2->setEnabled(true);
    m_isAdding = true;
}

void frmUser::isButton1_Click()
{
    m_isButton2->setEnabled(true);
}

void frmUser::GetData()
{
    if (!m_loadRowsEnabled || !m_rs || m_rs->recordCount() == 0 || m_rs->currentRow() < 0)
        return;
    m_usrUserName->setText(m_rs->value(QStringLiteral("UserName")).toString());
    // The stored password never comes into a box.
    m_txtPws1[0]->clear();
    m_txtPws1[1]->clear();
    m_txtUserID->setText(m_rs->value(QStringLiteral("UserID")).toString());
    const QString level = m_rs->value(QStringLiteral("UserLevel")).toString();
    if (level == u"1")
        m_comUserLevel->setCurrentText(Administrator);
    else if (level == u"2")
        m_comUserLevel->setCurrentText(OrdinaryUser);
    // The reverse of PermissionString: ";6;1" ticks the boxes of 6 and 1 and clears the other
    // three, so no tick is left over from the row shown before.
    const QString purView = m_rs->value(QStringLiteral("PurView")).toString();
    for (int i = 0; i < m_checks.size(); ++i)
        m_checks[i]->setChecked(purView.contains(QString::number(PermissionBoxes[i].code)));
}

void frmUser::isButton2_Click()
{
    if (m_comUserLevel->currentText() == Administrator)
        m_selectedLevel = 1;
    else if (m_comUserLevel->currentText() == OrdinaryUser)
        m_selectedLevel = 2;
    // The save's own adding, writing and re-binding move the grid; none of
    // that may load a row into the fields it reads.
    m_loadRowsEnabled = false;
    if (save()) {
        // The next user is typed from the top; the focus must not pass on to
        // 删除 when 保存 turns off under it.
        m_usrUserName->setFocus(Qt::OtherFocusReason);
        m_usrUserName->setText(QString());
        m_txtPws1[0]->clear();
        m_txtPws1[1]->clear();
        m_txtUserID->clear();
        m_model->setRecordSet(m_rs.get());
        m_isAdding = false;
        m_isButton2->setEnabled(false);
    }
    m_loadRowsEnabled = true;
}

bool frmUser::isUnique(const QString &column, const QString &text, const QString &message)
{
    // Every user's value, compared with the program's fold: a file compares
    // only A-Z without case, a server every letter, and a name that one of
    // them takes for another user's must be refused on both.
    clsCurrentDb &db = CurrentDb();
    const std::unique_ptr<RecordSet> all =
        db.OpenRecordset(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM tblUser"));
    if (!all) {
        ShowMessage(db.lastError().message, Desktop::Information);
        return false;
    }
    const QString folded = FoldCase(text);
    int others = 0;
    for (int row = 0; row < all->recordCount(); ++row) {
        if (FoldCase(all->valueAt(row, 0).toString()) == folded)
            ++others;
    }
    // The row being edited may keep its own value; no other row may hold it,
    // or two users would answer to one name and neither could log in.
    if (!m_isAdding && m_rs->currentRow() >= 0 &&
        FoldCase(m_rs->value(column).toString()) == folded)
        --others;
    if (others > 0) {
        ShowMessage(message, Desktop::Information);
        return false;
    }
    return true;
}

// -1 stands for a count that could not be read and has already been reported. Callers have to test
// for it before they compare with 1, or a failed query would be taken for the last administrator.
int frmUser::administratorCount()
{
    clsCurrentDb &db = CurrentDb();
    const std::unique_ptr<RecordSet> administrators =
        db.OpenRecordset(UserQuery + QStringLiteral(" Where UserLevel=1"));
    if (!administrators) {
        ShowMessage(db.lastError().message, Desktop::Information);
        return -1;
    }
    return administrators->recordCount();
}

bool frmUser::save()
{
    if (m_comUserLevel->currentIndex() < 0) {
        ShowPlainMessage(QStringLiteral("你没有选择权限"));
        return false;
    }
    if (!isUnique(QStringLiteral("UserID"), m_txtUserID->text(),
                  QStringLiteral("库里已存在该用户ID,请输入新的用户ID!")) ||
        !isUnique(QStringLiteral("UserName"), m_usrUserName->text(),
                  QStringLiteral("库里已存在该用户名,请输入新的用户名!")))
        return false;
    if (m_txtPws1[0]->text() != m_txtPws1[1]->text()) {
        ShowMessage(QStringLiteral("输入的密码二次不一致,请确认!"), Desktop::Information);
        m_txtPws1[0]->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Two empty password boxes while editing keep the stored password; they
    // are no empty required fields then.
    const bool keepPassword = !m_isAdding && m_txtPws1[0]->text().isEmpty();
    if (keepPassword) {
        m_txtPws1[0]->setProperty("Tag", QVariant());
        m_txtPws1[1]->setProperty("Tag", QVariant());
    }
    const bool filled = CheckRequiredFields(this);
    m_txtPws1[0]->setProperty("Tag", QStringLiteral("1"));
    m_txtPws1[1]->setProperty("Tag", QStringLiteral("1"));
    if (!filled)
        return false;

    if (!m_isAdding) {
        if (m_rs->currentRow() < 0) {
            ShowMessage(QStringLiteral("请先在表格中选择要修改的用户!"), Desktop::Information);
            return false;
        }
        if (m_selectedLevel != 1 && m_rs->value(QStringLiteral("UserLevel")).toString() == u"1") {
            const int administrators = administratorCount();
            if (administrators < 0)
                return false;
            if (administrators <= 1) {
                ShowMessage(QStringLiteral("不能把唯一一个管理员改为普通用户!"),
                            Desktop::Information);
                return false;
            }
        }
    }

    QString hash;
    if (!keepPassword) {
        hash = HashPassword(m_txtPws1[0]->text());
        if (hash.isEmpty()) {
            ShowMessage(QStringLiteral("不能计算密码的散列值,没有保存!"), Desktop::Information);
            return false;
        }
    }
    if (m_isAdding && !m_rs->addNew()) {
        ShowMessage(m_rs->lastError().message, Desktop::Information);
        return false;
    }
    bool written = m_rs->setValue(QStringLiteral("UserName"), m_usrUserName->text()) &&
                   (keepPassword || m_rs->setValue(QStringLiteral("Password"), hash)) &&
                   m_rs->setValue(QStringLiteral("UserID"), m_txtUserID->text()) &&
                   m_rs->setValue(QStringLiteral("UserLevel"), qint64(m_selectedLevel)) &&
                   m_rs->setValue(QStringLiteral("PurView"), PermissionString());
    written = written && m_rs->update();
    if (!written) {
        // Nothing is written, and the fields keep what was typed.
        const DbError error = m_rs->lastError();
        m_rs->cancelUpdate();
        if (!TellIfSignedOut(error))
            ShowMessage(error.message, Desktop::Information);
        return false;
    }
    return true;
}

void frmUser::IsBDel_Click()
{
    if (!m_rs || m_rs->currentRow() < 0)
        return;
    const QString name = m_rs->value(QStringLiteral("UserName")).toString();
    DbError error;
    const QString level = LookupField(QStringLiteral("UserLevel"), QStringLiteral("tblUser"),
                                      QStringLiteral("UserName=?"), {name}, &error);
    if (error.isError()) {
        ShowMessage(error.message, Desktop::Information);
        return;
    }
    if (level == u"1") {
        const int administrators = administratorCount();
        if (administrators < 0)
            return;
        if (administrators <= 1) {
            ShowMessage(QStringLiteral("不能删除唯一一个管理员!"), Desktop::Information);
            return;
        }
    }
    if (ShowMessage(QStringLiteral("您确认要删除 用户:") + name + QStringLiteral("的相关信息?"),
                    Desktop::Question + Desktop::OkCancel + Desktop::DefaultButton2) != Desktop::Ok)
        return;
    if (!m_rs->deleteCurrent()) {
        if (!TellIfSignedOut(m_rs->lastError()))
            ShowMessage(m_rs->lastError().message, Desktop::Information);
        return;
    }
    // The grid goes on to the row that followed, or to the new last row.
    if (m_rs->recordCount() > 0 && (!m_rs->moveNext() || m_rs->isEof()))
        m_rs->moveLast();
}

void frmUser::closeEvent(QCloseEvent *event)
{
    // A password typed into the grid waits in its row until the row is left;
    // closing leaves it too, also while the cell's editor is still open.
    const QModelIndex cell = m_dgUser->currentIndex();
    if (QWidget *editor = m_dgUser->indexWidget(cell)) {
        QAbstractItemDelegate *delegate = m_dgUser->itemDelegateForIndex(cell);
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor);
    }
    if (m_rs && m_rs->hasPending() && !m_rs->updateBatch() && !TellIfSignedOut(m_rs->lastError()))
        ShowMessage(QStringLiteral("新密码没有保存:%1").arg(m_rs->lastError().message),
                    Desktop::Information);
    event->accept();
}

void frmUser::followOwnRow(int row)
{
    // A row still waiting to be saved is no stored password yet.
    if (row == m_rs->currentRow() && m_rs->isCurrentPending())
        return;
    const int nameField = m_rs->fieldIndex(QStringLiteral("UserName"));
    const int passwordField = m_rs->fieldIndex(QStringLiteral("Password"));
    if (nameField < 0 || passwordField < 0 || row < 0 || row >= m_rs->recordCount())
        return;
    SessionState &session = Session();
    if (m_rs->valueAt(row, nameField)
            .toString()
            .compare(session.CurrentUserName, Qt::CaseInsensitive) == 0)
        session.CurrentPasswordMark = PasswordMark(m_rs->valueAt(row, passwordField));
}

bool frmUser::eventFilter(QObject *watched, QEvent *event)
{
    // txtPws1_KeyPress and ComUserLevel_KeyPress: Enter moves on as Tab does.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QueueTabKey(static_cast<QWidget *>(watched));
            // The key ends here; passed on, the widget would handle Enter as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
