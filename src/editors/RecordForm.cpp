#include "RecordForm.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "Desktop.h"
#include "FieldValue.h"
#include "FormServices.h"
#include "Messages.h"
#include "Permission.h"
#include "RecordSetModel.h"
#include "Session.h"
#include "clsCurrentDb.h"
#include "usrCombo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace {

QString loadFailedText(const QString &caption, const QString &reason)
{
    return QStringLiteral("窗口“%1”无法打开:%2").arg(caption, reason);
}

// The date picker of a form: Tab leaves it, as it leaves every other field,
// instead of stepping through its day, month and year (the arrow keys do).
class DatePicker : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

// The shift state of the form's key table (ShiftOf: 1 Shift, 2 Ctrl, 4 Alt;
// the keypad flag of an arrow key does not count).
constexpr short ShiftCtrl = 2;
constexpr short ShiftAlt = 4;

} // namespace

RecordForm::RecordForm(const QString &caption, const QString &loadQuery, clsCurrentDb *db,
                       QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_loadQuery(loadQuery)
    , m_db(db)
{
    setWindowTitle(caption);

    m_dg = new EditorGrid(this);
    m_dg->setObjectName(QStringLiteral("Dg"));
    // The grid only shows the rows and moves the current row; every change goes
    // through the bound boxes and the commands.
    m_dg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_dg->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dg->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dg->verticalHeader()->hide();
    m_dg->verticalHeader()->setDefaultSectionSize(Pixels(285));

    // What every editor has: the ID box, never shown and never written by a
    // form, and the hint about the "*" of the labels.
    addTextField(0, QStringLiteral("ID"), {0, 0, 1095, 300})->hide();
    m_txtFields.value(0)->setEnabled(false);
    addLabel(0, QStringLiteral("标签前有*的项目为必添项"), 120, 90);

    setDesignSize(6000, 4305);
    watchChildren(this);
}

RecordForm::~RecordForm()
{
    // The grid lets go of the record set before it goes.
    m_dg->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

QMdiSubWindow *RecordForm::openIn(QMdiArea *area, RecordForm *form)
{
    // A fixed border and no minimise or maximise button; double clicks on the
    // title do nothing without them.
    const Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                  Qt::MSWindowsFixedSizeDialogHint;
    QMdiSubWindow *window = area->addSubWindow(form, flags);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->adjustSize();
    WhenActivatedAgain(
        form, [form] { form->onActivate(); }, FirstActivation::Counted);
    if (!form->Form_Load()) {
        delete window; // and the form with it
        return nullptr;
    }
    form->setTabChain();
    PressButtonsWithEnter(form);
    window->show();
    if (QWidget *first = form->firstField())
        first->setFocus(Qt::OtherFocusReason);
    return window;
}

QMdiSubWindow *RecordForm::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

QLineEdit *RecordForm::addTextField(int index, const QString &column, TwipsPlace place,
                                    bool required)
{
    auto *box = new QLineEdit(this);
    m_fieldOrder << box;
    box->setObjectName(QStringLiteral("txtFields(%1)").arg(index));
    box->setGeometry(place.pixels());
    if (required)
        box->setProperty("Tag", QStringLiteral("1"));
    m_txtFields.insert(index, box);
    m_txtColumns.insert(index, column);
    return box;
}

QPlainTextEdit *RecordForm::addMemoField(int index, const QString &column, TwipsPlace place,
                                         bool required)
{
    auto *box = new QPlainTextEdit(this);
    m_fieldOrder << box;
    box->setObjectName(QStringLiteral("txtFields(%1)").arg(index));
    box->setGeometry(place.pixels());
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setTabChangesFocus(true);
    if (required)
        box->setProperty("Tag", QStringLiteral("1"));
    m_txtFields.insert(index, box);
    m_txtColumns.insert(index, column);
    return box;
}

usrCombo *RecordForm::addLookupField(int index, const QString &column, const QString &source,
                                     TwipsPlace place, bool required, SelectorField::Copy copy)
{
    auto *combo = new usrCombo(this);
    m_fieldOrder << combo;
    combo->setGeometry(place.pixels());
    combo->setDataSource(source);
    // The lists come from the database the form edits.
    combo->setConnection(m_db);
    if (required)
        combo->setProperty("Tag", QStringLiteral("1"));
    QLineEdit *box = addTextField(index, column, place);
    box->hide();
    m_selectors << new SelectorField(box, combo, copy, this);
    return combo;
}

usrCombo *RecordForm::addReferenceField(int index, const QString &column, const NamedRows &rows,
                                        TwipsPlace place, bool required, SelectorField::Copy copy)
{
    usrCombo *combo = addLookupField(index, column,
                                     QStringLiteral("Select ") + rows.nameColumn +
                                         QStringLiteral(" from ") + rows.table,
                                     place, required, copy);
    m_selectors.last()->setNamedRows(m_db, rows.table, rows.nameColumn);
    return combo;
}

QDateEdit *RecordForm::addDatePicker(TwipsPlace place)
{
    auto *picker = new DatePicker(this);
    m_fieldOrder << picker;
    picker->setGeometry(place.pixels());
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(ShortDateFormat());
    return picker;
}

QDateEdit *RecordForm::addDateField(int index, const QString &column, TwipsPlace place,
                                    SelectorField::Copy copy)
{
    QDateEdit *picker = addDatePicker(place);
    QLineEdit *box = addTextField(index, column, place);
    box->hide();
    m_selectors << new SelectorField(box, picker, copy, this);
    return picker;
}

QPushButton *RecordForm::addButton(const char *name, const QString &caption, TwipsPlace place)
{
    auto *button = new QPushButton(caption, this);
    m_fieldOrder << button;
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place.pixels());
    return button;
}

QLabel *RecordForm::addLabel(int index, const QString &caption, int leftTw, int topTw)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("lblLabels(%1)").arg(index));
    label->move(Pixels(leftTw), Pixels(topTw));
    label->adjustSize();
    m_lblLabels.insert(index, label);
    return label;
}

