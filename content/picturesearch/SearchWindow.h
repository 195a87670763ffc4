#pragma once

#include "Feedback.h"
#include "WorkerThread.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class ResultStrip;

// What the picture and video search windows share: the keyword, Search and
// Stop, the row of result buttons, the bold status line, the worker that
// runs the search (every change of the window done through its
// synchronised call) and the message boxes. Modal results: 1 OK, 2 Cancel.
class SearchWindow : public QDialog {
    Q_OBJECT
public:
    ~SearchWindow() override;

    // Message boxes (the window's own boxes when unset).
    void setFeedback(Feedback *feedback) { m_feedback = feedback; }
    // Opens the help page of a control (F1 anywhere in the window).
    std::function<void(QWidget *control)> showHelp;

    std::vector<QPushButton *> resultButtons;
    // Written by the window; read by its loops and by a running download.
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> busy{false};
    int pageNumber = 1;
    QString encodedKeyword;

    ResultStrip *ScrollBox;
    QLineEdit *eKeyword;
    QPushButton *btnSearch, *btnStop, *btnCancel;
    QLabel *lStatus;
    WorkerThread thread;

    virtual void FormShow();
    void btnCancelClick();
    void ShowStatus(const QString &text);

protected:
    SearchWindow(const QString &caption, int stripHeight, const QString &helpKeyword, QWidget *parent);

    Feedback &boxes();
    void setSearching(bool searching);
    // False while the worker runs, and (with the warning) for a keyword of
    // blanks only.
    bool searchAllowed();
    // The shared start of the next page: false while the worker runs.
    bool nextPageAllowed();
    // The first steps of a search run: busy set, and when the returned object
    // goes (on every way out of the run) busy cleared and Search and Stop
    // reset on the main thread.
    struct RunGuard {
        SearchWindow *window;
        ~RunGuard();
    };
    RunGuard beginRun();
    // The feedback for the page fetch on the worker (boxes on the main thread).
    std::unique_ptr<Feedback> workerFeedback();
    // Frees the result buttons.
    void freeButtons();

    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    Feedback *m_feedback = nullptr;
    std::unique_ptr<Feedback> m_ownBoxes;
};
