#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class ReportBatch;
class ReportTextBox;
class clsCurrentDb;

// The group and member purchases: the groups of the purchase tally and the
// members, and for the chosen one a text report of its purchases per book
// category (and, for a member, every purchase line). The first entry of each
// list reports on all groups or all members, built in slices with its
// progress shown while the window stays usable. Read-only.
class frmTi : public QWidget
{
    Q_OBJECT

public:
    // Reads through db, or CurrentDb when null.
    explicit frmTi(clsCurrentDb *db = nullptr, QWidget *parent = nullptr);
    ~frmTi() override;

    void Form_Load();
    // Brought to the front again: the lists as they are now, and the report
    // of the one group or member shown as it is now.
    void Form_Activate();
    QString UnitDetail(const QString &unitName);
    QString UserDetail(const QString &memberName);
    void List1_Click();
    void List2_Click();
    void Command2_Click();
    // Previews and prints the report shown, headed by the entry it is of.
    void cmdPreview_Click();
    void Form_Resize();

    QListWidget *List1() const { return m_list1; }
    QListWidget *List2() const { return m_list2; }
    ReportTextBox *Text1() const { return m_text1; }
    QPushButton *Command2() const { return m_command2; }
    QPushButton *cmdPreview() const { return m_preview; }
    QLabel *Label1() const { return m_label1; }
    QLabel *Label2() const { return m_label2; }
    QProgressBar *progressBar() const { return m_progress; }
    QPushButton *stopButton() const { return m_stop; }
    // The all-groups or all-members report being built; null when none is.
    ReportBatch *runningReport() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    clsCurrentDb &db() const;
    void chosen(QListWidget *list);
    void startBatch(const QStringList &names,
                    QString (*details)(clsCurrentDb &, const QStringList &));
    void stopBatch();

    clsCurrentDb *m_db = nullptr;
    QListWidget *m_list1 = nullptr;
    ReportTextBox *m_text1 = nullptr;
    QListWidget *m_list2 = nullptr;
    QPushButton *m_command2 = nullptr;
    QPushButton *m_preview = nullptr;
    QLabel *m_label2 = nullptr;
    QLabel *m_label1 = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_stop = nullptr;
    ReportBatch *m_batch = nullptr;
    // The entry whose report the text box holds (or is being built).
    const QListWidget *m_shownList = nullptr;
    int m_shownRow = -1;
};
