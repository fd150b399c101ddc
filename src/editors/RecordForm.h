#pragma once

#include "EditorGrid.h"
#include "RecordSet.h"
#include "SelectorField.h"
#include "Twips.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <memory>

class clsCurrentDb;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QPlainTextEdit;
class QPushButton;
class RecordSetModel;
class usrCombo;

// A child window of the main window over the rows of one query: the record
// set opened on a fixed query when the form loads, the grid Dg that shows it
// and moves its current row, the form's own boxes txtFields(i) with their
// labels lblLabels(i), and selector fields (lookup combos and date pickers)
// standing over hidden boxes. The form sees its keys before its controls: Alt
// and a button's letter presses that button, Esc closes the form, and Home,
// End, the arrows and the page keys move the current row.
//
// The record editor template builds its strips and bound fields on it; the
// sale screen uses it as it is. A form builds its controls in its constructor
// (in the order the required check is to visit them, or puts them in that
// order with setCheckOrder) and adds its steps at the hook points. openIn()
// puts the form into the main window and loads it.
class RecordForm : public QWidget
{
    Q_OBJECT

public:
    ~RecordForm() override;

    // Puts form into a fixed-size child window of area (neither a minimise nor
    // a maximise button, deleted when closed) and loads it. When loading fails
    // the person has been told why, nothing is shown, the form is gone and the
    // result is null.
    static QMdiSubWindow *openIn(QMdiArea *area, RecordForm *form);

    // The child window holding this form, null before openIn().
    QMdiSubWindow *subWindow() const;

    RecordSet *adoPrimaryRS() const { return m_rs.get(); }
    QTableView *Dg() const { return m_dg; }
    EditorGrid *grid() const { return m_dg; }

    // The form's boxes by index (a QLineEdit or a QPlainTextEdit) and the
    // labels; null for an index the form does not have.
    QWidget *txtFields(int index) const { return m_txtFields.value(index); }
    QLabel *lblLabels(int index) const { return m_lblLabels.value(index); }

    // Refills every lookup combo's list (DataShow), in the order they were
    // added; each then shows the current row's value again.
    void refillLists();

protected:
    // db: the connection to read and write through; null means CurrentDb().
    RecordForm(const QString &caption, const QString &loadQuery, clsCurrentDb *db, QWidget *parent);

    // Building blocks; every place and size in twips. A required control
    // carries the Tag "1" that the required check looks for.
    QLineEdit *addTextField(int index, const QString &column, TwipsPlace place,
                            bool required = false);
    // Multi-line, with a vertical scroll bar (remarks, addresses).
    QPlainTextEdit *addMemoField(int index, const QString &column, TwipsPlace place,
                                 bool required = false);
    // A lookup combo listing the first column of source, standing over the
    // hidden box txtFields(index) for column (see SelectorField).
    usrCombo *addLookupField(int index, const QString &column, const QString &source,
                             TwipsPlace place, bool required, SelectorField::Copy copy);
    // The rows of another table that a field names: the table and the column
    // of their names.
    struct NamedRows
    {
        QString table;
        QString nameColumn;
    };
    // A lookup combo listing the names of rows, standing over the hidden box
    // txtFields(index) for column; it puts a name found among them into the
    // row as the row stores it (see SelectorField::setNamedRows).
    usrCombo *addReferenceField(int index, const QString &column, const NamedRows &rows,
                                TwipsPlace place, bool required, SelectorField::Copy copy);
    // A date picker standing over the hidden box txtFields(index).
    QDateEdit *addDateField(int index, const QString &column, TwipsPlace place,
                            SelectorField::Copy copy);
    // A date picker over no box: it keeps the date it shows across moves.
    QDateEdit *addDatePicker(TwipsPlace place);
    // A button of the form's own, in the order of its fields.
    QPushButton *addButton(const char *name, const QString &caption, TwipsPlace place);
    // Auto-sized to its caption.
    QLabel *addLabel(int index, const QString &caption, int leftTw, int topTw);
    // A control of the form's that Tab visits and the first focus may go to,
    // in the order it was added.
    void addToFieldOrder(QWidget *control) { m_fieldOrder << control; }
    // The grid's top stays fixed; its left and width follow the form and it
    // takes the free height (see placeGrid). designHeightTw is its height in
    // the form's design size.
    void setGridPlace(int topTw, int designHeightTw);
    // The required check visits the form's controls in their order among its
    // children; this puts controls, first to last, at the end of that order.
    static void setCheckOrder(const QList<QWidget *> &controls);
    // The form's size before it is fitted into the main window.
    void setDesignSize(int widthTw, int heightTw);
    // The database the form reads and writes: the one it was made with, else CurrentDb().
    clsCurrentDb &database() const;

