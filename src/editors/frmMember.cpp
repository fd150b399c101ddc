/*
 * Lays out the member editor in two columns of boxes over tblMember and wires its buttons and
 * combos. A name missing from the level or unit list leads to that list's own editor, with the
 * combo's text passed along through the session; the button beside each combo takes the same path.
 * Printing a card works from the current row's ID and reads the rest back from the database.
 */
#include "frmMember.h"

#include "BarcodeLabel.h"
#include "Desktop.h"
#include "LookupField.h"
#include "MemberCard.h"
#include "Messages.h"
#include "RecordSet.h"
#include "frmMemberNote.h"
#include "frmStep.h"
#include "frmUnit.h"
#include "usrCombo.h"

#include <QLineEdit>
#include <QPushButton>

frmMember::frmMember(clsCurrentDb *db, QWidget *parent)
    : RecordEditorForm(QStringLiteral("会员信息录入"),
                       QStringLiteral("select ID,备注,会员单位,会员等级,会员名称,年龄,手机,邮箱,"
                                      "宅电,职务,住址 from tblMember Order by ID"),
                       SaveStep::None, db, parent)
{
    // Left edges of the two columns of boxes. The right column ends at 5880 + 3000 = 8880, and so
    // do the memo boxes (1440 + 7440), which leaves 120 of the design width of 9000 as margin.
    constexpr int left = 1440;
    constexpr int right = 5880;
    // The number given with a field is its column's place in the select, counting ID as 0: 会员名称 is
    // 4 and 住址 is 10. Reordering the select means renumbering these calls.
    addLabel(4, QStringLiteral("*会员名称:"), 120, 450);
    m_name = addTextField(4, QStringLiteral("会员名称"), {left, 405, 3000, 300}, true);
    addLabel(3, QStringLiteral("*会员等级:"), 120, 810);
    m_usrStep = addReferenceField(3, QStringLiteral("会员等级"),
                                  {QStringLiteral("tblStep"), QStringLiteral("等级名称")},
                                  {left, 765, 2265, 300}, true, SelectorField::Copy::AtUpdate);
    m_usrStep->setObjectName(QStringLiteral("usrStep"));
    m_command2 = addButton("Command2", QStringLiteral("新增"), {3765, 765, 675, 300});
    addLabel(2, QStringLiteral("*会员单位:"), 120, 1170);
    m_usrUnit = addReferenceField(2, QStringLiteral("会员单位"),
                                  {QStringLiteral("tblUnit"), QStringLiteral("单位名称")},
                                  {left, 1125, 2265, 300}, true, SelectorField::Copy::AtUpdate);
    m_usrUnit->setObjectName(QStringLiteral("usrUnit"));
    m_command1 = addButton("Command1", QStringLiteral("新增"), {3765, 1125, 675, 300});
    addLabel(5, QStringLiteral("年龄:"), 120, 1530);
    addTextField(5, QStringLiteral("年龄"), {left, 1485, 3000, 300});
    addLabel(9, QStringLiteral("职务:"), 120, 1890);
    addTextField(9, QStringLiteral("职务"), {left, 1845, 3000, 300});

    addLabel(6, QStringLiteral("手机:"), 4680, 450);
    addTextField(6, QStringLiteral("手机"), {right, 405, 3000, 300});
    addLabel(7, QStringLiteral("邮箱:"), 4680, 810);
    addTextField(7, QStringLiteral("邮箱"), {right, 765, 3000, 300});
    addLabel(8, QStringLiteral("宅电:"), 4680, 1170);
    addTextField(8, QStringLiteral("宅电"), {right, 1125, 3000, 300});
    m_command3 =
        addButton("Command3", QStringLiteral("会员特殊信息提醒"), {right, 1485, 3000, 375});
    m_cmdCard = addButton("cmdCard", QStringLiteral("打印会员卡…"), {right, 1875, 3000, 300});

    addLabel(10, QStringLiteral("住址:"), 120, 2250);
    addMemoField(10, QStringLiteral("住址"), {left, 2205, 7440, 600});
    addLabel(1, QStringLiteral("备注:"), 120, 2970);
    addMemoField(1, QStringLiteral("备注"), {left, 2925, 7440, 660});
    setGridPlace(3720, 2775);
    setDesignSize(9000, 7095);
    // Level, unit, then name: not the order on the screen, where the name stands first.
    setCheckOrder({m_usrStep, m_usrUnit, m_name});

    // Command1 belongs to the unit and Command2 to the level, although Command2 stands higher on
    // the form.
    connect(m_usrUnit, &usrCombo::NoDataOpenForm, this, &frmMember::usrUnit_NoDataOpenForm);
    connect(m_usrStep, &usrCombo::NoDataOpenForm, this, &frmMember::usrStep_NoDataOpenForm);
    connect(m_command1, &QPushButton::clicked, this, &frmMember::Command1_Click);
    connect(m_command2, &QPushButton::clicked, this, &frmMember::Command2_Click);
    connect(m_command3, &QPushButton::clicked, this, &frmMember::Command3_Click);
    connect(m_cmdCard, &QPushButton::clicked, this, &frmMember::cmdCard_Click);
}

void frmMember::afterBind()
{
    refillLists();
}

void frmMember::usrUnit_NoDataOpenForm()
{
    // The editor type and the session slot must match, since the opened form looks for the name in
    // its own slot.
    openWithPendingName<frmUnit>(&SessionState::PendingUnitName, m_usrUnit->text());
}

void frmMember::usrStep_NoDataOpenForm()
{
    openWithPendingName<frmStep>(&SessionState::PendingStepName, m_usrStep->text());
}

void frmMember::Command1_Click()
{
    usrUnit_NoDataOpenForm();
}

void frmMember::Command2_Click()
{
    usrStep_NoDataOpenForm();
}

void frmMember::Command3_Click()
{
    openChild<frmMemberNote>();
}

void frmMember::cmdCard_Click()
{
    const qint64 id = currentRowId();
    // An ID of 0 or less counts as no saved member, so the method ends before any lookup.
    if (id <= 0) {
        ShowMessage(QStringLiteral("请先在列表中选中一位已保存的会员,再打印会员卡"),
                    Desktop::Information);
        return;
    }
    // The card names the member as saved: the number on it is the saved row's.
    DbError error;
    const QString condition = QStringLiteral("ID=?");
    const QString name = LookupField(database(), QStringLiteral("会员名称"),
                                     QStringLiteral("tblMember"), condition, {id}, &error);
    const QString level = LookupField(database(), QStringLiteral("会员等级"),
                                      QStringLiteral("tblMember"), condition, {id}, &error);
    if (error.isError()) {
        ShowMessage(QStringLiteral("无法读取这位会员:") + error.message, Desktop::Information);
        return;
    }
    // The code is made from the ID alone: a new name or level changes the printed text, not the
    // code.
    PreviewBarcodeLabels(QStringLiteral("会员卡 ") + name, {{MemberCardCode(id), name, level}});
}
