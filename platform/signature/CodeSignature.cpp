/*
 * Checks a detached CMS signature over a downloaded file's bytes against a policy read from
 * settings, and throws Error with a readable reason on any failure. verify runs its steps in a
 * fixed order. It checks the policy and inputs, parses the signature, and loads a store from the
 * publisher CA file alone. It then runs CMS_verify while a callback records the first chain
 * failure in thread-local state. Last come the single-signer, code-signing and
 * publisher-name-or-fingerprint checks. The unique_ptr aliases free each OpenSSL object on every
 * throw path, and messages draw on the OpenSSL error queue.
 */
#include "CodeSignature.h"

#include "Error.h"
#include "Settings.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <QStringList>
#include <algorithm>
#include <memory>

namespace {

// Turns a free function into a stateless deleter type, so each alias below stays pointer-sized;
// unique_ptr calls it only for a non-null pointer.
template <auto F>
struct Deleter {
    template <typename T>
    void operator()(T *p) const
    {
        F(p);
    }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE_free>>;
// CMS_get0_signers hands out a stack without references of its own.
void freeCerts(STACK_OF(X509) * s)
{
    // Frees the stack alone: the certificates stay owned by the CMS structure, which verify
    // declares before signers so it is destroyed after it.
    sk_X509_free(s);
}
using CertsPtr = std::unique_ptr<STACK_OF(X509), Deleter<freeCerts>>;

// Drains the whole error queue and keeps its last entry, so the queue is empty afterwards; with
// nothing queued the text is "unknown error".
QString lastOpenSslError()
{
    unsigned long code = 0;
    unsigned long last = 0;
    while ((code = ERR_get_error()) != 0)
        last = code;
    if (last == 0)
        return QStringLiteral("unknown error");
    char text[256] = {};
    ERR_error_string_n(last, text, sizeof text);
    return QString::fromLatin1(text);
}

[[noreturn]] void fail(const QString &what)
{
    throw Error(QStringLiteral("The signature of the downloaded file is not valid: ") + what);
}

BioPtr memoryBio(const QByteArray &bytes)
{
    BioPtr bio(BIO_new_mem_buf(bytes.constData(), int(bytes.size())));
    if (!bio)
        throw Error(QStringLiteral("Out of memory"));
    return bio;
}

CmsPtr readSignature(const QByteArray &signature)
{
    // PEM is recognised by its "-----BEGIN" line after leading blanks are trimmed; anything else
    // is read as DER. A parse failure yields a null pointer, which verify reports.
    if (signature.trimmed().startsWith("-----BEGIN")) {
        BioPtr bio = memoryBio(signature);
        return CmsPtr(PEM_read_bio_CMS(bio.get(), nullptr, nullptr, nullptr));
    }
    BioPtr bio = memoryBio(signature);
    return CmsPtr(d2i_CMS_bio(bio.get(), nullptr));
}

// Every common name of the certificate's subject, in order (an unreadable
// one as "").
QStringList commonNames(X509 *cert)
{
    QStringList names;
    X509_NAME *name = X509_get_subject_name(cert);
    // Starting from -1 finds the first common name; each pass searches after the last index found
    // until none is left.
    for (int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1); index >= 0;
         index = X509_NAME_get_index_by_NID(name, NID_commonName, index)) {
        ASN1_STRING *value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
        unsigned char *utf8 = nullptr;
        const int length = ASN1_STRING_to_UTF8(&utf8, value);
        // A negative length means the conversion failed; an empty entry is kept so that a subject
        // with an unreadable name still fails the all-names check.
        names << (length < 0 ? QString() : QString::fromUtf8(reinterpret_cast<const char *>(utf8), length));
        OPENSSL_free(utf8);
    }
    return names;
}

// The first failure of the chain check, kept by the store's verify callback
// (which must not throw) for the message after CMS_verify returned.
struct ChainFailure {
    int error = X509_V_OK;
    int depth = 0;
};
// Thread-local so that verify calls on different threads do not overwrite each other's record;
// verify resets it before each CMS_verify.
thread_local ChainFailure t_chainFailure;

int keepChainFailure(int ok, X509_STORE_CTX *context) noexcept
{
    // Only the first failure is kept, and returning ok unchanged leaves OpenSSL's decision as it
    // was.
    if (!ok && t_chainFailure.error == X509_V_OK) {
        t_chainFailure.error = X509_STORE_CTX_get_error(context);
        t_chainFailure.depth = X509_STORE_CTX_get_error_depth(context);
    }
    return ok;
}

QString chainFailureText(const QString &detail)
{
    const ChainFailure f = t_chainFailure;
    const QString whose =
        f.depth == 0 ? QStringLiteral("the signer's certificate") : QStringLiteral("a certificate of the signer's chain");
    // Depth 0 is the signer's own certificate. When the callback recorded nothing, the default
    // case falls back to the queued OpenSSL text.
    switch (f.error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return whose + QStringLiteral(" has expired");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return whose + QStringLiteral(" is not valid yet");
    case X509_V_ERR_CERT_REVOKED:
        return whose + QStringLiteral(" was revoked");
    default:
        return QStringLiteral("the signer's certificate is not issued by the publisher CA (%1)")
            .arg(f.error != X509_V_OK ? QString::fromLatin1(X509_verify_cert_error_string(f.error)) : detail);
    }
}

QByteArray fingerprint(X509 *cert)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!X509_digest(cert, EVP_sha256(), digest, &length))
        return {};
    // A SHA-256 digest of 32 bytes becomes 64 lower-case hex characters; a digest failure returns
    // empty, which never equals a non-empty wanted value.
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

}  // namespace

