#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QTableView;
class RecordSet;
class UserGridModel;
class UsrText;

// The administrator's window for the program's users, the rows of tblUser: a
// grid of every user, and the fields of one user with the level and the
// permission boxes. Saving writes the permission string that HasPermission
// reads; passwords are written only as hashes (PasswordHash.h) and never come
// back into a box or a cell.
//
// The grid's 密码 column shows the same mask for every user. Typing into that
// cell (its editor shows "*" for each character) and leaving the row, or
// closing the window, stores the text's hash as that user's new password.
//
// The last administrator is never deleted nor saved as an ordinary user: the
// program would have no one left who may open this window.
class frmUser : public QWidget
{
    Q_OBJECT

public:
    explicit frmUser(QWidget *parent = nullptr);
    ~frmUser() override;

    // Puts form into a new child window of area and loads it; when the users
    // cannot be read the person is told why, the form is gone and the result
    // is false.
    static bool openIn(QMdiArea *area, frmUser *form);

    // The form's result: every row and column of tblUser; null before the load.
    RecordSet *result() const { return m_rs.get(); }
    bool IsAdding() const { return m_isAdding; }
    bool LoadRowsEnabled() const { return m_loadRowsEnabled; }
    int SelectedLevel() const { return m_selectedLevel; }

    QPushButton *isButton2() const { return m_isButton2; }
    QPushButton *isButton1() const { return m_isButton1; }
    QLineEdit *txtUserID() const { return m_txtUserID; }
    QPushButton *IsBDel() const { return m_isBDel; }
    QTableView *dgUser() const { return m_dgUser; }
    QLabel *dgUserCaption() const { return m_dgUserCaption; }
    QLineEdit *txtPws1(int index) const { return m_txtPws1[index == 0 ? 0 : 1]; }
    QPushButton *IsBCancel() const { return m_isBCancel; }
    QPushButton *IsBAddUser() const { return m_isBAddUser; }
    QComboBox *ComUserLevel() const { return m_comUserLevel; }
    UsrText *UsrUserName() const { return m_usrUserName; }
    QGroupBox *Fra() const { return m_fra; }
    // The permission box of code (1, 2, 4, 5, 6); null for any other.
    QCheckBox *Check(int code) const;
    // lbl(4) and lbl(6); null for any other index.
    QLabel *lbl(int index) const;

    void IsBCancel_Click();
    void IsBAddUser_Click();
    void isButton1_Click();
    void isButton2_Click();
    void IsBDel_Click();
    void GetData();

    // The permission string of the ticked boxes, in the boxes' order.
    QString PermissionString() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Form_Load();
    // Steps 3 to 10 of a save; false when it was refused or failed (the person
    // has been told why).
    bool save();
    // Whether no row other than the one edited holds text in column; says
    // message when one does.
    bool isUnique(const QString &column, const QString &text, const QString &message);
    int administratorCount();
    // The person's own row was saved with a new password here: the session
    // follows it, so that the next check does not take it for a change made
    // elsewhere.
    void followOwnRow(int row);

    std::unique_ptr<RecordSet> m_rs;
    UserGridModel *m_model = nullptr;
    bool m_isAdding = false;
    bool m_loadRowsEnabled = false;
    int m_selectedLevel = 2;

    QPushButton *m_isButton2 = nullptr;
    QPushButton *m_isButton1 = nullptr;
    QLineEdit *m_txtUserID = nullptr;
    QPushButton *m_isBDel = nullptr;
    QTableView *m_dgUser = nullptr;
    QLabel *m_dgUserCaption = nullptr;
    QLineEdit *m_txtPws1[2] = {nullptr, nullptr};
    QPushButton *m_isBCancel = nullptr;
    QPushButton *m_isBAddUser = nullptr;
    QComboBox *m_comUserLevel = nullptr;
    UsrText *m_usrUserName = nullptr;
    QGroupBox *m_fra = nullptr;
    QList<QCheckBox *> m_checks; // in the form's order: Check6, 5, 4, 1, 2
    QLabel *m_lbl4 = nullptr;
    QLabel *m_lbl6 = nullptr;
};
