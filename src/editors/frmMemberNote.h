#pragma once

#include "RecordEditorForm.h"

// The dated reminders about members (tblMemberNote): the member, chosen in
// the combo usrMember, the date, chosen in the picker DTPicker1 (both over the
// row's hidden boxes, and both copied into the row at every choice), the text
// and the all-members flag. A failed save is told in the plain message box.
class frmMemberNote : public RecordEditorForm
{
    Q_OBJECT

public:
    explicit frmMemberNote(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);

    usrCombo *usrMember() const { return m_usrMember; }
    QDateEdit *DTPicker1() const { return m_dtPicker1; }

    void usrMember_NoDataOpenForm();

protected:
    void reportFailure(const DbError &error) override;

private:
    usrCombo *m_usrMember = nullptr;
    QDateEdit *m_dtPicker1 = nullptr;
};
