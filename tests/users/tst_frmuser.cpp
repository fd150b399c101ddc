/*
 * Drives the user administration window with simulated clicks and key presses and checks what it
 * shows, what tblUser holds afterwards and which prompts came up. For each test init() builds the
 * scripted desktop, the database, the main window and a signed-in administrator, and cleanup()
 * takes them down in reverse. A test adds its further users first, then calls open(), which places
 * the window in the MDI area and sets m_form for the helpers. The desktop records the prompts and
 * takes its replies from a list, so an answer has to be set before the click that asks for it.
 */
#include "ControlHost.h"
#include "PasswordHash.h"
#include "Permission.h"
#include "RecordSet.h"
#include "ScriptedDesktop.h"
#include "Session.h"
#include "TestDb.h"
#include "UserGrid.h"
#include "UserRights.h"
#include "UsrText.h"
#include "frmUser.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// Shown for each user alike, whether the stored password is a hash, clear text or null.
const QString Mask = QStringLiteral("******");
// These texts are compared whole, so new wording in the window has to be repeated here.
const QString NoLevel = QStringLiteral("你没有选择权限");
const QString DuplicateId = QStringLiteral("库里已存在该用户ID,请输入新的用户ID!");
const QString DuplicateName = QStringLiteral("库里已存在该用户名,请输入新的用户名!");
const QString Mismatch = QStringLiteral("输入的密码二次不一致,请确认!");
const QString Required = QStringLiteral("必填项,不允许为空!");
// This and the next text guard one rule from two sides: at least one administrator must remain,
// whether the last one is deleted or demoted.
const QString OnlyAdministrator = QStringLiteral("不能删除唯一一个管理员!");
const QString LastAdministrator = QStringLiteral("不能把唯一一个管理员改为普通用户!");

// A click on the box itself; the space right of a short caption takes none.
void clickBox(QCheckBox *box)
{
    // Half the height serves for both coordinates, which hits the square at the left edge: in a
    // box 20 pixels high the click lands at (10, 10).
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
}

QString confirmDelete(const QString &name)
{
    // The name goes in as it is, so a name with quotes must appear in the question just as it was
    // typed.
    return QStringLiteral("您确认要删除 用户:") + name + QStringLiteral("的相关信息?");
}

} // namespace

// The user window on a fresh database in the program folder, inside a shown
// main window, driven with the mouse and the keyboard.
class tst_frmUser : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and around each data row.
    void init();
    void cleanup();

    void controlsAndStart();
    void passwordsNeverShow();
    void rowLoadsIntoFields();
    void enterMovesOn();
    void addStoresHashAndPermissions();
    void permissionStringInBoxOrder_data();
    void permissionStringInBoxOrder();
    void editWithEmptyPasswordsKeepsHash();
    void refusedSave_data();
    void refusedSave();
    void passwordCell();
    void emptyPasswordCellIsRefused();
    void deleteUser_data();
    void deleteUser();
    void deleteOnEmptyTable();
    void quotesAndSemicolonsAreData();
    void rowChangedByAnotherCopy();
    void demotedElsewhereWritesNothing();
    void ownPasswordKeepsTheSession();
    void closeReopensAfresh();
    void trailShowsChangesButNoPassword();

private:
    // Inserts the row by SQL, past the window and its checks, so the password may be a hash, clear
    // text or null. Level 1 is an administrator, 2 an ordinary user.
    bool addUser(const QString &name, const QVariant &password, const QString &id, int level,
                 const QVariant &purView = QVariant());
    frmUser *open();
    // Clicks the cell as the person would; the grid takes the focus.
    void clickCell(int row, int column);
    // The row in the grid, which can differ from the table while another copy is at work; -1 when
    // the name is not listed.
    int rowOf(const QString &name) const;
    // Types into a box as the person would: click, select all, type.
    void typeInto(QWidget *box, const QString &text);
    // levelIndex is the position in the level box, not the stored level: 0 is stored as 2
    // (ordinary user), 1 as 1 (administrator), and -1 chooses nothing. The boxes in codes end up
    // ticked and the others unticked.
    void fill(const QString &name, const QString &password, const QString &again, const QString &id,
              int levelIndex, const QList<int> &codes);
    // One column of one user; null also when there is no such user, which deleteUser relies on.
    QVariant stored(const QString &column, const QString &name);
    // A snapshot of the users with their stored passwords, taken before and after an action to
    // show what was written.
    QStringList table();

    // Declared in the order init() creates them; each later one works with those before it.
    std::unique_ptr<ScriptedDesktop> m_desktop;
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<QMainWindow> m_main;
    // Owned by m_main as its central widget, so it is valid only as long as m_main lives.
    QMdiArea *m_area = nullptr;
    // Becomes null by itself when the window is deleted, which is how the tests wait for a close
    // to finish.
    QPointer<frmUser> m_form;
};

void tst_frmUser::init()
{
    m_desktop = std::make_unique<ScriptedDesktop>();
    m_db = std::make_unique<TestDb>(TestDb::AsProgramFolder);
    QVERIFY(m_db->isValid());
    m_main = std::make_unique<QMainWindow>();
    m_area = new QMdiArea;
    m_main->setCentralWidget(m_area);
    m_main->resize(900, 700);
    // The main window has to be active, or key presses and the checks on the focus would not work.
    QVERIFY(ShowActive(m_main.get()));
    // This administrator is the first row in each test, so the users a test adds follow from row 1
    // on.
    QVERIFY(addUser(QStringLiteral("admin"), HashPassword(QStringLiteral("admin-pw")),
                    QStringLiteral("1"), 1));
    // Comes after the insert, as the person signing in is the user just added.
    QVERIFY(m_db->signInAs(QStringLiteral("admin")));
}

void tst_frmUser::cleanup()
{
    // The window works on the database and prompts through the desktop, so it has to go before
    // both of them.
    m_main.reset();
    m_db.reset();
    m_desktop.reset();
    // Session() is state shared by the whole process; without the reset the next test would begin
    // with this one's user.
    Session() = SessionState();
}

bool tst_frmUser::addUser(const QString &name, const QVariant &password, const QString &id,
                          int level, const QVariant &purView)
{
    // The values are bound, so quotes in a name need no care and an invalid QVariant is stored as
    // null.
    return m_db->exec(QStringLiteral("INSERT INTO tblUser (UserName, Password, UserID, UserLevel, "
                                     "PurView) VALUES (?, ?, ?, ?, ?)"),
                      {name, password, id, level, purView});
}

