/*
 * Gives report screens their shared parts: a cancel shortcut, list filling and setup, closing,
 * previewing and a group of period toggles. The free functions keep no state and act on the
 * widgets passed in; RefillList uses ChosenEntry to carry a choice over. PeriodToggles does hold
 * state: m_toggling is up while it changes its buttons itself, so the signals this raises do not
 * start further queries.
 */
#include "ReportForm.h"

#include "Desktop.h"
#include "Messages.h"
#include "ReportPrint.h"
#include "Twips.h"

#include <QHeaderView>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>

void SetCancelButton(QWidget *form, QPushButton *button)
{
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), form);
    // Esc reacts while the focus is within this form, so several open forms can each have their
    // own.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, button, &QPushButton::click);
}

bool RefillList(QListWidget *list, const QString &first, const QStringList &names)
{
    QStringList now;
    for (int row = 1; row < list->count(); ++row)
        now << list->item(row)->text();
    // An empty list does not match even when names is empty, so first is still added.
    if (list->count() > 0 && list->item(0)->text() == first && now == names)
        return false;
    const QListWidgetItem *chosen = ChosenEntry(list);
    // The text is copied because clear() deletes the item. If several new entries carry it, the
    // first is chosen; if none does, nothing is.
    const QString chosenText = chosen ? chosen->text() : QString();
    const bool wasChosen = chosen != nullptr;
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItem(first);
    list->addItems(names);
    if (wasChosen) {
        const QList<QListWidgetItem *> found = list->findItems(chosenText, Qt::MatchExactly);
        if (!found.isEmpty()) {
            list->setCurrentItem(found.first());
            found.first()->setSelected(true);
        }
    }
    return true;
}

QListWidgetItem *ChosenEntry(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

QTableView *MakeReportList(QAbstractItemModel *model, QWidget *form)
{
    auto *lvw = new QTableView(form);
    lvw->setObjectName(QStringLiteral("lvw"));
    lvw->setShowGrid(false);
    lvw->setWordWrap(false);
    lvw->setCornerButtonEnabled(false);
    lvw->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvw->setSelectionMode(QAbstractItemView::SingleSelection);
    lvw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvw->setModel(model);
    QHeaderView *rows = lvw->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(lvw->fontMetrics().height() + 4);
    QHeaderView *header = lvw->horizontalHeader();
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The widths are set once, for the columns the model has now, so it needs its columns before
    // this call.
    for (int column = 0; column < model->columnCount(); ++column)
        lvw->setColumnWidth(column, Pixels(column == 0 ? 1000 : 1440));
    return lvw;
}

void CloseForm(QWidget *form)
{
    for (QWidget *widget = form; widget; widget = widget->parentWidget()) {
        if (auto *window = qobject_cast<QMdiSubWindow *>(widget)) {
            window->close();
            return;
        }
    }
    form->close();
}

void PreviewReport(const PrintedReport &report)
{
    // The lambda holds its own copy of report, but the table in it is still the caller's model,
    // which must outlive the drawing.
    const bool shown = Desktop::instance().previewPrint(
        report.title, [report](QPagedPaintDevice *device) { PrintReport(device, report); });
    if (!shown)
        ShowMessage(QStringLiteral("这台电脑不能打印,没有打开打印预览。"), Desktop::Information);
}

PeriodToggles::PeriodToggles(const QStringList &captions, QWidget *form,
                             std::function<void(int)> query)
    : QObject(form)
    , m_query(std::move(query))
{
    for (int index = 0; index < captions.size(); ++index) {
        auto *button = new QPushButton(captions[index], form);
        button->setObjectName(QStringLiteral("chkDate(%1)").arg(index));
        button->setCheckable(true);
        connect(button, &QPushButton::toggled, this, [this, index] { chkDate_Click(index); });
        m_buttons.append(button);
    }
}

// Expects a valid button index. With toggle 1 down, a click on 3 comes here, releases 1 (whose
// signal returns at the flag), runs query(3) and finds 3 already down. Another click on 3 has just
// released it, and the last setChecked presses it back.
void PeriodToggles::chkDate_Click(int index)
{
    if (m_toggling)
        return;
    m_toggling = true;
    for (int other = 0; other < count(); ++other) {
        if (other != index)
            m_buttons[other]->setChecked(false);
    }
    m_query(index);
    m_buttons[index]->setChecked(true);
    m_toggling = false;
}

void PeriodToggles::releaseAll()
{
    m_toggling = true;
    for (QPushButton *button : m_buttons)
        button->setChecked(false);
    m_toggling = false;
}
