#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

class ManageDates;
class PostEditorHost;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TfCat;
class TfInterval;
class TfTags;

// What the two import windows share: the publishing rules (" Publishing
// Rules" with CheckBox1, btnSelect and Label2, giving publishingRules through
// the interval dialog), the first picker button btnCat (the WordPress
// categories, or the tags of any other blog, into categoryList), the
// progress bar, Import, Stop and Cancel, and a run that a close request ends
// after its current step (the window closes when the run is over).
class ImportWindow : public QDialog {
    Q_OBJECT
public:
    // What the import needs of the main window (current blog, help pages,
    // message boxes), the interval dialog and the two pickers. Set before
    // the window is shown; the window does not own them.
    void setContext(PostEditorHost *host, TfInterval *interval, TfCat *categories, TfTags *tags);

    // --- shared handlers ---
    // "Publishing Rules" ticked: "Select" may choose rules; unticked: no rules.
    void CheckBox1Click();
    void btnSelectClick();
    void btnCatClick();
    void btnStopClick();
    void btnCancelClick();
    // The resets of showing and of closing; a window adds its own.
    virtual void FormShow();
    virtual void FormClose();

    // --- shared controls ---
    QWidget *Panel1;
    QLabel *lNumber;
    QCheckBox *CheckBox1;
    QPushButton *btnSelect;
    QLabel *Label2;
    QPushButton *btnCat;
    QProgressBar *progress;
    QPushButton *btnImport, *btnStop, *btnCancel;

    // --- shared fields ---
    int blogId = 0;
    // Also the stop flag of the window's requests (a page fetch ends at once).
    std::atomic<bool> stopRequested{false};
    std::unique_ptr<ManageDates> publishingRules;  // none: posts get no date
    QStringList categoryList;  // WordPress: categories; other blogs: tags

protected:
    explicit ImportWindow(QWidget *parent);
    ~ImportWindow() override;

    // Makes the shared controls: Panel1, lNumber, the rules group (returned,
    // for the window's layout), btnCat in Panel1, and the progress bar and
    // the three buttons in the window; connects the shared handlers.
    QGroupBox *buildSharedControls(const QString &cancelCaption);
    // The window's layout: Panel1 over the row of the progress bar and the
    // three buttons, the status line at the bottom.
    void layOutWindow(QWidget *statusLine);
    // The import button's own handler, connected by buildSharedControls.
    virtual void btnImportClick() = 0;

    void done(int result) override;
    bool currentBlogIsWordPress();
    // Marks a run as going on: a close request in the meantime waits for it.
    void setRunning(bool running) { m_running = running; }
    bool isRunning() const { return m_running; }
    // At the end of a run: the close that was asked for during it.
    void closeIfRequested();

    PostEditorHost *m_host = nullptr;
    TfInterval *m_interval = nullptr;
    TfCat *m_cat = nullptr;
    TfTags *m_tags = nullptr;

private:
    bool m_running = false;
    bool m_closeRequested = false;
    int m_closeResult = 0;
};