frmUser *tst_frmUser::open()
{
    auto *form = new frmUser;
    // On failure the caller gets null and m_form is left alone, so each test checks the result
    // before going on.
    if (!frmUser::openIn(m_area, form))
        return nullptr;
    m_form = form;
    // Lets layout and focus settle: clickCell() needs the cells in their final places, and one
    // test checks which box starts with the focus.
    QApplication::processEvents();
    return form;
}

int tst_frmUser::rowOf(const QString &name) const
{
    const QAbstractItemModel *model = m_form->dgUser()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        // Column 0 is the user name, compared with regard to case.
        if (model->index(row, 0).data().toString() == name)
            return row;
    }
    return -1;
}

void tst_frmUser::clickCell(int row, int column)
{
    QTableView *grid = m_form->dgUser();
    // visualRect() answers in coordinates of the viewport, so the click is sent there and not to
    // the grid around it.
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

void tst_frmUser::typeInto(QWidget *box, const QString &text)
{
    auto *usr = qobject_cast<UsrText *>(box);
    // A UsrText wraps a line edit, which is the widget that takes clicks and keys; a plain
    // QLineEdit is used directly. Any other widget would give null here.
    QLineEdit *edit = usr ? usr->txtText1() : qobject_cast<QLineEdit *>(box);
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    // Deleting first matters for an empty text: typing nothing then leaves the box empty instead
    // of keeping the old content.
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
}

void tst_frmUser::fill(const QString &name, const QString &password, const QString &again,
                       const QString &id, int levelIndex, const QList<int> &codes)
{
    typeInto(m_form->UsrUserName(), name);
    typeInto(m_form->txtPws1(0), password);
    typeInto(m_form->txtPws1(1), again);
    typeInto(m_form->txtUserID(), id);
    m_form->ComUserLevel()->setCurrentIndex(levelIndex);
    // These are the codes of the five boxes; there is no 3. A click toggles, so only a box in the
    // wrong state is clicked.
    for (int code : {1, 2, 4, 5, 6}) {
        QCheckBox *box = m_form->Check(code);
        if (box->isChecked() != codes.contains(code))
            clickBox(box);
    }
}

// The trail of the user window: a user added, a password changed in the boxes
// and in the grid, a level changed, a user deleted. A password shows only as
// set or changed: neither the typed text nor its hash is anywhere in it.
void tst_frmUser::trailShowsChangesButNoPassword()
{
    frmUser *form = open();
    QVERIFY(form);
    QTest::mouseClick(form->IsBAddUser(), Qt::LeftButton);
    fill(QStringLiteral("张三"), QStringLiteral("first-pw"), QStringLiteral("first-pw"),
         QStringLiteral("9"), 0, {1});
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    // The saved row is already the current one, and the fields load only when the position
    // changes, hence the step to admin and back.
    clickCell(rowOf(QStringLiteral("admin")), 0);
    clickCell(rowOf(QStringLiteral("张三")), 0);
    // isButton1 starts the editing of the loaded row and isButton2 saves it.
    QTest::mouseClick(form->isButton1(), Qt::LeftButton);
    typeInto(form->txtPws1(0), QStringLiteral("second-pw"));
    typeInto(form->txtPws1(1), QStringLiteral("second-pw"));
    // Password and level change in one save and must share one entry in the trail.
    form->ComUserLevel()->setCurrentIndex(1);
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    clickCell(rowOf(QStringLiteral("张三")), 1);
    QTest::keyClick(form->dgUser(), Qt::Key_F2);
    // The open editor is found as the index widget of the current cell; it is null if F2 opened
    // none.
    auto *editor =
        qobject_cast<QLineEdit *>(form->dgUser()->indexWidget(form->dgUser()->currentIndex()));
    QVERIFY(editor);
    TypeText(editor, QStringLiteral("third-pw"));
    // Return only enters the password in the grid. Clicking another row is what writes it.
    QTest::keyClick(editor, Qt::Key_Return);
    clickCell(rowOf(QStringLiteral("admin")), 0);
    clickCell(rowOf(QStringLiteral("张三")), 0);
    // Answers the question the delete is about to ask.
    m_desktop->answers = {Desktop::Ok};
    QTest::mouseClick(form->IsBDel(), Qt::LeftButton);
    QVERIFY2(rowOf(QStringLiteral("张三")) < 0, qPrintable(m_desktop->messageTexts().join(u'|')));

    const QStringList trail = m_db->dump(QStringLiteral(
        "SELECT 操作用户, 操作, 表名, 记录名称, 修改前, 修改后 FROM tblAudit ORDER BY ID"));
    // One entry for each write: the new user, the save from the boxes, the password from the grid
    // and the delete.
    QCOMPARE(trail.size(), 4);
    QVERIFY2(trail[0].startsWith(QStringLiteral("admin|新增|tblUser|张三|<null>|")),
             qPrintable(trail[0]));
    QVERIFY2(trail[0].contains(QStringLiteral("\"Password\":\"******\"")), qPrintable(trail[0]));
    // The level went from 2 to 1, so both values appear, the old one before and the new one after
    // the change.
    QVERIFY2(trail[1].contains(QStringLiteral("\"Password\":\"(已修改)\"")) &&
                 trail[1].contains(QStringLiteral("\"UserLevel\":1")) &&
                 trail[1].contains(QStringLiteral("\"UserLevel\":2")),
             qPrintable(trail[1]));
    // Here the whole entry is compared: a password changed in the grid must bring no other column
    // into the trail.
    QCOMPARE(trail[2], QStringLiteral("admin|修改|tblUser|张三|{\"Password\":\"******\"}|"
                                      "{\"Password\":\"(已修改)\"}"));
    // The entry for the delete leaves the password out altogether, even in its masked form.
    QVERIFY2(trail[3].startsWith(QStringLiteral("admin|删除|tblUser|张三|")) &&
                 !trail[3].contains(QStringLiteral("Password")),
             qPrintable(trail[3]));
    const QString all = trail.join(u'\n');
    // The prefix stands at the start of the stored hashes, so looking for it covers a hash of each
    // of the three passwords.
    for (const QString &secret : {QStringLiteral("$argon2id$"), QStringLiteral("first-pw"),
                                  QStringLiteral("second-pw"), QStringLiteral("third-pw")})
        QVERIFY2(!all.contains(secret), qPrintable(secret));
}

QVariant tst_frmUser::stored(const QString &column, const QString &name)
{
    // A column name cannot be bound as a value, so the connection quotes it and it is put into the
    // text; the user name is bound.
    return m_db->scalar(QStringLiteral("SELECT %1 FROM tblUser WHERE UserName = ?")
                            .arg(m_db->connection().quotedName(column)),
                        {name});
}

QStringList tst_frmUser::table()
{
    // Ordered by rowid, so rows keep the order in which they were added: index 0 is admin and
    // index 1 the first user of the test. A row reads like li|hash|2|1|;1.
    return m_db->dump(QStringLiteral("SELECT UserName, Password, UserID, UserLevel, PurView FROM "
                                     "tblUser ORDER BY rowid"));
}

void tst_frmUser::controlsAndStart()
{
    frmUser *form = open();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("系统用户设置"));
    QCOMPARE(m_area->activeSubWindow()->widget(), form);

    const QList<QPair<QPushButton *, QString>> buttons = {
        {form->isButton2(), QStringLiteral("保存")},  {form->isButton1(), QStringLiteral("编辑")},
        {form->IsBDel(), QStringLiteral("删除")},     {form->IsBCancel(), QStringLiteral("关闭")},
        {form->IsBAddUser(), QStringLiteral("新增")},
    };
    for (const auto &[button, text] : buttons)
        QCOMPARE(button->text(), text);
    QVERIFY(!form->isButton2()->isEnabled());
    QCOMPARE(form->Fra()->title(), QStringLiteral("权限"));
    QStringList checks;
    // The boxes come in the order they were added to the frame, 6, 5, 4, 1, 2. The stored
    // permission string follows this order as well, so moving a box changes what is saved.
    for (QCheckBox *box : form->Fra()->findChildren<QCheckBox *>())
        checks << box->objectName() + u'=' + box->text();
    QCOMPARE(checks, (QStringList{"Check6=报废操作", "Check5=报废查看", "Check4=基本信息删除",
                                  "Check1=基本信息查看", "Check2=基本信息新增,修改"}));
    QCOMPARE(form->lbl(6)->text(),
             QStringLiteral("权限设定只针对普通用户,若是管理员,权限设定对其无效"));
    QCOMPARE(form->lbl(4)->text(),
             QStringLiteral("您可以直接修改表格中的密码来更改对应用户的密码!"));
    QStringList labels;
    // Only labels with a buddy name a field; captions and hints have none and are passed over.
    for (QLabel *label : form->findChildren<QLabel *>()) {
        if (label->buddy())
            labels << label->text() + label->buddy()->objectName();
    }
    QCOMPARE(labels,
             (QStringList{"用户名:UsrUserName", "用户密码:txtPws1(0)", "在输入一次:txtPws1(1)",
                          "用户编号:txtUserID", "用户级别:ComUserLevel"}));

    QComboBox *level = form->ComUserLevel();
    QCOMPARE(level->count(), 2);
    QCOMPARE(level->itemText(0), QStringLiteral("普通用户"));
    QCOMPARE(level->itemText(1), QStringLiteral("管理员"));
    // No level is chosen at the start, so one has to be picked before a new user can be saved.
    QCOMPARE(level->currentIndex(), -1);
    QVERIFY(!level->isEditable());

    QCOMPARE(form->dgUserCaption()->text(), QStringLiteral("系统用户信息设置"));
    QHeaderView *header = form->dgUser()->horizontalHeader();
    QCOMPARE(header->count(), 3);
    QStringList headers;
    for (int c = 0; c < 3; ++c)
        headers << form->dgUser()->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"用户名", "密码", "用户级别"}));

    // The fields stay empty until the grid's position changes.
    QVERIFY(form->UsrUserName()->text().isEmpty());
    QVERIFY(form->txtUserID()->text().isEmpty());
    QVERIFY(form->LoadRowsEnabled());
    // The level is that of an ordinary user although the box above shows no choice yet.
    QCOMPARE(form->SelectedLevel(), 2);
    QVERIFY(!form->IsAdding());
    QCOMPARE(QApplication::focusWidget(), form->UsrUserName()->txtText1());
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_frmUser::passwordsNeverShow()
{
    const QString hash = HashPassword(QStringLiteral("li-pw"));
    // Besides the administrator there is a user with a hash, one with clear text and one without a
    // password; the grid must not let them be told apart.
    QVERIFY(addUser(QStringLiteral("li"), hash, QStringLiteral("2"), 2));
    QVERIFY(addUser(QStringLiteral("old"), QStringLiteral("legacy-clear"), QStringLiteral("3"), 2));
    QVERIFY(addUser(QStringLiteral("none"), QVariant(), QStringLiteral("4"), 2));
    frmUser *form = open();
    QVERIFY(form);
    const QAbstractItemModel *model = form->dgUser()->model();
    QCOMPARE(model->rowCount(), 4);
    for (int row = 0; row < model->rowCount(); ++row) {
        QCOMPARE(model->index(row, 1).data().toString(), Mask);
        // The edit role is empty, so an editor opened on the cell starts blank and not with the
        // stars or the stored text.
        QCOMPARE(model->index(row, 1).data(Qt::EditRole).toString(), QString());
        // The click loads the row into the fields, where the two password boxes must stay empty.
        clickCell(row, 1);
        QCOMPARE(form->txtPws1(0)->text(), QString());
        QCOMPARE(form->txtPws1(1)->text(), QString());
        for (int column = 0; column < 3; ++column) {
            // The roles cover the text in the cell, the text handed to an editor and the tooltip,
            // each a way for a stored password to show.
            for (int role : {Qt::DisplayRole, Qt::EditRole, Qt::ToolTipRole}) {
                const QString cell = model->index(row, column).data(role).toString();
                QVERIFY2(cell != hash && cell != u"legacy-clear", qPrintable(cell));
            }
        }
    }
}