void RecordForm::setGridPlace(int topTw, int designHeightTw)
{
    m_gridTopTw = topTw;
    m_gridHeightTw = designHeightTw;
    m_dg->setGeometry(0, Pixels(topTw), width(), Pixels(designHeightTw));
}

void RecordForm::setCheckOrder(const QList<QWidget *> &controls)
{
    for (QWidget *control : controls)
        control->raise();
}

void RecordForm::setDesignSize(int widthTw, int heightTw)
{
    resize(Pixels(widthTw), Pixels(heightTw));
}

void RecordForm::refillLists()
{
    for (SelectorField *selector : std::as_const(m_selectors)) {
        if (selector->combo())
            selector->combo()->DataShow();
    }
}

void RecordForm::showSelectors()
{
    for (SelectorField *selector : std::as_const(m_selectors))
        selector->showRow();
}

clsCurrentDb &RecordForm::database() const
{
    return m_db ? *m_db : CurrentDb();
}

bool RecordForm::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);

    clsCurrentDb &db = database();
    m_rs = db.OpenRecordset(m_loadQuery, CursorType::Keyset, LockType::Optimistic);
    if (!m_rs) {
        ShowMessage(loadFailedText(m_caption, db.lastError().message), Desktop::Information);
        return false;
    }
    connect(m_rs.get(), &RecordSet::moveComplete, this, &RecordForm::adoPrimaryRS_MoveComplete);

    bindFields();

    m_model = new RecordSetModel(m_rs.get());
    m_dg->setModel(m_model);
    // Picking a row in the grid is a move: a pending row is saved first, and
    // when that fails the grid goes back to the row the set stays on.
    m_model->attachSelectionModel(m_dg->selectionModel());
    connect(m_model, &RecordSetModel::moveFailed, this,
            [this](const DbError &error) { reportFailure(error); });

    sizeGridColumns();
    connect(m_rs.get(), &RecordSet::reset, this, &RecordForm::sizeGridColumns);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                widenGridColumns(from.row(), to.row());
            });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { widenGridColumns(first, last); });

    afterOpen();
    finishOpen();
    // The position shows from the start.
    if (hasCurrentRow())
        adoPrimaryRS_MoveComplete();
    return true;
}

void RecordForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void RecordForm::Form_Resize()
{
    placeGrid(height());
}

void RecordForm::placeGrid(int bottom)
{
    const int gridTop = Pixels(m_gridTopTw);
    m_dg->setGeometry(0, gridTop, width(), qMax(0, bottom - gridTop));
}