namespace CodeSignature {

Policy policyFromSettings()
{
    Policy p;
    p.trustedPublisher = Settings::text(TrustedPublisherKey).trimmed();
    p.caFile = Settings::text(PublisherCaFileKey).trimmed();
    return p;
}

QString verify(const QByteArray &data, const QByteArray &signature, const Policy &policy)
{
    if (policy.trustedPublisher.isEmpty())
        fail(QStringLiteral("no trusted publisher is set"));
    if (policy.caFile.isEmpty())
        fail(QStringLiteral("no publisher CA file is set"));
    if (signature.isEmpty())
        fail(QStringLiteral("the file has no signature"));
    // Clears entries left by earlier calls so the messages below name this signature's failure.
    ERR_clear_error();

    CmsPtr cms = readSignature(signature);
    if (!cms)
        fail(QStringLiteral("the signature cannot be read (") + lastOpenSslError() + QLatin1Char(')'));
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        fail(QStringLiteral("the signature is not signed data"));
    if (!CMS_is_detached(cms.get()))
        fail(QStringLiteral("the signature is not detached from the file"));

    StorePtr store(X509_STORE_new());
    if (!store)
        throw Error(QStringLiteral("Out of memory"));
    const QByteArray caFile = policy.caFile.toLocal8Bit();
    if (X509_STORE_load_file(store.get(), caFile.constData()) != 1)
        fail(QStringLiteral("the publisher CA file %1 cannot be read (%2)").arg(policy.caFile, lastOpenSslError()));
    // The chain is checked for any purpose here; the code-signing use of the
    // signer's certificate is checked below (the CMS default would ask for
    // an e-mail signing certificate).
    X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
    X509_STORE_set_verify_cb(store.get(), &keepChainFailure);
    // Reset just before CMS_verify, since the callback keeps only a failure found while the record
    // is still clear.
    t_chainFailure = {};

    BioPtr content = memoryBio(data);
    // CMS_BINARY: the file is compared byte for byte, no line-end translation.
    if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY) != 1) {
        // Peeked before lastOpenSslError, because that call empties the queue.
        const int reason = ERR_GET_REASON(ERR_peek_last_error());
        const QString detail = lastOpenSslError();
        if (reason == CMS_R_CONTENT_VERIFY_ERROR || reason == CMS_R_VERIFICATION_FAILURE)
            fail(QStringLiteral("the file does not match its signature; it was changed or damaged (%1)").arg(detail));
        if (reason == CMS_R_CERTIFICATE_VERIFY_ERROR)
            fail(chainFailureText(detail));
        fail(detail);
    }

    CertsPtr signers(CMS_get0_signers(cms.get()));
    // Zero signers or several signers are both refused.
    if (!signers || sk_X509_num(signers.get()) != 1)
        fail(QStringLiteral("the file must have exactly one signer"));
    X509 *signer = sk_X509_value(signers.get(), 0);
    // Both tests are needed: OpenSSL reports every usage for a certificate without the extension,
    // so the flag must show the extension is really present.
    if (!(X509_get_extension_flags(signer) & EXFLAG_XKUSAGE) || !(X509_get_extended_key_usage(signer) & XKU_CODE_SIGN))
        fail(QStringLiteral("the signer's certificate is not made for code signing"));

    // The subject names the publisher only when each of its common names
    // does: a second name of someone else makes it someone else's.
    const QStringList names = commonNames(signer);
    const bool named = !names.isEmpty()
        && std::all_of(names.begin(), names.end(), [&](const QString &n) { return n == policy.trustedPublisher; });
    // A fingerprint written "AB:CD:…" becomes "abcd…", matching fingerprint()'s form.
    QByteArray wanted = policy.trustedPublisher.toLatin1().toLower();
    wanted.replace(':', "");
    if (named || (!wanted.isEmpty() && wanted == fingerprint(signer)))
        return names.value(0);
    fail(QStringLiteral("the file is signed by \"%1\", not by the trusted publisher \"%2\"")
             .arg(names.join(QStringLiteral("\", \"")), policy.trustedPublisher));
}
}