void tst_frmUser::rowLoadsIntoFields()
{
    // The permission string is a row of codes, each with a semicolon before it; ;6;1 ticks the
    // boxes 6 and 1.
    QVERIFY(addUser(QStringLiteral("li"), HashPassword(QStringLiteral("x")), QStringLiteral("7"), 2,
                    QStringLiteral(";6;1")));
    frmUser *form = open();
    QVERIFY(form);
    clickCell(rowOf(QStringLiteral("li")), 0);
    QCOMPARE(form->UsrUserName()->text(), QStringLiteral("li"));
    QCOMPARE(form->txtUserID()->text(), QStringLiteral("7"));
    QCOMPARE(form->ComUserLevel()->currentText(), QStringLiteral("普通用户"));
    for (int code : {1, 2, 4, 5, 6})
        QCOMPARE(form->Check(code)->isChecked(), code == 6 || code == 1);

    // A click on another cell of the same row loads the row again, as a move does.
    typeInto(form->txtPws1(0), QStringLiteral("typed"));
    clickCell(rowOf(QStringLiteral("li")), 2);
    // The typed text is gone, which shows that the row was loaded again and not merely left as it
    // was.
    QCOMPARE(form->txtPws1(0)->text(), QString());

    // Moves from row 1 to row 0 by keyboard, which must load the row just as a click does. The
    // administrator was added without permissions, so the ticks left from li have to go.
    QTest::keyClick(form->dgUser(), Qt::Key_Up);
    QCOMPARE(form->UsrUserName()->text(), QStringLiteral("admin"));
    QCOMPARE(form->ComUserLevel()->currentText(), QStringLiteral("管理员"));
    for (int code : {1, 2, 4, 5, 6})
        QVERIFY(!form->Check(code)->isChecked());
}