void RecordForm::closeEvent(QCloseEvent *event)
{
    // The screen's mouse pointer goes back to the default pointer.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    event->accept();
}

void RecordForm::watchChildren(QObject *object)
{
    for (QObject *child : object->children()) {
        if (!child->isWidgetType())
            continue;
        child->installEventFilter(this);
        watchChildren(child);
    }
}

bool RecordForm::isFirstReceiver(QObject *watched) const
{
    // A key event goes to the focused control first and then up through its
    // parents; the form acts once, where it arrives, and not for popups (a
    // combo's list) that are windows of their own.
    QWidget *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != window())
        return false;
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus)))
        return widget == focus;
    return widget == this;
}

bool RecordForm::preview(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // Controls made later (a combo's parts, a form's late additions)
        // are watched too.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (child->isWidgetType()) {
            child->installEventFilter(this);
            watchChildren(child);
        }
        return false;
    }
    case QEvent::ShortcutOverride:
        // Alt and the letter of one of the form's buttons is the form's own
        // while the focus is in it, ahead of the main window's menus.
        if (isFirstReceiver(watched) && mnemonicButton(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        return isFirstReceiver(watched) && Form_KeyDown(watched, static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

bool RecordForm::eventFilter(QObject *watched, QEvent *event)
{
    return preview(watched, event) || QWidget::eventFilter(watched, event);
}

bool RecordForm::event(QEvent *event)
{
    return preview(this, event) || QWidget::event(event);
}

QPushButton *RecordForm::mnemonicButton(const QKeyEvent *key) const
{
    if (ShiftOf(key->modifiers()) != ShiftAlt)
        return nullptr;
    const QKeySequence pressed(key->key() | Qt::AltModifier);
    for (QPushButton *button : findChildren<QPushButton *>()) {
        if (button->isVisibleTo(this) && button->isEnabled() && isVisible() &&
            QKeySequence::mnemonic(button->text()) == pressed)
            return button;
    }
    return nullptr;
}

bool RecordForm::Form_KeyDown(QObject *receiver, QKeyEvent *key)
{
    if (QPushButton *button = mnemonicButton(key)) {
        if (button->focusPolicy() != Qt::NoFocus)
            button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        return true;
    }
    if (!acceptsNavigationKeys())
        return false;

    const bool exactlyCtrl = ShiftOf(key->modifiers()) == ShiftCtrl;
    void (RecordForm::*action)() = nullptr;
    switch (key->key()) {
    case Qt::Key_Escape:
        action = &RecordForm::closeForm;
        break;
    case Qt::Key_End:
        action = &RecordForm::moveToLast;
        break;
    case Qt::Key_Home:
        action = &RecordForm::moveToFirst;
        break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        action = exactlyCtrl ? &RecordForm::moveToFirst : &RecordForm::moveToPrevious;
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        action = exactlyCtrl ? &RecordForm::moveToLast : &RecordForm::moveToNext;
        break;
    default:
        return false;
    }
    const bool keepKey = key->key() != Qt::Key_Escape && movesAgainIn(receiver);
    (this->*action)();
    // The key goes on to the focused control, except in the grid, where it
    // would move the current row a second time, and in a selector, where it
    // would change the value of the row just reached.
    return keepKey;
}

bool RecordForm::hasCurrentRow() const
{
    return m_rs && m_rs->currentRow() >= 0;
}

qint64 RecordForm::currentRowId() const
{
    return hasCurrentRow() ? m_rs->value(QStringLiteral("ID")).toLongLong() : 0;
}

void RecordForm::showFailure()
{
    const DbError error = m_rs ? m_rs->lastError() : DbError();
    if (error.isError())
        reportFailure(error);
}

void RecordForm::reportFailure(const DbError &error)
{
    if (TellIfSignedOut(error))
        return;
    ShowMessage(error.message, Desktop::Information);
}

bool RecordForm::succeeded(bool ok)
{
    if (!ok)
        showFailure();
    return ok;
}

void RecordForm::closeForm()
{
    if (QMdiSubWindow *window = subWindow())
        window->close();
    else
        close();
}

void RecordForm::goToEnd(bool (RecordSet::*move)())
{
    // An empty set has no end to go to; that is nothing to tell.
    if (m_rs && m_rs->recordCount() > 0 && succeeded((m_rs.get()->*move)()))
        attachGrid();
}

void RecordForm::stepTowards(bool (RecordSet::*past)() const, bool (RecordSet::*step)(),
                             bool (RecordSet::*end)())
{
    if (!m_rs)
        return;
    RecordSet &rs = *m_rs;
    if (!(rs.*past)() && !succeeded((rs.*step)()))
        return;
    if ((rs.*past)() && rs.recordCount() > 0) {
        Desktop::instance().beep();
        if (!succeeded((rs.*end)()))
            return;
    }
    attachGrid();
}

void RecordForm::moveToFirst()
{
    goToEnd(&RecordSet::moveFirst);
}

void RecordForm::moveToLast()
{
    goToEnd(&RecordSet::moveLast);
}

void RecordForm::moveToNext()
{
    stepTowards(&RecordSet::isEof, &RecordSet::moveNext, &RecordSet::moveLast);
}

void RecordForm::moveToPrevious()
{
    stepTowards(&RecordSet::isBof, &RecordSet::movePrevious, &RecordSet::moveFirst);
}

void RecordForm::adoPrimaryRS_MoveComplete()
{
    showSelectors();
}

QList<QWidget *> RecordForm::fieldsInOrder() const
{
    QList<QWidget *> fields;
    for (QWidget *control : m_fieldOrder) {
        if (control->isVisibleTo(this))
            fields << control;
    }
    return fields;
}

QWidget *RecordForm::firstField() const
{
    const QList<QWidget *> fields = fieldsInOrder();
    return fields.isEmpty() ? nullptr : fields.first();
}

void RecordForm::setTabChain()
{
    // The boxes as the form lays them out, then the form's own buttons (a
    // 新增 beside a combo would take the title, quantity and price meant for
    // the boxes after it), then the grid, then what the form adds after it:
    // Tab goes through what the person fills in first.
    QList<QWidget *> chain;
    QList<QWidget *> buttons;
    for (QWidget *field : fieldsInOrder())
        (qobject_cast<QPushButton *>(field) ? buttons : chain) << field;
    chain << buttons << m_dg << extraTabStops();
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool RecordForm::movesAgainIn(QObject *receiver) const
{
    if (receiver == m_dg)
        return true;
    auto *widget = qobject_cast<QWidget *>(receiver);
    for (const SelectorField *selector : m_selectors) {
        if (widget &&
            (widget == selector->selector() || selector->selector()->isAncestorOf(widget)))
            return true;
    }
    return false;
}

int RecordForm::widestGridColumn() const
{
    // No column grows past the grid's width: a long remark does not push the
    // others out of sight. A narrow grid still gives a column some room.
    return qMax(Pixels(4500), m_dg->viewport()->width());
}

void RecordForm::sizeGridColumns()
{
    // Wide enough for what the first rows hold.
    m_dg->resizeColumnsToContents();
    for (int column = 0; column < m_dg->horizontalHeader()->count(); ++column) {
        if (m_dg->columnWidth(column) > widestGridColumn())
            m_dg->setColumnWidth(column, widestGridColumn());
    }
}

void RecordForm::widenGridColumns(int firstRow, int lastRow)
{
    // A row saved or added with a longer text than the columns were sized
    // for is seen whole; the columns never narrow meanwhile.
    const QAbstractItemModel *model = m_dg->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        int needed = m_dg->columnWidth(column);
        // As the grid sizes a column to its content: a cell's own width and
        // the grid line, without which the text is cut by a pixel and elided.
        const int line = m_dg->showGrid() ? 1 : 0;
        for (int row = firstRow; row <= lastRow; ++row)
            needed = qMax(needed, m_dg->sizeHintForIndex(model->index(row, column)).width() + line);
        needed = qMin(needed, qMax(widestGridColumn(), m_dg->columnWidth(column)));
        if (needed > m_dg->columnWidth(column))
            m_dg->setColumnWidth(column, needed);
    }
}

void RecordForm::attachGrid()
{
    // The grid shows the record set as it is, and its current row follows the
    // set's position; attaching it again only brings that row into view.
    if (m_dg->model())
        m_dg->scrollTo(m_dg->currentIndex());
}
