#include "RecordEditorForm.h"

#include "Captions.h"
#include "ChildWindows.h"
#include "Desktop.h"
#include "FieldBinder.h"
#include "FieldValue.h"
#include "FormServices.h"
#include "Messages.h"
#include "RecordSetModel.h"
#include "Session.h"
#include "clsCurrentDb.h"
#include "usrCombo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace {

QString loadFailedText(const QString &caption, const QString &reason)
{
    return QStringLiteral("窗口“%1”无法打开:%2").arg(caption, reason);
}

QString giveUpText(const QString &reason)
{
    return reason + QStringLiteral("\r\n") +
           QStringLiteral("要放弃这些修改吗?选“是”不保存这些修改,选“否”回到窗口继续修改。");
}

// The navigation buttons carry arrow pictures and no caption.
enum class Arrow { First, Previous, Next, Last };

QIcon arrowIcon(Arrow arrow)
{
    QPixmap pixmap(QSize(12, 10) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const bool left = arrow == Arrow::First || arrow == Arrow::Previous;
    const bool bar = arrow == Arrow::First || arrow == Arrow::Last;
    QPainterPath triangle;
    if (left) {
        triangle.moveTo(9.5, 1);
        triangle.lineTo(9.5, 9);
        triangle.lineTo(3.5, 5);
    } else {
        triangle.moveTo(2.5, 1);
        triangle.lineTo(2.5, 9);
        triangle.lineTo(8.5, 5);
    }
    triangle.closeSubpath();
    p.drawPath(triangle);
    if (bar)
        p.drawRect(QRectF(left ? 1.5 : 9, 1, 1.5, 8));
    return QIcon(pixmap);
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

RecordEditorForm::RecordEditorForm(const QString &caption, const QString &loadQuery,
                                   SaveStep saveStep, clsCurrentDb *db, QWidget *parent)
    : QWidget(parent)
    , m_caption(caption)
    , m_loadQuery(loadQuery)
    , m_saveStep(saveStep)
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

    m_picButtons = new QWidget(this);
    m_picButtons->setObjectName(QStringLiteral("picButtons"));
    m_picStatBox = new QWidget(this);
    m_picStatBox->setObjectName(QStringLiteral("picStatBox"));

    auto command = [this](const char *name, const QString &text, int leftTw, bool visible,
                          void (RecordEditorForm::*handler)()) {
        auto *button = new QPushButton(text, m_picButtons);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(TwipsRect(leftTw, 0, 1095, 300));
        // The form presses its buttons for Alt and the letter itself (see
        // Form_KeyDown): as shortcuts of the main window they would clash with
        // its menus and with the buttons of the other editors, and then none fires.
        button->setShortcut(QKeySequence());
        button->setVisible(visible);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    m_cmdAdd =
        command("cmdAdd", QStringLiteral("添加(&A)"), 59, true, &RecordEditorForm::cmdAdd_Click);
    m_cmdUpdate = command("cmdUpdate", QStringLiteral("更新(&U)"), 59, false,
                          &RecordEditorForm::cmdUpdate_Click);
    m_cmdEdit = command("cmdEdit", QStringLiteral("编辑(&E)"), 1213, true,
                        &RecordEditorForm::cmdEdit_Click);
    m_cmdCancel = command("cmdCancel", QStringLiteral("取消(&C)"), 1213, false,
                          &RecordEditorForm::cmdCancel_Click);
    m_cmdDelete = command("cmdDelete", QStringLiteral("删除(&D)"), 2367, true,
                          &RecordEditorForm::cmdDelete_Click);
    m_cmdRefresh = command("cmdRefresh", QStringLiteral("刷新(&R)"), 3521, true,
                           &RecordEditorForm::cmdRefresh_Click);
    m_cmdClose = command("cmdClose", QStringLiteral("关闭(&C)"), 4675, true,
                         &RecordEditorForm::cmdClose_Click);

    auto navigation = [this](const char *name, Arrow arrow, int leftTw,
                             void (RecordEditorForm::*handler)()) {
        auto *button = new QPushButton(m_picStatBox);
        button->setObjectName(QLatin1String(name));
        button->setIcon(arrowIcon(arrow));
        button->setIconSize(QSize(12, 10));
        button->setGeometry(TwipsRect(leftTw, 0, 345, 300));
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    m_cmdFirst = navigation("cmdFirst", Arrow::First, 0, &RecordEditorForm::cmdFirst_Click);
    m_cmdPrevious =
        navigation("cmdPrevious", Arrow::Previous, 345, &RecordEditorForm::cmdPrevious_Click);
    m_lblStatus = new QLabel(m_picStatBox);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setGeometry(TwipsRect(690, 0, 3360, 285));
    m_lblStatus->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_lblStatus->setAutoFillBackground(true);
    QPalette white = m_lblStatus->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_lblStatus->setPalette(white);
    m_cmdNext = navigation("cmdNext", Arrow::Next, 4050, &RecordEditorForm::cmdNext_Click);
    m_cmdLast = navigation("cmdLast", Arrow::Last, 4390, &RecordEditorForm::cmdLast_Click);

    // What every editor has: the ID box, never shown and never written by a
    // form, and the hint about the "*" of the labels.
    addTextField(0, QStringLiteral("ID"), {0, 0, 1095, 300})->hide();
    m_txtFields.value(0)->setEnabled(false);
    addLabel(0, QStringLiteral("标签前有*的项目为必添项"), 120, 90);

    setDesignSize(6000, 4305);
    watchChildren(this);
}

RecordEditorForm::~RecordEditorForm()
{
    // The views and the binder let go of the record set before it goes.
    delete m_binder;
    m_binder = nullptr;
    m_dg->setModel(nullptr);
    delete m_model;
    m_model = nullptr;
}

QMdiSubWindow *RecordEditorForm::openIn(QMdiArea *area, RecordEditorForm *form)
{
    // A fixed border and no minimise or maximise button; double clicks on the
    // title do nothing without them.
    const Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                  Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                  Qt::MSWindowsFixedSizeDialogHint;
    QMdiSubWindow *window = area->addSubWindow(form, flags);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->adjustSize();
    connect(area, &QMdiArea::subWindowActivated, form, &RecordEditorForm::subWindowActivated);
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

QMdiSubWindow *RecordEditorForm::subWindow() const
{
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

QLineEdit *RecordEditorForm::addTextField(int index, const QString &column, TwipsPlace place,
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

QPlainTextEdit *RecordEditorForm::addMemoField(int index, const QString &column, TwipsPlace place,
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

QCheckBox *RecordEditorForm::addCheckField(int index, const QString &column, TwipsPlace place)
{
    auto *box = new QCheckBox(this);
    m_fieldOrder << box;
    box->setObjectName(QStringLiteral("chkFields(%1)").arg(index));
    box->setGeometry(place.pixels());
    m_chkFields.insert(index, box);
    m_chkColumns.insert(index, column);
    return box;
}

usrCombo *RecordEditorForm::addLookupField(int index, const QString &column, const QString &source,
                                           TwipsPlace place, bool required,
                                           SelectorField::Copy copy)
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

QDateEdit *RecordEditorForm::addDatePicker(TwipsPlace place)
{
    auto *picker = new DatePicker(this);
    m_fieldOrder << picker;
    picker->setGeometry(place.pixels());
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(ShortDateFormat());
    return picker;
}

QDateEdit *RecordEditorForm::addDateField(int index, const QString &column, TwipsPlace place,
                                          SelectorField::Copy copy)
{
    QDateEdit *picker = addDatePicker(place);
    QLineEdit *box = addTextField(index, column, place);
    box->hide();
    m_selectors << new SelectorField(box, picker, copy, this);
    return picker;
}

QPushButton *RecordEditorForm::addButton(const char *name, const QString &caption, TwipsPlace place)
{
    auto *button = new QPushButton(caption, this);
    m_fieldOrder << button;
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place.pixels());
    return button;
}

QLabel *RecordEditorForm::addLabel(int index, const QString &caption, int leftTw, int topTw)
{
    auto *label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("lblLabels(%1)").arg(index));
    label->move(Pixels(leftTw), Pixels(topTw));
    label->adjustSize();
    m_lblLabels.insert(index, label);
    return label;
}

void RecordEditorForm::setGridPlace(int topTw, int designHeightTw)
{
    m_gridTopTw = topTw;
    m_gridHeightTw = designHeightTw;
    m_dg->setGeometry(0, Pixels(topTw), width(), Pixels(designHeightTw));
}

void RecordEditorForm::setCheckOrder(const QList<QWidget *> &controls)
{
    for (QWidget *control : controls)
        control->raise();
}

void RecordEditorForm::setDesignSize(int widthTw, int heightTw)
{
    resize(Pixels(widthTw), Pixels(heightTw));
}

void RecordEditorForm::setNamePrefill(QLineEdit *box, QString SessionState::*pending, bool atEdit,
                                      Blanks blanks)
{
    m_prefillBox = box;
    m_prefillPending = pending;
    m_prefillAtEdit = atEdit;
    m_prefillBlanks = blanks;
}

void RecordEditorForm::prefillName(bool atEdit)
{
    if (!m_prefillBox || (atEdit && !m_prefillAtEdit))
        return;
    const QString &pending = Session().*m_prefillPending;
    // Only blanks are trimmed: a name of other white space counts as typed.
    const QString text = m_prefillBlanks == Blanks::AreEmpty ? TrimSpaces(m_prefillBox->text())
                                                             : m_prefillBox->text();
    if (text.isEmpty() && !pending.isEmpty())
        m_prefillBox->setText(pending);
}

void RecordEditorForm::refillLists()
{
    for (SelectorField *selector : std::as_const(m_selectors)) {
        if (selector->combo())
            selector->combo()->DataShow();
    }
}

void RecordEditorForm::showSelectors()
{
    for (SelectorField *selector : std::as_const(m_selectors))
        selector->showRow();
}

clsCurrentDb &RecordEditorForm::database() const
{
    return m_db ? *m_db : CurrentDb();
}

bool RecordEditorForm::Form_Load()
{
    StampCaptions();
    FitToMainWindow(this);

    clsCurrentDb &db = database();
    m_rs = db.OpenRecordset(m_loadQuery, CursorType::Keyset, LockType::Optimistic);
    if (!m_rs) {
        ShowMessage(loadFailedText(m_caption, db.lastError().message), Desktop::Information);
        return false;
    }
    connect(m_rs.get(), &RecordSet::moveComplete, this,
            &RecordEditorForm::adoPrimaryRS_MoveComplete);

    if (m_fieldsBound) {
        m_binder = new FieldBinder(m_rs.get());
        for (auto it = m_txtFields.cbegin(); it != m_txtFields.cend(); ++it) {
            const QByteArray property =
                qobject_cast<QPlainTextEdit *>(it.value()) ? "plainText" : "text";
            m_binder->bind(it.value(), m_txtColumns.value(it.key()), property);
        }
        for (auto it = m_chkFields.cbegin(); it != m_chkFields.cend(); ++it)
            m_binder->bind(it.value(), m_chkColumns.value(it.key()), "checked");
    }

    afterBind();

    m_model = new RecordSetModel(m_rs.get());
    m_dg->setModel(m_model);
    // Picking a row in the grid is a move: a pending row is saved first, and
    // when that fails the grid goes back to the row the set stays on.
    m_model->attachSelectionModel(m_dg->selectionModel());
    connect(m_model, &RecordSetModel::moveFailed, this,
            [this](const DbError &error) { reportFailure(error); });

    sizeGridColumns();
    connect(m_rs.get(), &RecordSet::reset, this, &RecordEditorForm::sizeGridColumns);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                widenGridColumns(from.row(), to.row());
            });
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) { widenGridColumns(first, last); });

    afterOpen();
    prefillName(false);
    // The label shows the first row's position from the start.
    if (hasCurrentRow())
        adoPrimaryRS_MoveComplete();
    return true;
}

void RecordEditorForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void RecordEditorForm::Form_Resize()
{
    // The strips are docked at the bottom, picStatBox at the very bottom.
    const int strip = Pixels(300);
    m_picStatBox->setGeometry(0, height() - strip, width(), strip);
    m_picButtons->setGeometry(0, height() - 2 * strip, width(), strip);

    // In twips, as the layout was drawn; the outer width includes the frame.
    const QWidget *outer = subWindow() ? static_cast<QWidget *>(subWindow()) : this;
    const int outerTw = outer->width() * TwipsPerPixel;
    const int statusTw = qMax(0, outerTw - 1500);
    m_lblStatus->resize(Pixels(statusTw), m_lblStatus->height());
    const int nextTw = statusTw + 700;
    m_cmdNext->move(Pixels(nextTw), m_cmdNext->y());
    // The grid takes the free height down to the button strip.
    const int gridTop = Pixels(m_gridTopTw);
    m_dg->setGeometry(0, gridTop, width(), qMax(0, m_picButtons->y() - gridTop));
    // 340, not 345: Last overlaps Next by 5 twips, as drawn.
    m_cmdLast->move(Pixels(nextTw + 340), m_cmdLast->y());
}

void RecordEditorForm::watchChildren(QObject *object)
{
    for (QObject *child : object->children()) {
        if (!child->isWidgetType())
            continue;
        child->installEventFilter(this);
        watchChildren(child);
    }
}

bool RecordEditorForm::isFirstReceiver(QObject *watched) const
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

bool RecordEditorForm::preview(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded: {
        // Controls made later (a combo's parts, an instance's late additions)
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

bool RecordEditorForm::eventFilter(QObject *watched, QEvent *event)
{
    return preview(watched, event) || QWidget::eventFilter(watched, event);
}

bool RecordEditorForm::event(QEvent *event)
{
    return preview(this, event) || QWidget::event(event);
}

QPushButton *RecordEditorForm::mnemonicButton(const QKeyEvent *key) const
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

bool RecordEditorForm::Form_KeyDown(QObject *receiver, QKeyEvent *key)
{
    if (QPushButton *button = mnemonicButton(key)) {
        if (button->focusPolicy() != Qt::NoFocus)
            button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        return true;
    }
    if (m_isAdding || m_isEditing)
        return false;

    const bool exactlyCtrl = ShiftOf(key->modifiers()) == ShiftCtrl;
    void (RecordEditorForm::*action)() = nullptr;
    switch (key->key()) {
    case Qt::Key_Escape:
        action = &RecordEditorForm::cmdClose_Click;
        break;
    case Qt::Key_End:
        action = &RecordEditorForm::cmdLast_Click;
        break;
    case Qt::Key_Home:
        action = &RecordEditorForm::cmdFirst_Click;
        break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        action =
            exactlyCtrl ? &RecordEditorForm::cmdFirst_Click : &RecordEditorForm::cmdPrevious_Click;
        break;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        action = exactlyCtrl ? &RecordEditorForm::cmdLast_Click : &RecordEditorForm::cmdNext_Click;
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

void RecordEditorForm::SetBrowseMode(bool browsing)
{
    m_cmdAdd->setVisible(browsing);
    m_cmdEdit->setVisible(browsing);
    m_cmdUpdate->setVisible(!browsing);
    m_cmdCancel->setVisible(!browsing);
    m_cmdDelete->setVisible(browsing);
    m_cmdClose->setVisible(browsing);
    m_cmdRefresh->setVisible(browsing);
    m_cmdNext->setEnabled(browsing);
    m_cmdFirst->setEnabled(browsing);
    m_cmdLast->setEnabled(browsing);
    m_cmdPrevious->setEnabled(browsing);
    // A pending row stays current until Update or Cancel ends it.
    m_dg->setRowsHeld(!browsing);
}

bool RecordEditorForm::hasCurrentRow() const
{
    return m_rs && m_rs->currentRow() >= 0;
}

void RecordEditorForm::showFailure()
{
    const DbError error = m_rs ? m_rs->lastError() : DbError();
    if (error.isError())
        reportFailure(error);
}

void RecordEditorForm::reportFailure(const DbError &error)
{
    ShowMessage(error.message, Desktop::Information);
}

void RecordEditorForm::cmdAdd_Click()
{
    if (!m_rs)
        return;
    if (!(m_rs->isBof() && m_rs->isEof()))
        m_savedBookmark = m_rs->bookmark();
    QMap<SelectorField *, QString> carried;
    for (SelectorField *selector : std::as_const(m_selectors)) {
        if (selector->copy() == SelectorField::Copy::AtEveryChoice)
            carried.insert(selector, selector->shownText());
    }
    if (!succeeded(m_rs->addNew()))
        return;
    m_lblStatus->setText(QStringLiteral("添加记录"));
    m_isAdding = true;
    focusFields();
    SetBrowseMode(false);
    // The new row starts with what the selectors that copy every choice
    // showed; that alone is no change of the person's.
    m_carried.clear();
    for (auto it = carried.cbegin(); it != carried.cend(); ++it) {
        it.key()->setShownText(it.value());
        it.key()->copyIntoRow();
        m_carried.insert(it.key()->box(), it.key()->box()->text());
    }
    prefillName(false);
    endOfAdd();
}

void RecordEditorForm::cmdEdit_Click()
{
    // With no row there is nothing to edit; what was typed would vanish at Update.
    if (!hasCurrentRow())
        return;
    m_lblStatus->setText(QStringLiteral("编辑记录"));
    m_isEditing = true;
    focusFields();
    SetBrowseMode(false);
    for (SelectorField *selector : std::as_const(m_selectors)) {
        if (selector->copy() == SelectorField::Copy::AtEveryChoice)
            selector->copyIntoRow();
    }
    prefillName(true);
    endOfEdit();
}

void RecordEditorForm::cmdUpdate_Click()
{
    if (!m_rs)
        return;
    for (SelectorField *selector : std::as_const(m_selectors))
        selector->copyIntoRow();
    startOfUpdate();
    if (!CheckRequiredFields(this))
        return;
    // Every editor writes the row at once, also where the save step is none:
    // a pending edit would otherwise wait for the next move, and be lost with
    // the window.
    const bool saved = m_saveStep == SaveStep::SaveAll ? m_rs->updateBatch() : m_rs->update();
    if (!succeeded(saved) || (m_isAdding && !succeeded(m_rs->moveLast())))
        return;
    m_isEditing = false;
    m_isAdding = false;
    m_carried.clear();
    SetBrowseMode(true);
    showSelectors();
    attachGrid();
}

void RecordEditorForm::cmdCancel_Click()
{
    SetBrowseMode(true);
    m_isEditing = false;
    m_isAdding = false;
    if (!m_rs)
        return;
    m_rs->cancelUpdate();
    // What was typed but not yet put into the row goes too; a later move
    // would otherwise put it there and save it.
    if (m_binder)
        m_binder->refresh();
    if (m_savedBookmark > 0)
        m_rs->setBookmark(m_savedBookmark);
    else
        m_rs->moveFirst();
    m_carried.clear();
    showSelectors();
    attachGrid();
}

void RecordEditorForm::cmdDelete_Click()
{
    if (!hasCurrentRow() || !succeeded(m_rs->deleteCurrent()) || !succeeded(m_rs->moveNext()))
        return;
    if (m_rs->isEof() && m_rs->recordCount() > 0)
        succeeded(m_rs->moveLast());
}

void RecordEditorForm::cmdRefresh_Click()
{
    // What is pending is saved first, as a move would save it; when that
    // fails and the person gives it up, the rows show what the table holds.
    if (m_rs && settlePendingChanges())
        succeeded(m_rs->requery());
}

void RecordEditorForm::cmdClose_Click()
{
    if (QMdiSubWindow *window = subWindow())
        window->close();
    else
        close();
}

bool RecordEditorForm::isUntouchedNewRow()
{
    if (!m_isAdding || !m_rs || !m_rs->isCurrentPending())
        return false;
    // What was typed counts once it is in the row; a text the row cannot take
    // stays in it as typed.
    if (m_binder && !m_binder->sync())
        return false;
    for (int column = 0; column < m_rs->fieldCount(); ++column) {
        if (isCarried(m_rs->fieldName(column)))
            continue;
        const QVariant value = m_rs->value(column);
        const bool emptyText =
            value.metaType().id() == QMetaType::QString && value.toString().isEmpty();
        if (!value.isNull() && !emptyText)
            return false;
    }
    return true;
}

void RecordEditorForm::closeEvent(QCloseEvent *event)
{
    // A new row that holds nothing is no change: it goes as Cancel drops it.
    // Any other pending change is saved as a move would save it; when that
    // fails the person says whether to give it up or to stay. The main
    // window's exit and re-login close every child this way.
    if (isUntouchedNewRow())
        cmdCancel_Click();
    if (!settlePendingChanges()) {
        event->ignore();
        return;
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    event->accept();
}

bool RecordEditorForm::settlePendingChanges()
{
    if (!m_rs || m_rs->updateBatch())
        return true;
    if (ShowMessage(giveUpText(m_rs->lastError().message), Desktop::Question + Desktop::YesNo) !=
        Desktop::Yes)
        return false;
    cmdCancel_Click();
    // Cancel gives up the current row; nothing else may wait for a save now.
    if (m_rs->hasPending())
        return succeeded(m_rs->updateBatch());
    return true;
}

bool RecordEditorForm::succeeded(bool ok)
{
    if (!ok)
        showFailure();
    return ok;
}

void RecordEditorForm::goToEnd(bool (RecordSet::*move)())
{
    // An empty set has no end to go to; that is nothing to tell.
    if (m_rs && m_rs->recordCount() > 0 && succeeded((m_rs.get()->*move)()))
        attachGrid();
}

void RecordEditorForm::stepTowards(bool (RecordSet::*past)() const, bool (RecordSet::*step)(),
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

void RecordEditorForm::cmdFirst_Click()
{
    goToEnd(&RecordSet::moveFirst);
}

void RecordEditorForm::cmdLast_Click()
{
    goToEnd(&RecordSet::moveLast);
}

void RecordEditorForm::cmdNext_Click()
{
    stepTowards(&RecordSet::isEof, &RecordSet::moveNext, &RecordSet::moveLast);
}

void RecordEditorForm::cmdPrevious_Click()
{
    stepTowards(&RecordSet::isBof, &RecordSet::movePrevious, &RecordSet::moveFirst);
}

void RecordEditorForm::adoPrimaryRS_MoveComplete()
{
    m_lblStatus->setText(QStringLiteral("Record: ") + QString::number(m_rs->absolutePosition()));
    showSelectors();
}

QList<QWidget *> RecordEditorForm::fieldsInOrder() const
{
    QList<QWidget *> fields;
    for (QWidget *control : m_fieldOrder) {
        if (control->isVisibleTo(this))
            fields << control;
    }
    return fields;
}

QWidget *RecordEditorForm::firstField() const
{
    const QList<QWidget *> fields = fieldsInOrder();
    return fields.isEmpty() ? nullptr : fields.first();
}

void RecordEditorForm::setTabChain()
{
    // The fields as the form lays them out, then the grid, then the commands
    // and the navigation: Tab goes through what the person fills in first.
    QList<QWidget *> chain = fieldsInOrder();
    chain << m_dg << m_cmdAdd << m_cmdUpdate << m_cmdEdit << m_cmdCancel << m_cmdDelete
          << m_cmdRefresh << m_cmdClose << m_cmdFirst << m_cmdPrevious << m_cmdNext << m_cmdLast;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void RecordEditorForm::focusFields()
{
    // Add and Edit lead to typing: a pressed command button, about to be
    // hidden, hands the focus to the first field rather than to its neighbour.
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *field : fieldsInOrder()) {
        if (focus && (focus == field || field->isAncestorOf(focus)))
            return;
    }
    if (QWidget *first = firstField())
        first->setFocus(Qt::OtherFocusReason);
}

bool RecordEditorForm::movesAgainIn(QObject *receiver) const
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

bool RecordEditorForm::isCarried(const QString &column) const
{
    for (auto it = m_carried.cbegin(); it != m_carried.cend(); ++it) {
        if (it.key()->text() == it.value() &&
            m_txtColumns.value(m_txtFields.key(it.key())).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

namespace {

// No column grows past this: a long remark does not push the others out of sight.
int widestGridColumn()
{
    return Pixels(4500);
}

} // namespace

void RecordEditorForm::sizeGridColumns()
{
    // Wide enough for what the first rows hold.
    m_dg->resizeColumnsToContents();
    for (int column = 0; column < m_dg->horizontalHeader()->count(); ++column) {
        if (m_dg->columnWidth(column) > widestGridColumn())
            m_dg->setColumnWidth(column, widestGridColumn());
    }
}

void RecordEditorForm::widenGridColumns(int firstRow, int lastRow)
{
    // A row saved or added with a longer text than the columns were sized
    // for is seen whole; the columns never narrow meanwhile.
    const QAbstractItemModel *model = m_dg->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        int needed = m_dg->columnWidth(column);
        for (int row = firstRow; row <= lastRow; ++row)
            needed = qMax(needed, m_dg->sizeHintForIndex(model->index(row, column)).width());
        needed = qMin(needed, qMax(widestGridColumn(), m_dg->columnWidth(column)));
        if (needed > m_dg->columnWidth(column))
            m_dg->setColumnWidth(column, needed);
    }
}

void RecordEditorForm::attachGrid()
{
    // The grid shows the record set as it is, and its current row follows the
    // set's position; attaching it again only brings that row into view.
    if (m_dg->model())
        m_dg->scrollTo(m_dg->currentIndex());
}

void RecordEditorForm::subWindowActivated(QMdiSubWindow *window)
{
    // The main window losing the focus to a message box or another program is
    // no change of the active child; only a change between children counts.
    if (!window)
        return;
    const bool active = window == subWindow();
    if (active && !m_wasActive) {
        m_wasActive = true;
        onActivate();
    }
    m_wasActive = active;
}