void tst_frmUser::enterMovesOn()
{
    frmUser *form = open();
    QVERIFY(form);
    // Each pair is a control and the one Return must lead to. From the level it goes on to box 6,
    // the first in the frame.
    const QList<QPair<QWidget *, QWidget *>> steps = {
        {form->UsrUserName()->txtText1(), form->txtPws1(0)},
        {form->txtPws1(0), form->txtPws1(1)},
        {form->txtPws1(1), form->txtUserID()},
        {form->ComUserLevel(), form->Check(6)},
    };
    for (const auto &[from, to] : steps) {
        // The focus is set anew for each pair, so one wrong step does not upset the ones after it.
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), to);
    }
    // The password box selects what it holds when the focus arrives.
    form->txtPws1(1)->setText(QStringLiteral("secret"));
    form->txtUserID()->setFocus();
    // Shift+Tab leads back from the user ID to the second password box, so the focus arrives there
    // by keyboard.
    QTest::keyClick(form->txtUserID(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form->txtPws1(1));
    QCOMPARE(form->txtPws1(1)->selectedText(), QStringLiteral("secret"));
    QCOMPARE(form->txtPws1(1)->echoMode(), QLineEdit::Password);
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_frmUser::addStoresHashAndPermissions()
{
    frmUser *form = open();
    QVERIFY(form);
    QTest::mouseClick(form->IsBAddUser(), Qt::LeftButton);
    QVERIFY(form->IsAdding());
    QVERIFY(form->isButton2()->isEnabled());
    // The apostrophe, the semicolon and the Chinese character would show up any fault in quoting
    // or encoding, as the hash is verified against the same text below.
    fill(QStringLiteral("张三"), QStringLiteral("张's pw;1"), QStringLiteral("张's pw;1"),
         QStringLiteral("9"), 0, {1, 2});
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);

    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    QCOMPARE(stored(QStringLiteral("UserID"), QStringLiteral("张三")), QVariant("9"));
    // Index 0 of the level box is stored as 2.
    QCOMPARE(stored(QStringLiteral("UserLevel"), QStringLiteral("张三")), QVariant(qint64(2)));
    QCOMPARE(stored(QStringLiteral("PurView"), QStringLiteral("张三")), QVariant(";1;2"));
    const QString hash = stored(QStringLiteral("Password"), QStringLiteral("张三")).toString();
    // The prefix names Argon2id in the usual encoded form, so the column holds a hash and not the
    // text typed.
    QVERIFY2(hash.startsWith(QStringLiteral("$argon2id$")), qPrintable(hash));
    QVERIFY(VerifyPassword(hash, QStringLiteral("张's pw;1")));

    // Back to viewing with empty fields; the grid shows the new user. The
    // focus is in the first box, not on 删除 beside the 保存 that turned off.
    QCOMPARE(QApplication::focusWidget(), form->UsrUserName()->txtText1());
    QVERIFY(!form->IsAdding());
    QVERIFY(!form->isButton2()->isEnabled());
    QVERIFY(form->LoadRowsEnabled());
    for (QLineEdit *box :
         {form->UsrUserName()->txtText1(), form->txtPws1(0), form->txtPws1(1), form->txtUserID()})
        QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    // Level and permissions stay for the next user while the text boxes are cleared. The fill()
    // below therefore has to untick the boxes 1 and 2.
    QCOMPARE(form->ComUserLevel()->currentText(), QStringLiteral("普通用户"));
    QVERIFY(form->Check(1)->isChecked());
    // The grid lists the new user without the window being opened again.
    QVERIFY(rowOf(QStringLiteral("张三")) >= 0);

    // An administrator added the same way.
    QTest::mouseClick(form->IsBAddUser(), Qt::LeftButton);
    fill(QStringLiteral("boss"), QStringLiteral("b"), QStringLiteral("b"), QStringLiteral("10"), 1,
         {});
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QVERIFY(m_desktop->prompts.isEmpty());
    QCOMPARE(stored(QStringLiteral("UserLevel"), QStringLiteral("boss")), QVariant(qint64(1)));
    QCOMPARE(stored(QStringLiteral("PurView"), QStringLiteral("boss")), QVariant(QString()));
}

void tst_frmUser::permissionStringInBoxOrder_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<QString>("after");
    // The test clicks the boxes in ascending order of code, yet the text must come out as 6, 5, 4,
    // 1, 2.
    QTest::newRow("all") << "" << QList<int>{2, 1, 4, 5, 6} << ";6;5;4;1;2";
    QTest::newRow("none") << ";1;2" << QList<int>{} << "";
    // The row starts with the five boxes ticked; only 4 is clicked, and the others keep their
    // places in the text.
    QTest::newRow("untick_one") << ";6;5;4;1;2" << QList<int>{6, 5, 1, 2} << ";6;5;1;2";
    // Box 2 is clicked before box 6, and the result still names 6 first.
    QTest::newRow("box_order_not_tick_order") << "" << QList<int>{2, 6} << ";6;2";
}

void tst_frmUser::permissionStringInBoxOrder()
{
    QFETCH(QString, before);
    QFETCH(QList<int>, ticked);
    QFETCH(QString, after);
    QVERIFY(addUser(QStringLiteral("li"), HashPassword(QStringLiteral("x")), QStringLiteral("2"), 2,
                    before));
    frmUser *form = open();
    QVERIFY(form);
    // Loads the permissions into the boxes, so the loop below starts from what is stored and
    // clicks only the differences.
    clickCell(rowOf(QStringLiteral("li")), 0);
    QTest::mouseClick(form->isButton1(), Qt::LeftButton);
    for (int code : {1, 2, 4, 5, 6}) {
        if (form->Check(code)->isChecked() != ticked.contains(code))
            clickBox(form->Check(code));
    }
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    // Reads the text back from the table, as the boxes alone would not show the order.
    QCOMPARE(stored(QStringLiteral("PurView"), QStringLiteral("li")), QVariant(after));
}

