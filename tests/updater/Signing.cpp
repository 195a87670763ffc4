/*
 * Builds a small set of keys and certificates once per test process, using the openssl
 * command-line tool in a temporary folder, and signs data with them. Each openssl call runs as a
 * child process that is fed stdin and whose stdout is returned. Any failure throws
 * std::runtime_error, so a missing tool fails the first test that calls instance(). The
 * constructor makes both self-signed CAs before the leaves they issue and keeps the paths of the
 * leaf .pem files. sign() finds each leaf's key by the same name ending in .key.
 */
#include "Signing.h"

#include <QFile>
#include <QProcess>
#include <stdexcept>

namespace {

// Allows 10 s for the tool to start and 60 s for it to end. The write channel is closed so the
// tool sees end of input even when no input is given. A timeout or a non-zero exit throws, with
// the tool's stderr in the message.
QByteArray openssl(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess p;
    p.start(QStringLiteral("openssl"), arguments);
    if (!p.waitForStarted(10000))
        throw std::runtime_error("cannot run openssl");
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(' ').toStdString() + ": "
                                 + p.readAllStandardError().toStdString());
    return p.readAllStandardOutput();
}

// A failed open or a short write throws rather than leaving a partial extension file for openssl
// to read.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace

const Signing &Signing::instance()
{
    // Function-local static, so the material is made on the first call only and its temporary
    // folder stays for the rest of the process.
    static const Signing signing;
    return signing;
}

Signing::Signing()
{
    const QString d = m_dir.path() + QLatin1Char('/');
    // P-256 EC keys. -nodes leaves each private key unencrypted, so later calls can use it without
    // a pass phrase.
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // Self-signed, 30-day CA certificate at <name>.pem with its key at <name>.key, marked as a CA
    // that may sign certificates.
    auto makeCa = [&](const QString &name, const QString &subject) {
        openssl(QStringList{"req", "-x509"} + ec
                + QStringList{"-keyout", d + name + ".key", "-out", d + name + ".pem", "-days", "30", "-subj", subject,
                              "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
    };
    // days -1: valid until a day before it was made, that is expired.
    auto makeLeaf = [&](const QString &name, const QString &ca, const QString &subject, const QByteArray &usage,
                        const QString &days = QStringLiteral("30")) {
        writeFile(d + name + ".ext",
                  "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=" + usage + "\n");
        openssl(QStringList{"req"} + ec
                + QStringList{"-keyout", d + name + ".key", "-out", d + name + ".csr", "-subj", subject});
        // Issues the leaf from its CSR with the CA's key. -CAcreateserial makes the serial file
        // next to the CA the first time it is used.
        openssl({"x509", "-req", "-in", d + name + ".csr", "-CA", d + ca + ".pem", "-CAkey", d + ca + ".key",
                 "-CAcreateserial", "-out", d + name + ".pem", "-days", days, "-extfile", d + name + ".ext"});
        return d + name + ".pem";
    };
    // Both CAs must exist before any leaf, because makeLeaf reads their .pem and .key files.
    makeCa(QStringLiteral("ca"), QStringLiteral("/CN=Quillora Test Code CA"));
    makeCa(QStringLiteral("otherca"), QStringLiteral("/CN=Unrelated CA"));
    caFile = d + "ca.pem";
    publisher = makeLeaf("publisher", "ca", "/CN=Quillora Publisher", "codeSigning");
    mallory = makeLeaf("mallory", "ca", "/CN=Mallory Soft", "codeSigning");
    mailOnly = makeLeaf("mailonly", "ca", "/CN=Quillora Publisher", "emailProtection");
    stranger = makeLeaf("stranger", "otherca", "/CN=Quillora Publisher", "codeSigning");
    twoNames = makeLeaf("twonames", "ca", "/CN=Quillora Publisher/CN=Mallory Soft", "codeSigning");
    expired = makeLeaf("expired", "ca", "/CN=Quillora Publisher", "codeSigning", QStringLiteral("-1"));
}

QByteArray Signing::sign(const QByteArray &data, const QString &leaf, bool pem) const
{
    QString key = leaf;
    // Relies on makeLeaf having written the key as <name>.key beside <name>.pem.
    key.replace(QLatin1String(".pem"), QLatin1String(".key"));
    // -binary hashes the bytes exactly as given, so \r\n is not translated first. Without
    // -nodetach the output carries no copy of the data.
    return openssl(
        {"cms", "-sign", "-binary", "-md", "sha256", "-outform", pem ? "PEM" : "DER", "-signer", leaf, "-inkey", key}, data);
}

QString Signing::fingerprint(const QString &leaf) const
{
    // "sha256 Fingerprint=AB:CD:..."
    const QByteArray out = openssl({"x509", "-in", leaf, "-noout", "-fingerprint", "-sha256"}).trimmed();
    // Keeps what follows the first '='. With no '=', indexOf gives -1 and the whole output is
    // returned.
    return QString::fromLatin1(out.mid(out.indexOf('=') + 1));
}
