#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// Code-signing material made once per test process with the openssl tool:
// a publisher CA with its leaves (below) and an unrelated CA with its own
// "Quillora Publisher" code-signing leaf.
class Signing {
public:
    static const Signing &instance();

    QString caFile;  // the publisher CA (what the updater is told to trust)
    QString publisher;  // leaf "Quillora Publisher", codeSigning
    QString mallory;  // leaf "Mallory Soft", codeSigning, same CA
    QString mailOnly;  // leaf "Quillora Publisher", emailProtection only
    QString stranger;  // leaf "Quillora Publisher" of the unrelated CA
    QString twoNames;  // leaf with the common names "Quillora Publisher" and "Mallory Soft", codeSigning
    QString expired;  // leaf "Quillora Publisher", codeSigning, validity already over

    // A detached CMS signature of data by the leaf (its key lies beside it).
    QByteArray sign(const QByteArray &data, const QString &leaf, bool pem = false) const;
    // SHA-256 fingerprint of a leaf, hex with colons.
    QString fingerprint(const QString &leaf) const;

private:
    Signing();
    QTemporaryDir m_dir;
};
