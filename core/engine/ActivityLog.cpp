#include "ActivityLog.h"

#include "Clock.h"
#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>

namespace ActivityLog {

QString stampedLine(const QDateTime &when, const QString &text)
{
    return when.toString(QStringLiteral("'['yyyy/dd/MM HH:mm:ss' ] - '")) + text;
}

int linesToTrim(int linesInView)
{
    return linesInView > ViewLimit ? ViewTrim : 0;
}

void appendToView(QStringList &view, const QString &line)
{
    if (const int n = linesToTrim(int(view.size())))
        view.erase(view.begin(), view.begin() + n);
    view.append(line);
}

LogFileWriter::LogFileWriter(QString folder) : m_folder(std::move(folder))
{
}

LogFileWriter::~LogFileWriter()
{
    flush();
}

void LogFileWriter::setBatched(bool batched)
{
    m_batched = batched;
    if (!batched)
        flush();
}

void LogFileWriter::flush()
{
    if (m_started && !m_owned)
        takeOver();
    if (QFile *f = m_files[m_inUse].get(); f && f->isOpen())
        f->flush();
}

QString LogFileWriter::fileName(int index) const
{
    return QDir(m_folder).filePath(index == 0 ? QStringLiteral("log1.txt") : QStringLiteral("log2.txt"));
}

QString LogFileWriter::currentFile() const
{
    return fileName(m_inUse);
}

bool LogFileWriter::openFile(int index, bool empty)
{
    auto file = std::make_unique<QFile>(fileName(index));
    if (!file->open(QIODevice::WriteOnly | (empty ? QIODevice::Truncate : QIODevice::Append))) {
        m_files[index].reset();
        return false;
    }
    m_files[index] = std::move(file);
    return true;
}

void LogFileWriter::start()
{
    m_started = true;
    m_lock = std::make_unique<SingleInstance>(QStringLiteral("log"), m_folder);
    // Where no lock can be made at all (a folder without write access) the
    // files are tried all the same.
    m_owned = m_lock->acquire() || !m_lock->heldElsewhere();
    if (!m_owned)
        return;
    openFile(0, true);
    openFile(1, true);
    if (m_files[1])
        m_files[1]->close();  // emptied; reopened when taken into use
    m_inUse = 0;
    m_counter = 0;
}

void LogFileWriter::takeOver()
{
    // Without waiting: a batch must not wait for another copy.
    if (!m_lock->acquire(0) && m_lock->heldElsewhere())
        return;
    m_owned = true;
    // The other copy's lines stay: this writer goes on in the file it wrote
    // last, counting the lines already there.
    const QFileInfo first(fileName(0)), second(fileName(1));
    m_inUse =
        second.exists() && second.size() > 0 && (!first.exists() || second.lastModified() > first.lastModified()) ? 1 : 0;
    m_counter = 0;
    if (openFile(m_inUse, false)) {
        QFile existing(fileName(m_inUse));
        if (existing.open(QIODevice::ReadOnly)) {
            // Bounded: past the file's share of lines the next line switches anyway.
            while (m_counter <= ViewLimit && !existing.atEnd())
                if (existing.readLine(64 * 1024).endsWith('\n'))
                    ++m_counter;
        }
    }
    const QStringList waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const QString &line : waiting)
        append(line);
}

void LogFileWriter::write(const QString &text)
{
    writeStamped(Clock::now(), text);
}

void LogFileWriter::writeStamped(const QDateTime &when, const QString &text)
{
    if (!m_started)
        start();
    const QString line = stampedLine(when, text) + QStringLiteral("\r\n");
    if (!m_owned) {
        // The files hold the most recent lines only: so does the wait.
        m_waiting.append(line);
        if (m_waiting.size() > 2 * (ViewLimit + 1))
            m_waiting.removeFirst();
        if (!m_batched)
            flush();
        return;
    }
    append(line);
    if (!m_batched)
        flush();
}

void LogFileWriter::append(const QString &line)
{
    if (m_counter > ViewLimit) {
        m_counter = 0;
        if (QFile *f = m_files[m_inUse].get(); f && f->isOpen())
            f->flush();
        m_files[m_inUse].reset();
        m_inUse = 1 - m_inUse;
        openFile(m_inUse, true);
    }
    if (QFile *f = m_files[m_inUse].get(); f && f->isOpen())
        f->write(line.toUtf8());
    ++m_counter;
}

}  // namespace ActivityLog
