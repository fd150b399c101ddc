#include "usrCombo.h"

#include "Currency.h"
#include "Desktop.h"
#include "FormServices.h"
#include "KeyEvents.h"
#include "Messages.h"
#include "RecordSet.h"
#include "Session.h"
#include "clsCurrentDb.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>

namespace {

// The text form of a first-column value; empty for a null.
QString entryText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<Currency>())
        return value.value<Currency>().toString();
    return value.toString();
}

// The keys that move the current entry of a closed list: the choices that
// raise Click from the keyboard.
bool movesInList(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

class usrCombo::Box : public KeyEvents<QComboBox, usrCombo>
{
public:
    explicit Box(usrCombo *owner);

    // Set while the combo finishes an edit by itself (Enter, leaving): it
    // then makes a typed text that equals an entry current and reports it as
    // activated, which is no choice from the list.
    bool m_finishingEdit = false;

protected:
    // Enter, as the host's KeyPress left it, moves on to the next control.
    void afterKeyPress(short keyAscii) override
    {
        if (keyAscii == 13)
            QueueTabKey(m_owner);
    }

    void handleKey(QKeyEvent *event) override
    {
        m_finishingEdit = !movesInList(event->key());
        QPointer<Box> self(this);
        QComboBox::keyPressEvent(event);
        if (self)
            m_finishingEdit = false;
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        m_finishingEdit = true;
        QComboBox::focusOutEvent(event);
        m_finishingEdit = false;
        if (!leavesControl(event->reason()))
            return;
        // After the click that took the focus away, which the question
        // would otherwise swallow; not once the focus is back here.
        AfterClick(m_owner, event, [owner = m_owner] {
            if (!owner->m_combo->hasFocus())
                owner->checkNotInList();
        });
    }

private:
    bool leavesControl(Qt::FocusReason reason) const
    {
        // Another window (a message box) took the focus for a while, or the
        // combo's own list opened: the focus comes back to this control.
        if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
            return false;
        QWidget *popup = view()->window();
        if (popup->isVisible())
            return false;
        if (QWidget *now = QApplication::focusWidget(); now && now->window() == popup)
            return false;
        // A form being closed or hidden takes the focus away without the
        // user leaving the field.
        return isVisible();
    }
};

// The edit field of the combo; the mouse reaches it rather than the combo.
class usrCombo::Edit : public QLineEdit
{
public:
    Edit(usrCombo *owner, QWidget *parent)
        : QLineEdit(parent)
        , m_owner(owner)
    {}

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        QLineEdit::mouseDoubleClickEvent(event);
        if (event->button() == Qt::LeftButton)
            emit m_owner->DblClick();
    }

private:
    usrCombo *m_owner;
};

usrCombo::Box::Box(usrCombo *owner)
    : KeyEvents(owner)
{
    setObjectName(QStringLiteral("Combo1"));
    setEditable(true);
    setLineEdit(new Edit(owner, this));
    // Typing completes nothing and adds nothing: the list is the query's.
    setCompleter(nullptr);
    setInsertPolicy(QComboBox::NoInsert);
}

usrCombo::usrCombo(QWidget *parent)
    : QWidget(parent)
    , m_combo(new Box(this))
    , m_entries(new QStringListModel(this))
{
    m_combo->setModel(m_entries);
    // Measuring every entry for the width would take longer than the fill.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setFocusPolicy(m_combo->focusPolicy());
    setFocusProxy(m_combo);
    setSizePolicy(m_combo->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    setFixedHeight(FixedHeight);
    m_combo->setGeometry(rect());
    connect(m_combo, &QComboBox::activated, this, [this] {
        if (!m_combo->m_finishingEdit)
            emit Click();
    });
}

usrCombo::~usrCombo() = default;

void usrCombo::setDataSource(const QString &query)
{
    setDataSource(query, {});
}

void usrCombo::setDataSource(const QString &query, const QVariantList &values)
{
    m_source = query;
    m_values = values;
}

void usrCombo::DataShow()
{
    if (Session().CurrentUserName.isEmpty())
        return;
    clsCurrentDb &db = m_db ? *m_db : CurrentDb();
    const std::unique_ptr<RecordSet> rows =
        db.OpenRecordset(m_source, CursorType::Keyset, LockType::Optimistic, m_values);
    if (!rows) {
        ShowMessage(QStringLiteral("无法读取下拉列表的内容:") + db.lastError().message, 64);
        return;
    }
    QStringList entries;
    if (rows->fieldCount() > 0) {
        const int count = rows->recordCount();
        entries.reserve(count);
        for (int row = 0; row < count; ++row) {
            const QString entry = entryText(rows->valueAt(row, 0));
            if (!entry.isEmpty())
                entries << entry;
        }
    }
    rows->close();
    m_entries->setStringList(entries);
    m_askedAbout.clear();
    // A new list may make its first entry current; the list starts with no
    // choice and an empty text.
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(QString());
    emit listRefilled();
}

QString usrCombo::text() const
{
    return m_combo->currentText();
}

void usrCombo::setText(const QString &text)
{
    // An entry of that text becomes the current one, so that the arrow keys
    // and the open list go on from it.
    m_combo->setCurrentIndex(
        text.isEmpty() ? -1 : m_combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
    m_combo->setEditText(text);
}

QComboBox *usrCombo::Combo1() const
{
    return m_combo;
}

QSize usrCombo::sizeHint() const
{
    return {m_combo->sizeHint().width(), FixedHeight};
}

QSize usrCombo::minimumSizeHint() const
{
    return {m_combo->minimumSizeHint().width(), FixedHeight};
}

void usrCombo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    DataShow();
}

void usrCombo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_combo->setGeometry(rect());
}

void usrCombo::checkNotInList()
{
    // Present means equal to a whole entry, letter case included; an empty
    // text is never asked about.
    const QString typed = text();
    if (typed.isEmpty())
        return;
    if (m_entries->stringList().contains(typed))
        return;
    // Asked once for one text: leaving again with the answer given changes
    // nothing, and would send the person round in circles.
    if (typed == m_askedAbout)
        return;
    m_askedAbout = typed;
    QPointer<usrCombo> self(this);
    if (ShowMessage(QStringLiteral("输入数据不数据库中不存在 是否要加入?"), 36) == Desktop::Yes &&
        self)
        emit NoDataOpenForm();
}
