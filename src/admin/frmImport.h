#pragma once

#include "TableImport.h"

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;

// The administrator's import of a CSV file or a workbook into one table
// (系统设置 → 导入数据…). Choosing the file shows the preview: how many rows
// would be added, updated, skipped and refused, and every refused line with
// its line number, column and reason; nothing is written before 导入. The
// import asks before it leaves refused lines out, before it adds rows to a
// table that holds some, and whether to create the categories, groups and
// levels the file names that do not exist; it runs as one transaction with
// its progress shown, and 停止 leaves the table as it was.
class frmImport : public QWidget
{
    Q_OBJECT

public:
    explicit frmImport(QWidget *parent = nullptr);
    ~frmImport() override;

    void Form_Load();

    QComboBox *cboTable() const { return m_cboTable; }
    QLineEdit *txtFile() const { return m_txtFile; }
    QPushButton *cmdChoose() const { return m_cmdChoose; }
    QRadioButton *optUpdate() const { return m_optUpdate; }
    QRadioButton *optSkip() const { return m_optSkip; }
    QLabel *lblPreview() const { return m_lblPreview; }
    QListWidget *lstRefused() const { return m_lstRefused; }
    QProgressBar *barProgress() const { return m_barProgress; }
    QPushButton *cmdImport() const { return m_cmdImport; }
    QPushButton *cmdStop() const { return m_cmdStop; }

    // The most refused lines the list shows; a last line tells how many more.
    static constexpr int ShownRefusals = 1000;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void cmdChoose_Click();
    void cmdImport_Click();
    // Reads the file against the chosen table as it stands and shows what
    // the import would do.
    void showPreview();
    TableImport::Options options() const;
    TableImport::Existing existing() const;
    void setRunning(bool running);

    QComboBox *m_cboTable;
    QLineEdit *m_txtFile;
    QPushButton *m_cmdChoose;
    QRadioButton *m_optUpdate;
    QRadioButton *m_optSkip;
    QButtonGroup *m_existingGroup;
    QLabel *m_lblPreview;
    QListWidget *m_lstRefused;
    QProgressBar *m_barProgress;
    QPushButton *m_cmdImport;
    QPushButton *m_cmdStop;
    QPushButton *m_cmdClose;

    QString m_path; // the file chosen, read again for each preview and the import
    TableImport::Report m_report;
    bool m_ready = false; // a preview stands for the file and table chosen
    bool m_running = false;
    bool m_stopRequested = false;
};
