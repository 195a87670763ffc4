#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>

class SingleInstance;

// The activity log: stamped lines for the log view and two log files that
// together keep the most recent lines of a long run.
namespace ActivityLog {

// "[yyyy/dd/mm hh:nn:ss ] - " followed by the text (year, day, month).
QString stampedLine(const QDateTime &when, const QString &text);

// The log view keeps at most about a thousand lines: when it holds more than
// 1000 before a line is added, its 801 oldest are removed first.
inline constexpr int ViewLimit = 1000;
inline constexpr int ViewTrim = 801;
int linesToTrim(int linesInView);
// Applies the rule to a list of lines and appends the new line.
void appendToView(QStringList &view, const QString &line);

// "log1.txt" and "log2.txt" in one folder, both emptied at the first line of
// a run and written in turn: each receives 1001 lines before the next line
// empties the other file and goes there. Every line is flushed at once.
// A file that cannot be opened is skipped; the next switch tries again.
// Lines are written in batches: flush() hands them to the files (the engine
// asks for it at the end of each post), as does every line written while
// no batch is open (see setBatched).
// The files belong to one running copy: the first line takes a lock in the
// folder. A writer that finds the lock held by another live copy keeps its
// lines (the most recent ones) and tries the lock again at each batch; once
// the other copy has ended it takes the files over without emptying them,
// going on in the file written last, and writes the lines it kept.
class LogFileWriter {
public:
    // folder: where the files live (the program's folder in the program).
    explicit LogFileWriter(QString folder);
    void write(const QString &text);  // stamps the line itself
    void writeStamped(const QDateTime &when, const QString &text);
    QString currentFile() const;  // path of the file in use
    // Batched: lines wait in the file's buffer until flush(); otherwise each
    // line is flushed when written.
    void setBatched(bool batched);
    void flush();
    ~LogFileWriter();

private:
    QString fileName(int index) const;
    bool openFile(int index, bool empty);
    void start();
    // Takes the files over once no other copy holds them.
    void takeOver();
    void append(const QString &line);

    QString m_folder;
    bool m_started = false;
    bool m_owned = false;  // this writer's files (no other live copy holds them)
    int m_inUse = 0;  // 0: log1.txt, 1: log2.txt
    int m_counter = 0;  // lines written to the file in use since it was taken
    std::unique_ptr<QFile> m_files[2];
    std::unique_ptr<SingleInstance> m_lock;
    QStringList m_waiting;  // lines kept while another copy holds the files
    bool m_batched = false;
};
}
