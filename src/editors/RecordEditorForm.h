#pragma once

#include "ChildWindows.h"
#include "EditorGrid.h"
#include "RecordSet.h"
#include "SelectorField.h"
#include "Session.h"
#include "Twips.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <memory>

class clsCurrentDb;
class FieldBinder;
class QCheckBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class RecordSetModel;
class usrCombo;

// The template of the master-data editors and of the sale screen: a child
// window of the main window that edits the rows of one table through a record
// set opened on a fixed query. The current row shows in bound boxes, all rows
// in the grid Dg; picButtons holds the commands, picStatBox the navigation
// buttons around the position label.
//
// The template builds what every editor has: the strips, the grid, the hidden
// ID box txtFields(0) and the label lblLabels(0) "标签前有*的项目为必添项". An
// instance builds its own controls in its constructor (in the order its
// required check is to visit them, or puts them in that order with
// setCheckOrder) and adds its steps at the hook points. openIn() puts the form
// into the main window and loads it.
class RecordEditorForm : public QWidget
{
    Q_OBJECT

public:
    // What Update saves, chosen by the instance. Every editor writes an edited
    // row at Update, so SaveCurrent and None differ only in intent.
    enum class SaveStep { SaveAll, SaveCurrent, None };

    ~RecordEditorForm() override;

    // Puts form into a fixed-size child window of area (neither a minimise nor
    // a maximise button, deleted when closed) and loads it. When loading fails
    // the person has been told why, nothing is shown, the form is gone and the
    // result is null.
    static QMdiSubWindow *openIn(QMdiArea *area, RecordEditorForm *form);

    // The child window holding this form, null before openIn().
    QMdiSubWindow *subWindow() const;

    RecordSet *adoPrimaryRS() const { return m_rs.get(); }
    bool IsAdding() const { return m_isAdding; }
    bool IsEditing() const { return m_isEditing; }
    Bookmark SavedBookmark() const { return m_savedBookmark; }

    QTableView *Dg() const { return m_dg; }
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

    // The bound boxes by index (a QLineEdit or a QPlainTextEdit), the check
    // boxes and the labels; null for an index the form does not have.
    QWidget *txtFields(int index) const { return m_txtFields.value(index); }
    QCheckBox *chkFields(int index) const { return m_chkFields.value(index); }
    QLabel *lblLabels(int index) const { return m_lblLabels.value(index); }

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
    // Refills every lookup combo's list (DataShow), in the order they were
    // added; each then shows the current row's value again.
    void refillLists();

protected:
    // db: the connection to read and write through; null means CurrentDb().
    RecordEditorForm(const QString &caption, const QString &loadQuery, SaveStep saveStep,
                     clsCurrentDb *db, QWidget *parent);

    // Building blocks for the instances; every place and size in twips. A
    // required control carries the Tag "1" that the required check looks for.
    QLineEdit *addTextField(int index, const QString &column, TwipsPlace place,
                            bool required = false);
    // Multi-line, with a vertical scroll bar (remarks, addresses).
    QPlainTextEdit *addMemoField(int index, const QString &column, TwipsPlace place,
                                 bool required = false);
    QCheckBox *addCheckField(int index, const QString &column, TwipsPlace place);
    // A lookup combo listing the first column of source, standing over the
    // hidden box txtFields(index) bound to column (see SelectorField).
    usrCombo *addLookupField(int index, const QString &column, const QString &source,
                             TwipsPlace place, bool required, SelectorField::Copy copy);
    // A date picker standing over the hidden box txtFields(index).
    QDateEdit *addDateField(int index, const QString &column, TwipsPlace place,
                            SelectorField::Copy copy);
    // A date picker bound to nothing: it keeps the date it shows across moves.
    QDateEdit *addDatePicker(TwipsPlace place);
    // A button of the form's own (not one of the strips' commands).
    QPushButton *addButton(const char *name, const QString &caption, TwipsPlace place);
    // Auto-sized to its caption.
    QLabel *addLabel(int index, const QString &caption, int leftTw, int topTw);
    // The grid's top stays fixed; its left and width follow the form and it
    // takes the free height down to the button strip. designHeightTw is its
    // height in the form's design size.
    void setGridPlace(int topTw, int designHeightTw);
    // The required check visits the form's controls in their order among its
    // children; this puts controls, first to last, at the end of that order.
    static void setCheckOrder(const QList<QWidget *> &controls);

