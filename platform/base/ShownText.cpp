#include "ShownText.h"

namespace ShownText {

QString bounded(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype keep = qMax<qsizetype>(limit, 0);
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

QString bounded(const QByteArray &utf8, qsizetype limit)
{
    // A character takes at most four bytes: a few more than that read the
    // first limit characters and tell whether there are more.
    const qsizetype enough = 4 * (qMax<qsizetype>(limit, 0) + 1);
    return bounded(QString::fromUtf8(QByteArrayView(utf8).first(qMin(utf8.size(), enough))), limit);
}
}
