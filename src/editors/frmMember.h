#pragma once

#include "RecordEditorForm.h"

// The members (tblMember): name, group, level, age, contact data, address and
// a remark. The group and the level are chosen in the combos usrUnit and
// usrStep over the row's hidden boxes; a group or level that does not exist
// yet is handed to the group or level editor in Session().PendingUnitName or
// Session().PendingStepName. Command3 opens the reminders editor.
class frmMember : public RecordEditorForm
{
    Q_OBJECT

public:
    explicit frmMember(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    usrCombo *usrStep() const { return m_usrStep; }
    usrCombo *usrUnit() const { return m_usrUnit; }
    QLineEdit *nameBox() const { return m_name; }
    QPushButton *Command1() const { return m_command1; }
    QPushButton *Command2() const { return m_command2; }
    QPushButton *Command3() const { return m_command3; }

    void usrUnit_NoDataOpenForm();
    void usrStep_NoDataOpenForm();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    // Prints the member card label of the current member (MemberCardCode).
    void cmdCard_Click();
    QPushButton *cmdCard() const { return m_cmdCard; }

protected:
    void afterBind() override;

private:
    usrCombo *m_usrStep = nullptr;
    usrCombo *m_usrUnit = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QPushButton *m_command3 = nullptr;
    QPushButton *m_cmdCard = nullptr;
};
