/*
 * Encrypts stored passwords with AES-256-GCM under a per-user 32-byte key and decrypts them again.
 * key() finds the key file through keyFilePath(), reads it or creates it once, and caches the
 * bytes per path under g_keyMutex, so protect and unprotect use one key per path for the whole
 * run. protect writes nonce, ciphertext and tag in that order, base64-encodes them and puts Marker
 * in front; unprotect splits the same layout and lets the GCM tag check reject any value this key
 * did not make.
 */
#include "Protect.h"

#include "Error.h"
#include "Settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Protect {
namespace {

// AES-256 key size in bytes; readKey refuses a key file of any other length as damaged.
constexpr int kKeyLength = 32;
// The GCM nonce length, drawn fresh for each protect call and stored first in the value.
constexpr int kNonceLength = 12;
constexpr int kTagLength = 16;
std::mutex g_keyMutex;

// Owns one OpenSSL cipher context for one call; ctx may be null when allocation fails, which both
// callers test before use.
struct CipherCtx {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

QByteArray readKey(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read the password key file %1").arg(path));
    const QByteArray key = f.readAll();
    if (key.size() != kKeyLength)
        throw Error(QStringLiteral("The password key file %1 is damaged").arg(path));
    return key;
}

// Creates the key file with owner-only permissions; another process creating
// it at the same time wins and its key is used.
QByteArray createKey(const QString &path)
{
    // The parent folders are made first, since open with O_CREAT does not create them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    unsigned char key[kKeyLength];
    if (RAND_bytes(key, kKeyLength) != 1)
        throw Error(QStringLiteral("Cannot make a password key"));
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the open fail with EEXIST when the file already exists, so two processes never
    // both write a key; the mode lets only the owner read or write it.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        if (errno == EEXIST)
            return readKey(path);
        throw Error(QStringLiteral("Cannot create the password key file %1").arg(path));
    }
    const bool ok = ::write(fd, key, kKeyLength) == kKeyLength && ::fsync(fd) == 0;
    ::close(fd);
    // A short write or failed fsync removes the partial file, so a later run does not find a key
    // of the wrong length.
    if (!ok) {
        QFile::remove(path);
        throw Error(QStringLiteral("Cannot write the password key file %1").arg(path));
    }
    return QByteArray(reinterpret_cast<const char *>(key), kKeyLength);
}

// The key of each key file, read once per run.
QByteArray key()
{
    static QHash<QString, QByteArray> cache;
    // The path is taken before the lock and used as the cache key, so a changed KeyFile setting
    // gets its own entry rather than the earlier key.
    const QString path = keyFilePath();
    std::lock_guard lock(g_keyMutex);
    if (const auto it = cache.constFind(path); it != cache.constEnd())
        return *it;
    // A file made between the exists check and createKey is caught by createKey's EEXIST branch,
    // which reads it instead.
    const QByteArray k = QFileInfo::exists(path) ? readKey(path) : createKey(path);
    cache.insert(path, k);
    return k;
}

}  // namespace

QString keyFilePath()
{
    const QString configured = Settings::text(KeyFile);
    if (!configured.isEmpty())
        return configured;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/quillora/password.key");
}

bool isProtected(const QString &stored)
{
    return stored.startsWith(QLatin1String(Marker));
}

QString protect(const QString &clear)
{
    const QByteArray k = key();
    const QByteArray plain = clear.toUtf8();
    unsigned char nonce[kNonceLength];
    if (RAND_bytes(nonce, kNonceLength) != 1)
        throw Error(QStringLiteral("Cannot protect the password"));
    // Layout: 12 nonce bytes, ciphertext as long as the UTF-8 text (GCM adds no padding), 16 tag
    // bytes; an empty password gives 28 bytes, 40 base64 characters after the marker.
    QByteArray out(kNonceLength + plain.size() + kTagLength, Qt::Uninitialized);
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    std::copy(nonce, nonce + kNonceLength, o);
    CipherCtx c;
    int len = 0, total = 0;
    // Key and nonce go in a second init call, after the nonce length is set, since GCM needs the
    // length before the nonce.
    bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1
        && EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(k.constData()), nonce) == 1
        && EVP_EncryptUpdate(c.ctx, o + kNonceLength, &len, reinterpret_cast<const unsigned char *>(plain.constData()),
                             int(plain.size()))
            == 1;
    total = len;
    // For GCM this writes no further bytes, but it must run before the tag can be read.
    ok = ok && EVP_EncryptFinal_ex(c.ctx, o + kNonceLength + total, &len) == 1;
    total += len;
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagLength, o + kNonceLength + total) == 1;
    if (!ok)
        throw Error(QStringLiteral("Cannot protect the password"));
    return QLatin1String(Marker) + QString::fromLatin1(out.toBase64());
}

QString unprotect(const QString &stored)
{
    if (!isProtected(stored))
        return stored;
    // On a decoding error fromBase64 returns an empty array, which the length check below reports
    // as damaged.
    const QByteArray data =
        QByteArray::fromBase64(stored.mid(int(qstrlen(Marker))).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const Error damaged(QStringLiteral("A stored password cannot be read: it was protected by another "
                                       "user or key, or it is damaged"));
    // 28 bytes is the shortest value protect makes (empty text); anything shorter cannot hold a
    // nonce and a tag.
    if (data.size() < kNonceLength + kTagLength)
        throw damaged;
    const QByteArray k = key();
    const auto *d = reinterpret_cast<const unsigned char *>(data.constData());
    const int cipherLength = int(data.size()) - kNonceLength - kTagLength;
    QByteArray plain(cipherLength, Qt::Uninitialized);
    auto *p = reinterpret_cast<unsigned char *>(plain.data());
    CipherCtx c;
    int len = 0;
    unsigned char tag[kTagLength];
    std::copy(d + kNonceLength + cipherLength, d + data.size(), tag);
    // The tag is set before DecryptFinal, which checks it; a wrong key or any altered byte fails
    // there and the decrypted bytes are never returned.
    const bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceLength, nullptr) == 1
        && EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(k.constData()), d) == 1
        && EVP_DecryptUpdate(c.ctx, p, &len, d + kNonceLength, cipherLength) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagLength, tag) == 1
        && EVP_DecryptFinal_ex(c.ctx, p + len, &len) == 1;
    if (!ok)
        throw damaged;
    return QString::fromUtf8(plain);
}

}  // namespace Protect
