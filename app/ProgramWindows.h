#pragma once

#include <memory>

class TfMain;
class TfReshow;
class TfLog;
class TfInterval;
class TfFtp;

// The windows that live for the whole run, each created once (the main
// window first, so that the others can reach its datasets) and wired to the
// main window, with their global instances set. They go in reverse order;
// the text-import window, which holds an editor control, goes last.
class ProgramWindows {
public:
    ProgramWindows();
    ~ProgramWindows();
    ProgramWindows(const ProgramWindows &) = delete;
    ProgramWindows &operator=(const ProgramWindows &) = delete;

    TfMain &main() const { return *m_main; }

private:
    void reset();

    std::unique_ptr<TfMain> m_main;
    std::unique_ptr<TfReshow> m_reshow;
    std::unique_ptr<TfLog> m_busy;
    std::unique_ptr<TfInterval> m_interval;
    std::unique_ptr<TfFtp> m_ftp;
};