    // The form's boxes by index and the column each stands for.
    const QMap<int, QWidget *> &textFields() const { return m_txtFields; }
    QString fieldColumn(int index) const { return m_txtColumns.value(index); }
    const QList<SelectorField *> &selectors() const { return m_selectors; }

    // Steps of the form itself, for forms built on this one: bindFields comes
    // during Open right after the record set opened, finishOpen after the
    // after-open hook; extraTabStops follow the grid in the tab order; the
    // navigation keys act only while acceptsNavigationKeys().
    virtual void bindFields() {}
    virtual void finishOpen() {}
    virtual QList<QWidget *> extraTabStops() const { return {}; }
    virtual bool acceptsNavigationKeys() const { return true; }

    // Hook points; the form's own steps do nothing here.
    virtual void afterOpen() {}
    // On activation the look-up lists are read again, so that rows added
    // meanwhile in other screens (categories, groups, levels, members) can be chosen.
    virtual void onActivate() { refillLists(); }
    // The position changed: the selectors show the row. An override that adds
    // steps calls it.
    virtual void adoPrimaryRS_MoveComplete();

    // The moves the keys make: to the first or last row; one row on, and past
    // the end row a beep and back onto it.
    void moveToFirst();
    void moveToLast();
    void moveToNext();
    void moveToPrevious();
    void closeForm();

    // Shows the record set's reason for the failure of the step just taken.
    void showFailure();
    // Every failed save and move comes here with its reason: a message with
    // the information icon. A form may tell it its own way.
    virtual void reportFailure(const DbError &error);
    // Shows the reason when ok is false; returns ok.
    bool succeeded(bool ok);
    bool hasCurrentRow() const;
    // The ID of the current row; 0 when there is none.
    qint64 currentRowId() const;
    // The grid shows the record set as it is; this brings the current row into view.
    void attachGrid();
    void showSelectors();
    // The grid from its top down to bottom (in pixels of the form).
    void placeGrid(int bottom);
    // Lays the form out for its size; an override that adds steps calls placeGrid.
    virtual void Form_Resize();
    // The form's own controls in the order they were added, the hidden ones left out.
    QList<QWidget *> fieldsInOrder() const;
    QWidget *firstField() const;
    void watchChildren(QObject *object);

    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool Form_Load();
    // True when the key was one of the shortcuts and must not reach the control.
    bool Form_KeyDown(QObject *receiver, QKeyEvent *key);
    // The key preview: true when the event is the form's and must go no further.
    bool preview(QObject *watched, QEvent *event);
    QPushButton *mnemonicButton(const QKeyEvent *key) const;
    bool isFirstReceiver(QObject *watched) const;
    // Next and Previous: one row on; past the end row, a beep and back onto it.
    void stepTowards(bool (RecordSet::*past)() const, bool (RecordSet::*step)(),
                     bool (RecordSet::*end)());
    void goToEnd(bool (RecordSet::*move)());
    void sizeGridColumns();
    // Widens the columns to what the rows from firstRow to lastRow hold, up
    // to the grid's width; a column never narrows meanwhile.
    void widenGridColumns(int firstRow, int lastRow);
    int widestGridColumn() const;
    void setTabChain();
    // A navigation key would act a second time in receiver.
    bool movesAgainIn(QObject *receiver) const;

    QString m_caption;
    QString m_loadQuery;
    clsCurrentDb *m_db;

    std::unique_ptr<RecordSet> m_rs;
    RecordSetModel *m_model = nullptr;

    QMap<int, QWidget *> m_txtFields;
    QMap<int, QString> m_txtColumns;
    QMap<int, QLabel *> m_lblLabels;
    QList<SelectorField *> m_selectors;
    QList<QWidget *> m_fieldOrder;

    EditorGrid *m_dg = nullptr;
    int m_gridTopTw = 0;
    int m_gridHeightTw = 0;
};
