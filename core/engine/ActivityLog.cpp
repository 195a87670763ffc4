#include "ActivityLog.h"

#include "Clock.h"
#include "SingleInstance.h"

#include <QDir>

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
    if (QFile *f = m_files[m_inUse].get(); f && f->isOpen())
        f->flush();
}

QString LogFileWriter::currentFile() const
{
    return QDir(m_folder).filePath(m_inUse == 0 ? QStringLiteral("log1.txt") : QStringLiteral("log2.txt"));
}

bool LogFileWriter::openFile(int index)
{
    if (m_lock && m_lock->heldElsewhere())
        return false;  // another copy's files
    const QString name = QDir(m_folder).filePath(index == 0 ? QStringLiteral("log1.txt") : QStringLiteral("log2.txt"));
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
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
    m_lock->acquire();
    openFile(0);
    openFile(1);
    if (m_files[1])
        m_files[1]->close();  // emptied; reopened when taken into use
    m_inUse = 0;
    m_counter = 0;
}

void LogFileWriter::write(const QString &text)
{
    writeStamped(Clock::now(), text);
}

void LogFileWriter::writeStamped(const QDateTime &when, const QString &text)
{
    if (!m_started)
        start();
    if (m_counter > ViewLimit) {
        m_counter = 0;
        flush();
        m_files[m_inUse].reset();
        m_inUse = 1 - m_inUse;
        openFile(m_inUse);
    }
    if (QFile *f = m_files[m_inUse].get(); f && f->isOpen()) {
        f->write((stampedLine(when, text) + QStringLiteral("\r\n")).toUtf8());
        if (!m_batched)
            f->flush();
    }
    ++m_counter;
}

}  // namespace ActivityLog
