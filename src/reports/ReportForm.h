#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

struct PrintedReport;
class QListWidget;
class QListWidgetItem;
class QAbstractItemModel;
class QPushButton;
class QTableView;
class QWidget;

// Makes button the form's cancel button: Esc anywhere in the form presses it.
void SetCancelButton(QWidget *form, QPushButton *button);

// Makes list hold first, then names, unless it holds them already; the
// entry chosen stays chosen when it is still there, without a choice being
// made anew (no signal of the list's). Whether the entries changed.
bool RefillList(QListWidget *list, const QString &first, const QStringList &names);

// The entry of a single-choice list that is chosen (selected), else null.
// While the selection changes, the list's current item is still the old one.
QListWidgetItem *ChosenEntry(const QListWidget *list);

// The list view lvw of a report screen over model: drawn as a report list,
// whole rows chosen one at a time, read-only. Its rows are placed by
// arithmetic alone (one height for all, no item per row), so that a million
// rows open and scroll as quickly as a hundred.
QTableView *MakeReportList(QAbstractItemModel *model, QWidget *form);

// Closes the child window that holds form (or form itself outside one).
void CloseForm(QWidget *form);

// Shows report in a print preview, from which the person prints it; a
// message when this computer cannot print.
void PreviewReport(const PrintedReport &report);

// The four period toggles of a report screen, chkDate(0) to chkDate(3): push
// buttons that stay down, of which one at most is down. A change of any of
// them, by the person or by the program, raises the shared handler with the
// toggle's index; while it adjusts the toggles itself (Toggling) the changes
// it makes are swallowed, the other toggles are released, query(index) runs
// and the clicked one is pressed down again, so a click on the toggle that
// is down re-runs its query instead of releasing it.
class PeriodToggles : public QObject
{
    Q_OBJECT

public:
    PeriodToggles(const QStringList &captions, QWidget *form, std::function<void(int)> query);

    QPushButton *chkDate(int index) const { return m_buttons.value(index); }
    int count() const { return int(m_buttons.size()); }
    bool Toggling() const { return m_toggling; }
    // The shared handler.
    void chkDate_Click(int index);
    // Releases every toggle without a query: a period chosen otherwise.
    void releaseAll();

private:
    QList<QPushButton *> m_buttons;
    std::function<void(int)> m_query;
    bool m_toggling = false;
};