void tst_frmUser::editWithEmptyPasswordsKeepsHash()
{
    const QString hash = HashPassword(QStringLiteral("x"));
    // li becomes row 1 of the snapshot, behind admin, and wang row 2.
    QVERIFY(addUser(QStringLiteral("li"), hash, QStringLiteral("2"), 2, QStringLiteral(";1")));
    QVERIFY(addUser(QStringLiteral("wang"), QStringLiteral("clear"), QStringLiteral("3"), 2));
    const QStringList before = table();
    frmUser *form = open();
    QVERIFY(form);
    clickCell(rowOf(QStringLiteral("li")), 0);
    QTest::mouseClick(form->isButton1(), Qt::LeftButton);
    QVERIFY(!form->IsAdding());
    // Only the level is changed; the password boxes stay empty, which when editing means that the
    // password is kept.
    form->ComUserLevel()->setCurrentIndex(1);
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    QStringList expected = before;
    // Of the whole table just the level of li may differ, now 1 instead of 2. Hash, ID and
    // permissions are the same as before.
    expected[1] = QStringLiteral("li|") + hash + QStringLiteral("|2|1|;1");
    QCOMPARE(table(), expected);

    // A new password typed twice replaces the hash.
    clickCell(rowOf(QStringLiteral("wang")), 0);
    QTest::mouseClick(form->isButton1(), Qt::LeftButton);
    // The user had a password in clear text until now; the save replaces it with a hash.
    typeInto(form->txtPws1(0), QStringLiteral("new"));
    typeInto(form->txtPws1(1), QStringLiteral("new"));
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QVERIFY(m_desktop->prompts.isEmpty());
    QVERIFY(VerifyPassword(stored(QStringLiteral("Password"), QStringLiteral("wang")).toString(),
                           QStringLiteral("new")));

    // Opened again, the grid lists the users in the order they were added,
    // the changed ones in their places (also on a server).
    QTest::mouseClick(form->IsBCancel(), Qt::LeftButton);
    // The window is deleted only later, through the event loop, so the test waits until the
    // pointer is null.
    QTRY_VERIFY(!m_form);
    QVERIFY(open());
    QCOMPARE(rowOf(QStringLiteral("admin")), 0);
    QCOMPARE(rowOf(QStringLiteral("li")), 1);
    QCOMPARE(rowOf(QStringLiteral("wang")), 2);
}

void tst_frmUser::refusedSave_data()
{
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("editRow");    // the row loaded before the save
    QTest::addColumn<QStringList>("fields"); // name, password, again, ID
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus"); // the control that has the focus after it

    // The index -1 leaves the level unchosen while the other fields are in order.
    QTest::newRow("no_level") << true << "" << QStringList{"new", "p", "p", "5"} << -1 << NoLevel
                              << "";
    // The ID 2 belongs to li, whom the test adds before it opens the window.
    QTest::newRow("adding_existing_id")
        << true << "" << QStringList{"new", "p", "p", "2"} << 0 << DuplicateId << "";
    // Names are compared without regard to case, so LI is taken to be li.
    QTest::newRow("adding_existing_name_other_case")
        << true << "" << QStringList{"LI", "p", "p", "5"} << 0 << DuplicateName << "";
    // A server takes it for the same name; the file must refuse it as well.
    QTest::newRow("adding_existing_name_other_case_outside_a_z")
        << true << "" << QStringList{"éMILE", "p", "p", "5"} << 0 << DuplicateName << "";
    // The ID may be the user's own but not that of someone else, so the check has to leave out the
    // row being edited and no other.
    QTest::newRow("editing_to_another_users_id")
        << false << "admin" << QStringList{"admin", "", "", "2"} << 1 << DuplicateId << "";
    QTest::newRow("editing_to_another_users_name")
        << false << "admin" << QStringList{"li", "", "", "1"} << 1 << DuplicateName << "";
    // The focus goes back to the first of the two boxes, where the entry begins.
    QTest::newRow("passwords_differ")
        << true << "" << QStringList{"new", "p1", "p2", "5"} << 0 << Mismatch << "txtPws1(0)";
    // An empty password is refused only for a new user; when editing it means that the old one is
    // kept.
    QTest::newRow("adding_without_password")
        << true << "" << QStringList{"new", "", "", "5"} << 0 << Required << "txtPws1(1)";
    // Name and ID are both empty, and the ID gets the focus: the required fields are checked in
    // the order of the controls, not from top to bottom.
    QTest::newRow("empty_id_first_in_control_order")
        << true << "" << QStringList{"", "p", "p", ""} << 0 << Required << "txtUserID";
    // The name box wraps a line edit, and it is this inner widget, txtText1, that has the focus.
    QTest::newRow("editing_empty_name")
        << false << "li" << QStringList{"", "", "", "2"} << 0 << Required << "txtText1";
    // Index 0 would turn the only administrator into an ordinary user.
    QTest::newRow("last_administrator_demoted")
        << false << "admin" << QStringList{"admin", "", "", "1"} << 0 << LastAdministrator << "";
}

void tst_frmUser::refusedSave()
{
    QFETCH(bool, adding);
    QFETCH(QString, editRow);
    QFETCH(QStringList, fields);
    QFETCH(int, level);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // li with ID 2 and Émile with ID 3 are the users that the rows about duplicates run into.
    QVERIFY(addUser(QStringLiteral("li"), HashPassword(QStringLiteral("x")), QStringLiteral("2"), 2,
                    QStringLiteral(";1")));
    QVERIFY(addUser(QStringLiteral("Émile"), HashPassword(QStringLiteral("x")), QStringLiteral("3"),
                    2, QStringLiteral(";1")));
    const QStringList before = table();
    frmUser *form = open();
    QVERIFY(form);
    if (!editRow.isEmpty())
        clickCell(rowOf(editRow), 0);
    // The button sets the mode that IsAdding() reports, and with it whether the save inserts a
    // user or changes the loaded one.
    QTest::mouseClick(adding ? form->IsBAddUser() : form->isButton1(), Qt::LeftButton);
    fill(fields[0], fields[1], fields[2], fields[3], level, {2});
    const int rows = form->dgUser()->model()->rowCount();
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);

    // Exactly one message: after the first failed check the save must stop.
    QCOMPARE(m_desktop->messageTexts(), QStringList{message});
    const ScriptedDesktop::Prompt &prompt = m_desktop->prompts.first();
    if (message == NoLevel) {
        QCOMPARE(prompt.title, QStringLiteral("Vellomar"));
        QCOMPARE(prompt.code, 0);
    } else {
        // The blank at the end belongs to the expected title.
        QCOMPARE(prompt.title, QStringLiteral("Vellomar-2007 "));
        QCOMPARE(prompt.code, 64);
    }
    if (!focus.isEmpty())
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    // Compares each user, stored passwords included, so a save that stopped halfway would show.
    QCOMPARE(table(), before);
    QCOMPARE(form->dgUser()->model()->rowCount(), rows);
    // The mode and the fields stay as they were.
    QCOMPARE(form->IsAdding(), adding);
    // The save button stays on, so that the person can correct the entry and save again.
    QVERIFY(form->isButton2()->isEnabled());
    QCOMPARE(form->UsrUserName()->text(), fields[0]);
    QCOMPARE(form->txtPws1(0)->text(), fields[1]);
    QCOMPARE(form->txtUserID()->text(), fields[3]);

    // Another row still loads.
    const QString other = editRow == u"li" ? QStringLiteral("admin") : QStringLiteral("li");
    // The row has to differ from the one loaded before, as the fields load when the grid moves.
    clickCell(rowOf(other), 0);
    QCOMPARE(form->UsrUserName()->text(), other);
    QVERIFY(form->txtPws1(0)->text().isEmpty());
}

