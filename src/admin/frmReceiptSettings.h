#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The administrator's settings of the receipts (系统设置 → 小票设置): the
// shop's name, address and phone and the line of thanks printed on every
// receipt, and for this counter the paper (58 mm or 80 mm roll, A4) and the
// printer, or PDF files in the exports folder for a counter without one.
// 打印样张 prints a sample with the settings as they stand in the window;
// 保存 writes them into the settings file, for an administrator only.
class frmReceiptSettings : public QWidget
{
    Q_OBJECT

public:
    explicit frmReceiptSettings(QWidget *parent = nullptr);

    void Form_Load();

    QLineEdit *txtShopName() const { return m_txtShopName; }
    QLineEdit *txtShopAddress() const { return m_txtShopAddress; }
    QLineEdit *txtShopPhone() const { return m_txtShopPhone; }
    QLineEdit *txtThanks() const { return m_txtThanks; }
    QComboBox *cboPaper() const { return m_cboPaper; }
    QComboBox *cboPrinter() const { return m_cboPrinter; }
    QLabel *lblFolder() const { return m_lblFolder; }
    QPushButton *cmdSample() const { return m_cmdSample; }
    QPushButton *cmdSave() const { return m_cmdSave; }
    QPushButton *cmdClose() const { return m_cmdClose; }

    void cmdSample_Click();
    void cmdSave_Click();

    // The entry of cboPrinter that stands for PDF files, and the one for the
    // system's default printer; the others are printers by name.
    static constexpr int DefaultPrinterEntry = 0;
    static constexpr int PdfEntry = 1;

private:
    void showFolder();

    QLineEdit *m_txtShopName = nullptr;
    QLineEdit *m_txtShopAddress = nullptr;
    QLineEdit *m_txtShopPhone = nullptr;
    QLineEdit *m_txtThanks = nullptr;
    QComboBox *m_cboPaper = nullptr;
    QComboBox *m_cboPrinter = nullptr;
    QLabel *m_lblFolder = nullptr;
    QPushButton *m_cmdSample = nullptr;
    QPushButton *m_cmdSave = nullptr;
    QPushButton *m_cmdClose = nullptr;
};