    // When the pending name is not empty and box is empty, box shows it:
    // after Open, at the end of Add and (with atEdit) at the end of Edit.
    // With Blanks::AreEmpty a box of spaces counts as empty.
    enum class Blanks { AreText, AreEmpty };
    void setNamePrefill(QLineEdit *box, QString SessionState::*pending, bool atEdit, Blanks blanks);
    // The form's size before it is fitted into the main window.
    void setDesignSize(int widthTw, int heightTw);
    // The sale screen shows the record set in the grid only.
    void setFieldsBound(bool bound) { m_fieldsBound = bound; }
    // The database the form reads and writes: the one it was made with, else CurrentDb().
    clsCurrentDb &database() const;

    // Hook points; the template's own steps do nothing here. afterBind comes
    // during Open, between binding the boxes and attaching the grid.
    virtual void afterBind() {}
    virtual void afterOpen() {}
    // On activation the look-up lists are read again, so that rows added
    // meanwhile in other editors (categories, groups, levels, members) can be chosen.
    virtual void onActivate() { refillLists(); }
    virtual void endOfAdd() {}
    virtual void endOfEdit() {}
    virtual void startOfUpdate() {}
    // The position changed. Writes the position label; an override that adds
    // steps calls it.
    virtual void adoPrimaryRS_MoveComplete();

    // Shows the record set's reason for the failure of the step just taken.
    void showFailure();
    // Every failed save and move comes here with its reason: a message with
    // the information icon. An instance may tell it its own way.
    virtual void reportFailure(const DbError &error);

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool Form_Load();
    void Form_Resize();
    // True when the key was one of the shortcuts and must not reach the control.
    bool Form_KeyDown(QObject *receiver, QKeyEvent *key);
    // The key preview: true when the event is the form's and must go no further.
    bool preview(QObject *watched, QEvent *event);
    QPushButton *mnemonicButton(const QKeyEvent *key) const;
    bool isFirstReceiver(QObject *watched) const;
    void watchChildren(QObject *object);
    void attachGrid();
    // Shows the reason when ok is false; returns ok.
    bool succeeded(bool ok);
    // First and Last.
    void goToEnd(bool (RecordSet::*move)());
    // Next and Previous: one row on; past the end row, a beep and back onto it.
    void stepTowards(bool (RecordSet::*past)() const, bool (RecordSet::*step)(),
                     bool (RecordSet::*end)());
    bool hasCurrentRow() const;
    // Adding, and the new row holds nothing: no box was typed into and no
    // hook put a value there.
    bool isUntouchedNewRow();
    // Before the form closes or rereads its rows: saves what is pending. When
    // that fails, says why and asks whether to give the changes up (Yes: as
    // Cancel, and true; No: false, and the typed values stay).
    bool settlePendingChanges();
    void subWindowActivated(QMdiSubWindow *window);
    void prefillName(bool atEdit);
    void showSelectors();
    void sizeGridColumns();
    void widenGridColumns(int firstRow, int lastRow);
    // The form's own controls in the order they were added, the hidden ones left out.
    QList<QWidget *> fieldsInOrder() const;
    QWidget *firstField() const;
    void setTabChain();
    void focusFields();
    // A navigation key would act a second time in receiver.
    bool movesAgainIn(QObject *receiver) const;
    // The column's value in the new row is only what Add carried there.
    bool isCarried(const QString &column) const;

    QString m_caption;
    QString m_loadQuery;
    SaveStep m_saveStep;
    clsCurrentDb *m_db;
    bool m_fieldsBound = true;

    std::unique_ptr<RecordSet> m_rs;
    RecordSetModel *m_model = nullptr;
    FieldBinder *m_binder = nullptr;
    bool m_isAdding = false;
    bool m_isEditing = false;
    Bookmark m_savedBookmark = 0;
    bool m_wasActive = false;

    QMap<int, QWidget *> m_txtFields;
    QMap<int, QString> m_txtColumns;
    QMap<int, QCheckBox *> m_chkFields;
    QMap<int, QString> m_chkColumns;
    QMap<int, QLabel *> m_lblLabels;
    QList<SelectorField *> m_selectors;
    QList<QWidget *> m_fieldOrder;
    // What Add carried from the selectors into the new row, by box: no typing.
    QMap<QLineEdit *, QString> m_carried;

    QLineEdit *m_prefillBox = nullptr;
    QString SessionState::*m_prefillPending = nullptr;
    bool m_prefillAtEdit = false;
    Blanks m_prefillBlanks = Blanks::AreText;

    EditorGrid *m_dg = nullptr;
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
    int m_gridTopTw = 0;
    int m_gridHeightTw = 0;
};