void tst_frmUser::passwordCell()
{
    QVERIFY(addUser(QStringLiteral("li"), QStringLiteral("legacy"), QStringLiteral("2"), 2));
    frmUser *form = open();
    QVERIFY(form);
    QTableView *grid = form->dgUser();
    const int li = rowOf(QStringLiteral("li"));

    // The user name and the level take no editor.
    for (int column : {0, 2}) {
        const QModelIndex cell = grid->model()->index(li, column);
        // A double click and F2 are two ways into an editor, and neither may open one in these
        // columns.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
        QVERIFY(!grid->indexWidget(cell));
        QTest::keyClick(grid, Qt::Key_F2);
        QVERIFY(!grid->indexWidget(cell));
    }

    // Typing in the password cell opens its editor with what was typed, as "*".
    clickCell(li, 1);
    // The first key goes to the grid and the rest to the editor it opens. The text must come to
    // new'pw; in full, so the n that opened the editor is not lost.
    TypeText(grid, QStringLiteral("n"));
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
    QVERIFY(editor);
    QCOMPARE(editor->echoMode(), QLineEdit::Password);
    TypeText(editor, QStringLiteral("ew'pw;"));
    QCOMPARE(editor->text(), QStringLiteral("new'pw;"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The entered password is hidden like a stored one although it is still waiting to be written.
    QCOMPARE(grid->model()->index(li, 1).data().toString(), Mask);
    // Return has not written anything yet; the old clear text is still in the table.
    QCOMPARE(stored(QStringLiteral("Password"), QStringLiteral("li")), QVariant("legacy"));

    // Leaving the row stores the hash.
    clickCell(rowOf(QStringLiteral("admin")), 0);
    // The row was left, so the table now holds a hash of the text entered in the cell.
    const QString hash = stored(QStringLiteral("Password"), QStringLiteral("li")).toString();
    QVERIFY2(VerifyPassword(hash, QStringLiteral("new'pw;")), qPrintable(hash));
    QVERIFY(m_desktop->prompts.isEmpty());

    // A password entered in a row that is never left is stored on closing, also
    // when the window closes with the editor still open (Ctrl+F4 moves no focus).
    clickCell(rowOf(QStringLiteral("li")), 1);
    QTest::keyClick(grid, Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
    QVERIFY(editor);
    // The editor starts empty although a password was entered in this cell before.
    QVERIFY(editor->text().isEmpty());
    TypeText(editor, QStringLiteral("third"));
    // Neither Return nor a click on another row comes first, so closing has to take the text out
    // of the open editor and write it.
    QTest::keyClick(editor, Qt::Key_F4, Qt::ControlModifier);
    QTRY_VERIFY(!m_form);
    QVERIFY(VerifyPassword(stored(QStringLiteral("Password"), QStringLiteral("li")).toString(),
                           QStringLiteral("third")));
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_frmUser::emptyPasswordCellIsRefused()
{
    QVERIFY(addUser(QStringLiteral("li"), QStringLiteral("legacy"), QStringLiteral("2"), 2));
    frmUser *form = open();
    QVERIFY(form);
    QTableView *grid = form->dgUser();
    clickCell(rowOf(QStringLiteral("li")), 1);
    QTest::keyClick(grid, Qt::Key_F2);
    auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
    QVERIFY(editor);
    // Return in the untouched editor enters an empty text, which is refused with a message.
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(m_desktop->messageTexts(),
                 QStringList{QStringLiteral("密码不能为空,该用户的密码没有改变!")});
    // Nothing may be left waiting, or leaving the row on the next line would write the empty
    // password.
    QVERIFY(!form->result()->hasPending());
    clickCell(rowOf(QStringLiteral("admin")), 0);
    QCOMPARE(stored(QStringLiteral("Password"), QStringLiteral("li")), QVariant("legacy"));

    // Escape leaves the editor without a word.
    m_desktop->clear();
    clickCell(rowOf(QStringLiteral("li")), 1);
    QTest::keyClick(grid, Qt::Key_F2);
    editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
    QVERIFY(editor);
    TypeText(editor, QStringLiteral("abc"));
    // Escape throws the typed text away, so leaving the row afterwards writes nothing.
    QTest::keyClick(editor, Qt::Key_Escape);
    clickCell(rowOf(QStringLiteral("admin")), 0);
    QCOMPARE(stored(QStringLiteral("Password"), QStringLiteral("li")), QVariant("legacy"));
    QVERIFY(m_desktop->prompts.isEmpty());
}

void tst_frmUser::deleteUser_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("secondAdministrator");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("deleted");

    // The refusal comes before the question, so the answer set by the test is not used.
    QTest::newRow("only_administrator")
        << "admin" << false << int(Desktop::Ok) << QStringList{OnlyAdministrator} << false;
    // The signed-in user deletes itself here, which is allowed while another administrator
    // remains.
    QTest::newRow("one_of_two_administrators")
        << "admin" << true << int(Desktop::Ok) << QStringList{confirmDelete("admin")} << true;
    QTest::newRow("the_other_administrator")
        << "boss" << true << int(Desktop::Ok) << QStringList{confirmDelete("boss")} << true;
    QTest::newRow("ordinary_user")
        << "li" << false << int(Desktop::Ok) << QStringList{confirmDelete("li")} << true;
    QTest::newRow("cancel_keeps") << "li" << false << int(Desktop::Cancel)
                                  << QStringList{confirmDelete("li")} << false;
}

void tst_frmUser::deleteUser()
{
    QFETCH(QString, target);
    QFETCH(bool, secondAdministrator);
    QFETCH(int, answer);
    QFETCH(QStringList, messages);
    QFETCH(bool, deleted);
    QVERIFY(addUser(QStringLiteral("li"), QStringLiteral("x"), QStringLiteral("2"), 2));
    // Level 1 makes boss the second administrator; without this row admin is the only one.
    if (secondAdministrator)
        QVERIFY(addUser(QStringLiteral("boss"), QStringLiteral("y"), QStringLiteral("3"), 1));
    frmUser *form = open();
    QVERIFY(form);
    const int rows = form->dgUser()->model()->rowCount();
    // The delete works on the grid's current row, so the target is made current first.
    clickCell(rowOf(target), 0);
    m_desktop->answers = {answer};
    QTest::mouseClick(form->IsBDel(), Qt::LeftButton);

    QCOMPARE(m_desktop->messageTexts(), messages);
    // A delete is asked with 取消 as the default button.
    QCOMPARE(m_desktop->prompts.first().code,
             messages.first() == OnlyAdministrator ? 64 : 33 + Desktop::DefaultButton2);
    // stored() gives null once the row is gone, so the table is checked here and the grid in the
    // next two lines.
    QCOMPARE(stored(QStringLiteral("UserName"), target).isNull(), deleted);
    QCOMPARE(rowOf(target) < 0, deleted);
    QCOMPARE(form->dgUser()->model()->rowCount(), rows - (deleted ? 1 : 0));
}

void tst_frmUser::deleteOnEmptyTable()
{
    // Takes away even the signed-in administrator, so the grid opens without a row.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblUser")));
    frmUser *form = open();
    QVERIFY(form);
    QTest::mouseClick(form->IsBDel(), Qt::LeftButton);
    // With no current row there is nothing to ask about, so the click has no effect and the window
    // stays open.
    QVERIFY(m_desktop->prompts.isEmpty());
    QVERIFY(m_form);
}

void tst_frmUser::quotesAndSemicolonsAreData()
{
    // Name and ID are texts that would end a quoted value and go on as SQL if they were put into a
    // statement unbound.
    const QString name = QStringLiteral("o'brien; DELETE FROM tblUser --");
    const QString id = QStringLiteral("7'; DROP TABLE tblUser;");
    frmUser *form = open();
    QVERIFY(form);
    QTest::mouseClick(form->IsBAddUser(), Qt::LeftButton);
    fill(name, QStringLiteral("p"), QStringLiteral("p"), id, 0, {4});
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    QCOMPARE(stored(QStringLiteral("UserID"), name), QVariant(id));
    // admin and the new user: the table still exists and nothing in it was deleted.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblUser")), QVariant(qint64(2)));

    // Editing it passes its own checks. The saved row is the grid's current
    // one, which loads once the grid moves to it.
    clickCell(rowOf(QStringLiteral("admin")), 0);
    clickCell(rowOf(name), 0);
    QTest::mouseClick(form->isButton1(), Qt::LeftButton);
    // Saved without a change, so the same name and ID are already in the table. The uniqueness
    // checks must leave out this row itself.
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    QCOMPARE(stored(QStringLiteral("PurView"), name), QVariant(";4"));

    // The same texts are found again by the uniqueness checks; deleting it asks
    // with the name as it is.
    QTest::mouseClick(form->IsBAddUser(), Qt::LeftButton);
    // A new name with the old ID fails only the check on the ID; the next attempt turns this round
    // with the old name and the ID 8.
    fill(QStringLiteral("other"), QStringLiteral("p"), QStringLiteral("p"), id, 0, {});
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QCOMPARE(m_desktop->messageTexts(), QStringList{DuplicateId});
    m_desktop->clear();
    // Add mode is still on after the refusal, so the fields can be filled again without another
    // click on 新增.
    fill(name, QStringLiteral("p"), QStringLiteral("p"), QStringLiteral("8"), 0, {});
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QCOMPARE(m_desktop->messageTexts(), QStringList{DuplicateName});

    m_desktop->clear();
    clickCell(rowOf(name), 0);
    QCOMPARE(form->UsrUserName()->text(), name);
    m_desktop->answers = {Desktop::Ok};
    QTest::mouseClick(form->IsBDel(), Qt::LeftButton);
    QCOMPARE(m_desktop->messageTexts(), QStringList{confirmDelete(name)});
    // Only the row meant is deleted, whatever the quotes and dashes in its name.
    QCOMPARE(m_db->dump(QStringLiteral("SELECT UserName FROM tblUser")), QStringList{"admin"});
}

void tst_frmUser::rowChangedByAnotherCopy()
{
    QVERIFY(addUser(QStringLiteral("li"), QStringLiteral("x"), QStringLiteral("2"), 2));
    QVERIFY(addUser(QStringLiteral("wang"), QStringLiteral("y"), QStringLiteral("3"), 2));
    frmUser *form = open();
    QVERIFY(form);

    // Another copy deletes li and demotes nobody; this copy's edit of li is
    // told that the row changed, and nothing is written.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM tblUser WHERE UserName = 'li'")));
    // The grid was filled before the row was deleted, so li can still be clicked and loaded.
    clickCell(rowOf(QStringLiteral("li")), 0);
    QTest::mouseClick(form->isButton1(), Qt::LeftButton);
    form->ComUserLevel()->setCurrentIndex(1);
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QCOMPARE(m_desktop->messageTexts().size(), 1);
    QVERIFY(m_desktop->messageTexts().first().contains(QStringLiteral("已被别人修改或删除")));
    // admin and wang remain; the save did not bring li back.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblUser")), QVariant(qint64(2)));
    // The fields keep what they held, so the person can still see which entry was refused.
    QCOMPARE(form->UsrUserName()->text(), QStringLiteral("li"));

    // The same for a delete; the logged-in user's session is left as it is.
    m_desktop->clear();
    m_desktop->answers = {Desktop::Ok};
    QTest::mouseClick(form->IsBDel(), Qt::LeftButton);
    // First the question, then the news that the row has changed: the conflict shows only when the
    // delete is carried out.
    QCOMPARE(m_desktop->messageTexts().size(), 2);
    QCOMPARE(m_desktop->messageTexts().first(), confirmDelete(QStringLiteral("li")));
    QVERIFY(m_desktop->messageTexts().last().contains(QStringLiteral("已被别人修改或删除")));
    QCOMPARE(Session().CurrentUserName, QStringLiteral("admin"));
    QCOMPARE(Session().CurrentUserLevel, QStringLiteral("1"));

    // The window goes on working with the other rows.
    m_desktop->clear();
    clickCell(rowOf(QStringLiteral("wang")), 0);
    QCOMPARE(form->UsrUserName()->text(), QStringLiteral("wang"));
}

void tst_frmUser::demotedElsewhereWritesNothing()
{
    // A second administrator has the window open when another copy makes
    // that user an ordinary one without permissions.
    QVERIFY(
        addUser(QStringLiteral("boss"), HashPassword(QStringLiteral("b")), QStringLiteral("3"), 1));
    QVERIFY(addUser(QStringLiteral("li"), QStringLiteral("x"), QStringLiteral("2"), 2));
    // Replaces the session that init() made for admin, and has to come before the window opens.
    QVERIFY(m_db->signInAs(QStringLiteral("boss")));
    frmUser *form = open();
    QVERIFY(form);
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblUser SET UserLevel = 2, PurView = '' "
                                      "WHERE UserName = 'boss'")));
    // Taken after the demotion, so a difference later on can only come from this window.
    const QStringList before = table();
    // The text for permission 100, which a working administrator session has, as
    // ownPasswordKeepsTheSession shows.
    const QString refused = NoPermissionText(100);

    // Saving admin's row with a new password.
    clickCell(rowOf(QStringLiteral("li")), 0);
    // admin is the first row; going to li first makes sure that the position changes and the
    // fields load.
    clickCell(rowOf(QStringLiteral("admin")), 0);
    QTest::mouseClick(form->isButton1(), Qt::LeftButton);
    typeInto(form->txtPws1(0), QStringLiteral("taken"));
    typeInto(form->txtPws1(1), QStringLiteral("taken"));
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    // The right to write is looked up at the time of the save, since the window was opened while
    // boss was still an administrator.
    QCOMPARE(m_desktop->messageTexts(), QStringList{refused});
    QCOMPARE(table(), before);

    // A new password for admin in the grid, saved when the row is left.
    m_desktop->clear();
    clickCell(rowOf(QStringLiteral("admin")), 1);
    QTest::keyClick(form->dgUser(), Qt::Key_F2);
    auto *editor =
        qobject_cast<QLineEdit *>(form->dgUser()->indexWidget(form->dgUser()->currentIndex()));
    QVERIFY(editor);
    TypeText(editor, QStringLiteral("taken"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Leaving the row sets off the write, and with it the refusal.
    clickCell(rowOf(QStringLiteral("li")), 0);
    QTRY_COMPARE(m_desktop->messageTexts(), QStringList{refused});
    QCOMPARE(table(), before);
    // Drops the refused password, so that it is not still waiting when the row changes again and
    // the messages below are counted.
    form->result()->cancelUpdate();

    // Deleting li.
    m_desktop->clear();
    clickCell(rowOf(QStringLiteral("li")), 0);
    m_desktop->answers = {Desktop::Ok};
    QTest::mouseClick(form->IsBDel(), Qt::LeftButton);
    // The question still comes first; the right is checked once it has been answered.
    QCOMPARE(m_desktop->messageTexts(),
             (QStringList{confirmDelete(QStringLiteral("li")), refused}));
    QCOMPARE(table(), before);
    QVERIFY(VerifyPassword(stored(QStringLiteral("Password"), QStringLiteral("admin")).toString(),
                           QStringLiteral("admin-pw")));
    // Losing the rights only refuses the write. The person is not sent back to the login, as
    // happens after a password changed elsewhere.
    QVERIFY(!m_desktop->ended());
}

void tst_frmUser::ownPasswordKeepsTheSession()
{
    QVERIFY(addUser(QStringLiteral("li"), QStringLiteral("x"), QStringLiteral("2"), 2));
    frmUser *form = open();
    QVERIFY(form);

    // admin gives itself a new password here, in the fields and in the grid:
    // the session follows, and the window goes on working.
    clickCell(rowOf(QStringLiteral("li")), 0);
    clickCell(rowOf(QStringLiteral("admin")), 0);
    QTest::mouseClick(form->isButton1(), Qt::LeftButton);
    typeInto(form->txtPws1(0), QStringLiteral("new-1"));
    typeInto(form->txtPws1(1), QStringLiteral("new-1"));
    // Keeps admin an administrator, the only one here, so the save is about nothing but the
    // password.
    form->ComUserLevel()->setCurrentIndex(1);
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));
    // The stored password is no longer the one signed in with, yet the session must still count as
    // valid.
    QVERIFY(HasPermission(100));

    clickCell(rowOf(QStringLiteral("admin")), 1);
    QTest::keyClick(form->dgUser(), Qt::Key_F2);
    auto *editor =
        qobject_cast<QLineEdit *>(form->dgUser()->indexWidget(form->dgUser()->currentIndex()));
    QVERIFY(editor);
    TypeText(editor, QStringLiteral("new-2"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Leaving the row writes the password entered in the cell.
    clickCell(rowOf(QStringLiteral("li")), 0);
    QVERIFY(VerifyPassword(stored(QStringLiteral("Password"), QStringLiteral("admin")).toString(),
                           QStringLiteral("new-2")));
    QVERIFY(HasPermission(100));
    QVERIFY2(m_desktop->prompts.isEmpty(), qPrintable(m_desktop->messageTexts().join(u'|')));

    // Changed by another copy, it is the login's no longer: the next save
    // writes nothing and sends the person back to the login.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE tblUser SET Password = ? WHERE UserName = 'admin'"),
                       {HashPassword(QStringLiteral("elsewhere"))}));
    const QStringList before = table();
    // The row edited is that of li: what stops the save is the password of the person signed in,
    // not that of the user being changed.
    clickCell(rowOf(QStringLiteral("li")), 0);
    QTest::mouseClick(form->isButton1(), Qt::LeftButton);
    form->ComUserLevel()->setCurrentIndex(1);
    QTest::mouseClick(form->isButton2(), Qt::LeftButton);
    QCOMPARE(m_desktop->messageTexts(), QStringList{SignedOutText(UserRights::PasswordChanged)});
    QVERIFY(m_desktop->ended());
    QCOMPARE(table(), before);
}

void tst_frmUser::closeReopensAfresh()
{
    frmUser *form = open();
    QVERIFY(form);
    // Leaves the window in add mode with text typed in, to see that closing drops both.
    QTest::mouseClick(form->IsBAddUser(), Qt::LeftButton);
    typeInto(form->UsrUserName(), QStringLiteral("typed"));
    QTest::mouseClick(form->IsBCancel(), Qt::LeftButton);
    QTRY_VERIFY(!m_form);
    // The frame around the window must go as well, not just the form inside it.
    QVERIFY(m_area->subWindowList().isEmpty());
    // Only admin: the half-entered user was not stored.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM tblUser")), QVariant(qint64(1)));

    form = open();
    QVERIFY(form);
    // Mode and fields belong to the window object, so the new one starts without those of the
    // closed one.
    QVERIFY(!form->IsAdding());
    QVERIFY(form->UsrUserName()->text().isEmpty());
    QVERIFY(m_desktop->prompts.isEmpty());
}

// Creates a QApplication, which the widgets, the focus and the simulated input of these tests
// need.
QTEST_MAIN(tst_frmUser)
#include "tst_frmuser.moc"
