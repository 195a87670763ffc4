#pragma once

#include "Feedback.h"
#include "ProgramClosing.h"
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
//
// Each start of the worker is a numbered run, and only the window's current
// run may change the window: showing the window again disowns a run that
// still winds down from an earlier showing (Cancel does not wait for it), so
// its late status texts, results, thumbnails and boxes are dropped. A Search
// or next page asked for meanwhile waits for that run's end and then starts
// (one worker per window).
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
    // The program's closing sets it too.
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

    // True while a start waits for a disowned run to end.
    bool startWaiting() const { return m_startWaiting; }

protected:
    SearchWindow(const QString &caption, int stripHeight, const QString &helpKeyword, QWidget *parent);

    Feedback &boxes();
    void setSearching(bool searching);
    // False while a run of this showing is under way (or waits to start),
    // and (with the warning) for a keyword of blanks only. Asked while a
    // stopped run winds down, the Search is pressed again once it has ended.
    bool searchAllowed();
    // The shared start of the next page: false while a run of this showing
    // is under way.
    bool nextPageAllowed();
    // Starts the worker as the window's current run; while a disowned run
    // still winds down, the start waits for its end.
    void startRun();
    // Stop and Cancel: the loops end, and so does the run's page request,
    // at once and without a box.
    void requestStop();
    // Stop while a start waits: the start is dropped, Search enabled and the
    // status "Stopped!"; false when no start waited.
    bool dropWaitingStart();
    // Asks the worker to stop and waits for it; no waiting start follows.
    // Called first by the destructors (the worker uses the window's fields).
    void endWorker();

    // On the worker: the number of the run it is in (fixed while it runs).
    int workerRun() const { return m_startedRun; }
    // On the main thread: whether the run may still change the window.
    bool ownsWindow(int run) const { return run != 0 && run == m_currentRun; }
    // On the worker: runs step on the main thread and waits, only while the
    // run still owns the window.
    void handOver(int run, const std::function<void()> &step);
    // On the worker: the stop flag of the run (Stop, Cancel, closing).
    const std::atomic<bool> *runStop() const { return thread.stopFlag(); }
    bool runStopped() const { return thread.terminated(); }
    // The first steps of a search run: busy set, and when the returned object
    // goes (on every way out of the run) busy cleared, Search and Stop reset
    // and "Stopping..." turned into "Stopped!" on the main thread (while the
    // run owns the window).
    struct RunGuard {
        SearchWindow *window;
        int run;
        ~RunGuard();
    };
    RunGuard beginRun(int run);
    // The feedback for the page fetch on the worker (boxes on the main thread;
    // dropped once the run no longer owns the window).
    std::unique_ptr<Feedback> workerFeedback(int run);
    // Frees the result buttons.
    void freeButtons();

    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void startWaitingRun();

    Feedback *m_feedback = nullptr;
    std::unique_ptr<Feedback> m_ownBoxes;
    SilentFeedback m_dropped;
    StopOnClosing m_stopOnClosing{stopRequested};
    // The last run number given out; written only while no worker runs.
    int m_startedRun = 0;
    // The run that owns the window (main thread); 0: none.
    int m_currentRun = 0;
    bool m_startWaiting = false;
    bool m_searchAfterRun = false;
};
