#pragma once

#include <QString>
#include <QVariantList>
#include <QWidget>

class QComboBox;
class QStringListModel;
class clsCurrentDb;

// The lookup combo: one editable drop-down, Combo1, whose list is the first
// column of a query (DataSource), 300 twips high. The user picks an entry or
// types a text; leaving the control with a text that is not an entry asks
// whether to add it (once for one text, and after the click that moved the
// focus, never instead of it), and Yes raises NoDataOpenForm for the host to
// act on.
//
// The events are signals named as the forms know them. Click comes only for
// a choice from the list (the mouse or the arrow keys), never for typing.
// KeyDown, KeyPress and KeyUp reach a handler before the inner combo handles
// the key, and their reference arguments work through direct connections (the
// default between widgets of one thread). After KeyPress, a KeyAscii the host
// left at 13 queues the move to the next control; 0 discards the key, so
// the focus stays:
//   connect(usrMember, &usrCombo::KeyPress, this, [](short &KeyAscii) {
//       if (KeyAscii == 13) KeyAscii = 0;
//   });
//
// Forms mark the control required with setProperty("Tag", "1").
class usrCombo : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("DataSource", "填充的SQL语句")
    Q_PROPERTY(QString DataSource READ dataSource WRITE setDataSource)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(QString Text READ text WRITE setText USER true)

public:
    explicit usrCombo(QWidget *parent = nullptr);
    ~usrCombo() override;

    // The query whose first column fills the list, and the values bound to
    // its parameters in order (none for a source set as text alone).
    QString dataSource() const { return m_source; }
    QVariantList dataSourceValues() const { return m_values; }
    void setDataSource(const QString &query);
    void setDataSource(const QString &query, const QVariantList &values);

    // The connection the list is read through; null (the default) means
    // CurrentDb(). An editor opened on a connection of its own passes it on.
    void setConnection(clsCurrentDb *db) { m_db = db; }

    // Refills the list from DataSource and empties the text. While nobody is
    // logged in it does nothing. A source that cannot be read is told to the
    // person and leaves list and text as they were. The list is one model over
    // the texts, so that a hundred thousand entries fill at once.
    void DataShow();

    QString text() const;
    // Sets the edit text, an entry or not (an entry becomes the current one);
    // raises no event.
    void setText(const QString &text);

    QComboBox *Combo1() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The fixed height: 300 twips.
    static constexpr int FixedHeight = 20;

signals:
    void Click();
    void DblClick();
    void KeyDown(short &KeyCode, short Shift);
    void KeyPress(short &KeyAscii);
    void KeyUp(short &KeyCode, short Shift);
    void NoDataOpenForm();
    // Not one of the control's events: DataShow has refilled the list (and so
    // emptied the text), for a host that shows a value of its own again.
    void listRefilled();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Box;
    class Edit;
    void checkNotInList();

    Box *m_combo;
    QStringListModel *m_entries;
    clsCurrentDb *m_db = nullptr;
    QString m_source = QStringLiteral("Select * from tblCity");
    QVariantList m_values;
    bool m_shown = false;
    QString m_askedAbout; // the text the not-in-list question was last asked for
};
