// What cutting replies apart costs: ExtractBetween over a search reply of
// 20,000 hits (the picture search's links and the article import's hits),
// and the reference decoding of every hit, against a plain scan that only
// finds the same markers (QString::indexOf from left to right).
//
// Target: ExtractBetween within 3 times the plain scan, and both in well
// under a second (before they were linear, 20,000 hits took 2.8 s); a
// cut-off reply of 200,000 start markers without an end marker also in
// under a second.
#include "BenchSupport.h"
#include "Myutility.h"
#include "WebText.h"

#include <QString>
#include <QStringList>
#include <cstdio>

int main()
{
    const QString start = QStringLiteral("url\":\""), end = QStringLiteral("\",\"");
    QString reply;
    for (int i = 0; i < 20000; ++i)
        reply +=
            QStringLiteral("{\"unescapedUrl\":\"x\",\"url\":\"http://d.example/?Title%1&amp;id%3D%1\",\"t\":\"\"},").arg(i);

    std::vector<double> extract, scan, decode;
    qsizetype found = 0;
    for (int round = 0; round < 5; ++round) {
        QStringList hits;
        extract.push_back(BenchSupport::seconds([&] { hits = ExtractBetween(reply, start, end, false); }));
        scan.push_back(BenchSupport::seconds([&] {
            found = 0;
            for (qsizetype at = reply.indexOf(start); at >= 0; at = reply.indexOf(start, at + start.size())) {
                const qsizetype close = reply.indexOf(end, at + start.size());
                if (close < 0)
                    break;
                ++found;
                at = close;
            }
        }));
        decode.push_back(BenchSupport::seconds([&] {
            for (const QString &hit : hits)
                DecodeHtmlReferences(hit);
        }));
        if (hits.size() != 20000 || found != 20000) {
            std::fprintf(stderr, "wrong count: %lld / %lld\n", static_cast<long long>(hits.size()),
                         static_cast<long long>(found));
            return 1;
        }
    }
    // A cut-off reply: 200,000 start markers and no end marker after them
    // (the end marker is not looked for again after the first miss).
    const QString cutOff = QStringLiteral("url\":\"x").repeated(200000);
    std::vector<double> cut;
    for (int round = 0; round < 5; ++round) {
        QStringList hits;
        cut.push_back(BenchSupport::seconds([&] { hits = ExtractBetween(cutOff, start, end, false); }));
        if (hits.size() != 200000) {
            std::fprintf(stderr, "wrong count of the cut-off reply: %lld\n", static_cast<long long>(hits.size()));
            return 1;
        }
    }
    const double c = BenchSupport::median(cut);
    std::printf("ExtractBetween, 200,000 start markers without an end marker: %.4f s\n", c);
    const double e = BenchSupport::median(extract), s = BenchSupport::median(scan), d = BenchSupport::median(decode);
    std::printf("ExtractBetween, 20,000 hits: %.4f s (plain scan %.4f s, ratio %.2f)\n", e, s, e / s);
    std::printf("DecodeHtmlReferences of the 20,000 hits: %.4f s\n", d);
    const bool ok = e < 1.0 && e / s < 3.0 && c < 1.0;
    std::printf("%s\n", ok ? "within target" : "OUTSIDE TARGET");
    return ok ? 0 : 1;
}
