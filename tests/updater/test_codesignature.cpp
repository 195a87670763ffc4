/*
 * Checks CodeSignature::verify against material from Signing. A publisher signature must pass in
 * DER and PEM form, and also when the policy names the publisher by certificate fingerprint. A
 * table of bad data, bad signatures and bad policies must be refused. Each refusal has to start
 * with the common prefix and contain its expected reason, compared without regard to case, so the
 * message may carry more detail around that reason.
 */
#include "CodeSignature.h"
#include "Error.h"
#include "Signing.h"

#include <gtest/gtest.h>

namespace {

// The hex escape sits in its own literal so the E that follows is not read as part of it. The
// explicit length keeps the embedded NUL and the bytes after it, and the \r\n checks that signing
// works on raw bytes.
const QByteArray program = QByteArray("\x7f"
                                      "ELF new program\r\n\0 with binary bytes",
                                      38);

// The first field is the trusted publisher, given either as a common name or as a certificate
// fingerprint. The second is the publisher CA file.
CodeSignature::Policy policy(const QString &publisher = QStringLiteral("Quillora Publisher"))
{
    return {publisher, Signing::instance().caFile};
}

// The reason a verification gives, or "" when it passes.
QString refusal(const QByteArray &data, const QByteArray &signature, const CodeSignature::Policy &p)
{
    // Only Error is caught; any other exception fails the test.
    try {
        CodeSignature::verify(data, signature, p);
        return {};
    } catch (const Error &e) {
        return e.message();
    }
}

}  // namespace

TEST(CodeSignature, PublisherSignatureAccepted)
{
    const Signing &s = Signing::instance();
    // On success, verify returns the signer's common name.
    EXPECT_EQ(CodeSignature::verify(program, s.sign(program, s.publisher), policy()), QStringLiteral("Quillora Publisher"));
    // PEM form, and the publisher named by its certificate's fingerprint.
    EXPECT_EQ(refusal(program, s.sign(program, s.publisher, true), policy()), QString());
    EXPECT_EQ(refusal(program, s.sign(program, s.publisher), policy(s.fingerprint(s.publisher))), QString());
    // A fingerprint in lower case and without colons is accepted as well.
    EXPECT_EQ(refusal(program, s.sign(program, s.publisher), policy(s.fingerprint(s.publisher).toLower().remove(':'))),
              QString());
}

TEST(CodeSignature, EverythingElseRefused)
{
    const Signing &s = Signing::instance();
    const QByteArray good = s.sign(program, s.publisher);
    QByteArray changed = program;
    // One byte is changed after signing, so the signature still covers the original.
    changed[5] = 'X';
    // In the two-name cases, the message has to list both common names, and the leaf is refused
    // whichever of its names the policy trusts.
    struct Case {
        const char *what;
        QByteArray data;
        QByteArray signature;
        CodeSignature::Policy policy;
        const char *reason;
    } cases[] = {
        {"changed file", changed, good, policy(), "does not match its signature"},
        {"file with an extra byte", program + '\n', good, policy(), "does not match its signature"},
        {"another publisher of the same CA", program, s.sign(program, s.mallory), policy(), "not by the trusted publisher"},
        {"right name from an unrelated CA", program, s.sign(program, s.stranger), policy(),
         "not issued by the publisher CA"},
        {"certificate not for code signing", program, s.sign(program, s.mailOnly), policy(), "not made for code signing"},
        {"a second common name of another publisher", program, s.sign(program, s.twoNames), policy(),
         "signed by \"Quillora Publisher\", \"Mallory Soft\", not by the trusted publisher"},
        {"the other common name of the same certificate", program, s.sign(program, s.twoNames), policy("Mallory Soft"),
         "not by the trusted publisher"},
        {"an expired signer", program, s.sign(program, s.expired), policy(), "the signer's certificate has expired"},
        {"fingerprint of another certificate", program, good, policy(s.fingerprint(s.mallory)),
         "not by the trusted publisher"},
        {"no signature", program, QByteArray(), policy(), "no signature"},
        {"garbage signature", program, QByteArray("not a signature at all"), policy(), "cannot be read"},
        {"no trusted publisher set", program, good, policy(QString()), "no trusted publisher"},
        {"no CA file set", program, good, {QStringLiteral("Quillora Publisher"), QString()}, "no publisher CA file"},
        {"CA file missing",
         program,
         good,
         {QStringLiteral("Quillora Publisher"), QStringLiteral("/nonexistent/ca.pem")},
         "cannot be read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString reason = refusal(c.data, c.signature, c.policy);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("The signature of the downloaded file is not valid: ")))
            << reason.toStdString();
        // The reason is matched as a substring, so a case with a short reason also passes when the
        // message adds context.
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason), Qt::CaseInsensitive)) << reason.toStdString();
    }
}
