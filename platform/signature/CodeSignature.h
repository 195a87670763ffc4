#pragma once

#include "Settings.h"

#include <QByteArray>
#include <QString>

// The publisher check of downloaded program files.
//
// A program file is published together with a detached signature, served at
// the file's address followed by ".sig". The signature is a CMS (PKCS#7)
// SignedData structure, DER or PEM encoded, without the content itself
// (detached), over the exact bytes of the file, as made by
//
//     openssl cms -sign -binary -md sha256 -outform DER -in quillora
//         -signer publisher.pem -inkey publisher.key -out quillora.sig
//
// The signature must carry the signer's certificate (and any intermediate
// certificates). It is valid when the digest matches the file and the
// signer's certificate chains up to a root of the publisher CA file (setting
// Update/PublisherCaFile; the system's roots are not used, so a certificate
// bought for a web site cannot sign updates). The signer must then be the
// trusted publisher (setting Update/TrustedPublisher): every common name of
// the certificate's subject equals it, or it is the certificate's SHA-256
// fingerprint (hex, colons optional, any case). An expired signer is
// refused as expired. The signer's certificate
// must carry the extended key usage codeSigning.
namespace CodeSignature {

inline constexpr Settings::Key TrustedPublisherKey{"Update/TrustedPublisher"};
inline constexpr Settings::Key PublisherCaFileKey{"Update/PublisherCaFile"};

struct Policy {
    QString trustedPublisher;
    QString caFile;
};

// The policy the settings give.
Policy policyFromSettings();

// Throws Error with the reason when the signature is not a valid signature
// of data by the trusted publisher; returns the signer's common name.
QString verify(const QByteArray &data, const QByteArray &signature, const Policy &policy);
}
