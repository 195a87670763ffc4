// The normal form read by the browser engine the editor shows: the page's
// own reading of each original and of its normal form
// (tests/fixtures/page_reading.js) must be the same tree.

#include "HtmlNormalize.h"
#include "NormalFormCases.h"
#include "TagSoup.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// WebEngine wants shared GL contexts before the application object exists.
const bool sharedContexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

struct PageReading {
    bool same = false;
    bool representable = false;
    QString original;  // the trees when they differ
    QString normal;
};

// A page like the editor's: a standards-mode document, no script of its own.
class PageReader {
public:
    PageReader()
    {
        m_page.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        QSignalSpy loaded(&m_page, &QWebEnginePage::loadFinished);
        m_page.setHtml(QStringLiteral("<!DOCTYPE html><html><head></head><body></body></html>"));
        EXPECT_TRUE(loaded.wait(30000)) << "the page did not load";
        QFile script(TestSupport::fixturesDir() + QStringLiteral("/page_reading.js"));
        EXPECT_TRUE(script.open(QIODevice::ReadOnly));
        evaluate(QString::fromUtf8(script.readAll()) + QStringLiteral("\ntrue"));
    }

    std::vector<PageReading> read(const std::vector<std::pair<QString, QString>> &pairs)
    {
        std::vector<PageReading> out;
        constexpr size_t Batch = 500;
        for (size_t from = 0; from < pairs.size(); from += Batch) {
            QJsonArray batch;
            for (size_t i = from; i < std::min(pairs.size(), from + Batch); ++i)
                batch.append(QJsonArray{pairs[i].first, pairs[i].second});
            const QVariantList answers =
                evaluate(QStringLiteral("quilloraReadings(%1)")
                             .arg(QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact))))
                    .toList();
            for (const QVariant &a : answers) {
                const QVariantList v = a.toList();
                if (v.size() == 4)
                    out.push_back({v[0].toBool(), v[1].toBool(), v[2].toString(), v[3].toString()});
            }
        }
        EXPECT_EQ(out.size(), pairs.size()) << "the page did not answer for every text";
        out.resize(pairs.size());
        return out;
    }

private:
    QVariant evaluate(const QString &script)
    {
        const auto answer = std::make_shared<std::optional<QVariant>>();
        m_page.runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant &v) { *answer = v; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 60000));
        return answer->value_or(QVariant());
    }

    QWebEnginePage m_page;
};

// The rows of the normaliser's tables and random tag soup
// (tests/support/TagSoup.h), every construct in it: the page reads each
// normal form as the original, but for trees that only misnested markup
// gives (no text reads as a form in a form or a link in a link).
TEST(PageReading, NormalFormsReadAsTheirOriginals)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const NormalFormCases::Case &c : NormalFormCases::normalCases)
        pairs.emplace_back(QString::fromUtf8(c.input), QString::fromUtf8(c.expected));
    for (const char *input : NormalFormCases::awkwardInputs) {
        const QString original = QString::fromUtf8(input);
        pairs.emplace_back(original, HtmlNormalize::normalize(original));
    }
    const size_t rows = pairs.size();
    constexpr long SoupInputs = 4000;
    for (long i = 0; i < SoupInputs; ++i) {
        const std::string input = TagSoup::input(11, i);
        const QString original = QString::fromUtf8(input.data(), qsizetype(input.size()));
        pairs.emplace_back(original, HtmlNormalize::normalize(original));
    }
    PageReader page;
    const std::vector<PageReading> readings = page.read(pairs);
    int differ = 0;
    int unrepresentable = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        const PageReading &r = readings[i];
        if (r.same)
            continue;
        if (!r.representable) {
            ++unrepresentable;
            continue;
        }
        if (++differ <= 5)
            ADD_FAILURE() << (i < rows ? "row: " : "soup: ") << pairs[i].first.toStdString()
                          << "\nnormal form: " << pairs[i].second.toStdString() << "\nthe page reads the original as\n"
                          << r.original.toStdString() << "\nand the normal form as\n"
                          << r.normal.toStdString();
    }
    EXPECT_EQ(differ, 0) << "of " << readings.size() << " texts";
    EXPECT_LT(unrepresentable, SoupInputs / 10) << "texts whose tree no text reads as";
}

}  // namespace
