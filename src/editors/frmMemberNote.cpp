/*
 * Builds the reminders editor over tblMemberNote: a member combo, a date picker, an all-members
 * box and the reminder text. The member is picked from the names in tblMember. Unlike the member
 * editor's combos, this one opens no other form when a name is missing; it only shows a message.
 */
#include "frmMemberNote.h"

#include "Desktop.h"
#include "Messages.h"
#include "usrCombo.h"

#include <QCheckBox>
#include <QDateEdit>

frmMemberNote::frmMemberNote(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(QStringLiteral("tblMemberNote"),
                       QStringLiteral("select ID,会员名,全部会员提醒,提醒内容,提醒日期 from "
                                      "tblMemberNote Order by ID"),
                       SaveStep::SaveCurrent, db, parent)
{
    addLabel(1, QStringLiteral("*会员名:"), 120, 450);
    m_usrMember = addReferenceField(
        1, QStringLiteral("会员名"), {QStringLiteral("tblMember"), QStringLiteral("会员名称")},
        {1440, 405, 2880, 300}, true, SelectorField::Copy::AtEveryChoice);
    m_usrMember->setObjectName(QStringLiteral("usrMember"));
    addLabel(4, QStringLiteral("提醒日期:"), 120, 810);
    // 提醒日期 is column 4 of the select but second on the form, so the field numbers here run 1, 4,
    // 2, 3.
    m_dtPicker1 = addDateField(4, QStringLiteral("提醒日期"), {1440, 765, 2880, 300},
                               SelectorField::Copy::AtEveryChoice);
    m_dtPicker1->setObjectName(QStringLiteral("DTPicker1"));
    addLabel(2, QStringLiteral("全部会员提醒:"), 120, 1170);
    addCheckField(2, QStringLiteral("全部会员提醒"), {1440, 1125, 300, 300});
    addLabel(3, QStringLiteral("*提醒内容:"), 4680, 450);
    addMemoField(3, QStringLiteral("提醒内容"), {5880, 405, 3000, 1080});
    setGridPlace(1680, 3015);
    setDesignSize(9000, 5295);

    connect(m_usrMember, &usrCombo::NoDataOpenForm, this, &frmMemberNote::usrMember_NoDataOpenForm);
}

void frmMemberNote::usrMember_NoDataOpenForm()
{
    ShowMessage(QStringLiteral(" 请您显输入 会员信息 Ctl+T"), Desktop::Information);
}

void frmMemberNote::reportFailure(const DbError &error)
{
    // Only the message text is passed on; other details in the error are not shown.
    ShowPlainMessage(error.message);
}
