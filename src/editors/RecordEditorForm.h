#pragma once

#include "ChildWindows.h"
#include "RecordForm.h"
#include "Session.h"

#include <QList>
#include <QMap>

class FieldBinder;
class QCheckBox;

// The template of the master-data editors: a record form (see RecordForm)
// that edits the rows of one table. The current row shows in bound boxes, all
// rows in the grid Dg; picButtons holds the commands, picStatBox the
// navigation buttons around the position label.
//
// The template builds what every editor has: the strips, the grid, the hidden
// ID box txtFields(0) and the label lblLabels(0) "标签前有*的项目为必添项". An
// instance builds its own controls in its constructor (in the order its
// required check is to visit them, or puts them in that order with
// setCheckOrder) and adds its steps at the hook points. openIn() puts the form
// into the main window and loads it.
class RecordEditorForm : public RecordForm
{
    Q_OBJECT

public:
    // What Update saves, chosen by the instance. Every editor writes an edited
    // row at Update, so SaveCurrent and None differ only in intent.
    enum class SaveStep { SaveAll, SaveCurrent, None };

    ~RecordEditorForm() override;

    bool IsAdding() const { return m_isAdding; }
    bool IsEditing() const { return m_isEditing; }
    Bookmark SavedBookmark() const { return m_savedBookmark; }

    QWidget *picButtons() const { return m_picButtons; }
    QWidget *picStatBox() const { return m_picStatBox; }
    QLabel *lblStatus() const { return m_lblStatus; }
    QPushButton *cmdAdd() const { return m_cmdAdd; }
    QPushButton *cmdUpdate() const { return m_cmdUpdate; }
    QPushButton *cmdEdit() const { return m_cmdEdit; }
    QPushButton *cmdCancel() const { return m_cmdCancel; }
    QPushButton *cmdDelete() const { return m_cmdDelete; }
    QPushButton *cmdRefresh() const { return m_cmdRefresh; }
    QPushButton *cmdClose() const { return m_cmdClose; }
    QPushButton *cmdFirst() const { return m_cmdFirst; }
    QPushButton *cmdPrevious() const { return m_cmdPrevious; }
    QPushButton *cmdNext() const { return m_cmdNext; }
    QPushButton *cmdLast() const { return m_cmdLast; }

    // Puts form into the main window and loads it, once the person may see
    // the master data (permission 1, 基本信息查看); otherwise the person has
    // been told why, the form is gone and the result is null. Every way to
    // an editor comes here: the menus, the buttons, the shortcuts and the
    // other screens.
    static QMdiSubWindow *openIn(QMdiArea *area, RecordEditorForm *form);

    // The bound check boxes by index; null for an index the form does not have.
    QCheckBox *chkFields(int index) const { return m_chkFields.value(index); }

    // Opens the editor Editor in the main window, or brings it to the front,
    // handing name over in the pending text that Editor proposes for a new
    // name; an editor already open proposes it too, for an empty name box.
    template<class Editor>
    static Editor *openWithPendingName(QString SessionState::*pending, const QString &name)
    {
        Session().*pending = name;
        Editor *editor = openChild<Editor>();
        if (editor)
            editor->prefillPendingName();
        return editor;
    }
    void prefillPendingName() { prefillName(false); }

    // The commands, as their buttons and the key shortcuts start them.
    // Add and Edit need permission 2 (基本信息新增,修改), Delete permission 4
    // (基本信息删除), and the record set checks them again inside every save
    // and delete, also for text typed while browsing and saved by a move.
    // Delete asks first, naming the row, with 否 as the default answer.
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdClose_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void SetBrowseMode(bool browsing);

protected:
    // db: the connection to read and write through; null means CurrentDb().
    RecordEditorForm(const QString &caption, const QString &loadQuery, SaveStep saveStep,
                     clsCurrentDb *db, QWidget *parent);

    // A bound check box (see RecordForm for the other building blocks).
    QCheckBox *addCheckField(int index, const QString &column, TwipsPlace place);

