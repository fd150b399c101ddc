#pragma once

#include <QWidget>

#include <memory>

class PeriodToggles;
class QLabel;
class QListWidget;
class QPushButton;
class RecordSet;
class ReportTextBox;
class clsCurrentDb;

// The reminders viewer: the reminders of tblMemberNote for a period (today,
// the seven-day span, the month or all) as one text, narrowed to one member
// or to the reminders addressed to all members. Read-only.
class frmNote : public QWidget
{
    Q_OBJECT

public:
    // Reads through db, or CurrentDb when null.
    explicit frmNote(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);
    ~frmNote() override;

    void Form_Load();
    // Brought to the front again: the members' list and the reminders of the
    // period (and entry) chosen as they are now.
    void Form_Activate();
    void QueryByPeriod(int index);
    void ShowNotes();
    void chkDate_Click(int index);
    void List1_Click();
    void Command1_Click();
    // Previews and prints the reminders shown, with their period and count.
    void cmdPreview_Click();
    void Form_Resize();

    // How many reminders fall due today; -1 when they cannot be read.
    static int DueTodayCount(clsCurrentDb &db);
    // Opens the viewer in the main window (or brings it to the front) with
    // "本日提醒" down.
    static frmNote *OpenDueToday();

    QPushButton *chkDate(int index) const;
    QPushButton *Command1() const { return m_command1; }
    QPushButton *cmdPreview() const { return m_preview; }
    QListWidget *List1() const { return m_list1; }
    ReportTextBox *Text1() const { return m_text1; }
    QLabel *Label1() const { return m_label1; }
    RecordSet *currentResult() const { return m_rs.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    clsCurrentDb &db() const;

    clsCurrentDb *m_db = nullptr;
    std::unique_ptr<RecordSet> m_rs;
    // Whether the current result is narrowed by the list's entry; a period
    // toggle drops it, and a click on the highlighted entry then applies it again.
    bool m_narrowed = false;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_preview = nullptr;
    PeriodToggles *m_toggles = nullptr;
    QListWidget *m_list1 = nullptr;
    ReportTextBox *m_text1 = nullptr;
    QLabel *m_label1 = nullptr;
};