    // When the pending name is not empty and box is empty, box shows it:
    // after Open, at the end of Add and (with atEdit) at the end of Edit.
    // With Blanks::AreEmpty a box of spaces counts as empty.
    enum class Blanks { AreText, AreEmpty };
    void setNamePrefill(QLineEdit *box, QString SessionState::*pending, bool atEdit, Blanks blanks);

    // Hook points; the template's own steps do nothing here. afterBind comes
    // during Open, between binding the boxes and attaching the grid.
    virtual void afterBind() {}
    virtual void endOfAdd() {}
    virtual void endOfEdit() {}
    // Before Update checks and saves: false stops it, the typed values stay
    // (the instance has told the person why).
    virtual bool startOfUpdate() { return true; }
    // Update saved the row and the form is about to browse again.
    virtual void endOfUpdate() {}
    // Why the current row may not be saved as it stands (a rule of the
    // instance's table); empty when it may. Every save of the row asks,
    // whether Update or a move started it.
    virtual QString rowProblem() const { return QString(); }
    // The box that holds what rowProblem found wrong: Update puts the focus
    // there after the refusal, so the person mends it at once.
    virtual QWidget *problemBox() const { return nullptr; }
    // Runs inside the transaction of every save of the set, after the
    // person's rights are checked; false (the reason in error) refuses the save.
    virtual bool checkBeforeSave(DbConnection &, DbError *) { return true; }
    // Runs for every row a save or delete of the set writes, right after the
    // row's statement and inside the same transaction (after its record in
    // the trail of changes): a write made here goes with the row or not at
    // all; false (the reason in error) fails the save or delete.
    virtual bool afterRowWritten(DbConnection &, const RowChange &, DbError *) { return true; }
    // The position changed. Writes the position label; an override that adds
    // steps calls it.
    void adoPrimaryRS_MoveComplete() override;

    // Back in front, the rows are read again when nothing in them waits to be
    // saved: stock sold or returned on 售书 meanwhile shows on the same row.
    // A row with a change typed in, browsing or editing, stays as it is.
    void onActivate() override;
    void bindFields() override;
    void finishOpen() override;
    QList<QWidget *> extraTabStops() const override;
    bool acceptsNavigationKeys() const override { return !m_isAdding && !m_isEditing; }
    void Form_Resize() override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The current row as the delete question names it.
    QString currentRowName() const;
    // Adding, and the new row holds nothing: no box was typed into and no
    // hook put a value there.
    bool isUntouchedNewRow();
    // Before the form closes or rereads its rows: saves what is pending. When
    // that fails, says why and asks whether to give the changes up (Yes: as
    // Cancel, and true; No: false, and the typed values stay).
    bool settlePendingChanges();
    void prefillName(bool atEdit);
    void focusFields();
    // The column's value in the new row is only what Add carried there.
    bool isCarried(const QString &column) const;

    SaveStep m_saveStep;

    FieldBinder *m_binder = nullptr;
    bool m_isAdding = false;
    bool m_isEditing = false;
    Bookmark m_savedBookmark = 0;
    bool m_rowsJustRead = false; // Open has read them, no activation since

    QMap<int, QCheckBox *> m_chkFields;
    QMap<int, QString> m_chkColumns;
    // What Add carried from the selectors into the new row, by box: no typing.
    QMap<QLineEdit *, QString> m_carried;

    QLineEdit *m_prefillBox = nullptr;
    QString SessionState::*m_prefillPending = nullptr;
    bool m_prefillAtEdit = false;
    Blanks m_prefillBlanks = Blanks::AreText;

    QWidget *m_picButtons = nullptr;
    QWidget *m_picStatBox = nullptr;
    QLabel *m_lblStatus = nullptr;
    QPushButton *m_cmdAdd = nullptr;
    QPushButton *m_cmdUpdate = nullptr;
    QPushButton *m_cmdEdit = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QPushButton *m_cmdDelete = nullptr;
    QPushButton *m_cmdRefresh = nullptr;
    QPushButton *m_cmdClose = nullptr;
    QPushButton *m_cmdFirst = nullptr;
    QPushButton *m_cmdPrevious = nullptr;
    QPushButton *m_cmdNext = nullptr;
    QPushButton *m_cmdLast = nullptr;
};
