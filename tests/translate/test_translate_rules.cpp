/*
 * Exercises translation from its text helpers out to a running Translator: preparing and splitting
 * text, building service requests, reading replies, decoding references and percent escapes, and
 * turning a kept translation into HTML. The Translator tests launch translate_server.py through
 * TestSupport::Peer. start() points both service settings at that server, and the server's request
 * log is read back as JSON lines to check methods, paths and bodies. Every box or status the
 * Translator raises lands in a RecordingFeedback, whose texts, captions and statuses the tests
 * inspect.
 */
#include "Error.h"
#include "HtmlClipText.h"
#include "Peer.h"
#include "RecordingFeedback.h"
#include "Settings.h"
#include "ShownText.h"
#include "TestSupport.h"
#include "Translation.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Translation;
using TestSupport::RecordingFeedback;

namespace {

TEST(TranslationText, FirstLineFeedGetsCarriageReturn)
{
    // Only the first bare line feed gains a carriage return. If the first break is already CRLF,
    // later line feeds stay bare.
    const struct {
        QString body, expected;
    } cases[] = {
        {QStringLiteral("one\ntwo\nthree"), QStringLiteral("one\r\ntwo\nthree")},
        {QStringLiteral("one\r\ntwo\nthree"), QStringLiteral("one\r\ntwo\nthree")},
        {QStringLiteral("\nstart"), QStringLiteral("\r\nstart")},
        {QStringLiteral("no break"), QStringLiteral("no break")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(prepareBody(c.body), c.expected) << c.body.toStdString();
}

TEST(TranslationText, SplitsIntoSentences)
{
    // A break follows every '.', '?' or '!', even inside "3.5" and at each dot of "...".
    const struct {
        QString text;
        QStringList sentences;
    } cases[] = {
        {QStringLiteral("Hello world. How are you? Fine!"),
         {QStringLiteral("Hello world."), QStringLiteral("How are you?"), QStringLiteral("Fine!")}},
        {QStringLiteral("It weighs 3.5 kg"), {QStringLiteral("It weighs 3."), QStringLiteral("5 kg")}},
        // A paragraph break becomes a blank: the sentence runs across it.
        {QStringLiteral("First part\r\nsecond part. Next"),
         {QStringLiteral("First part second part."), QStringLiteral("Next")}},
        // Lone line feeds still break lines; empty lines stay.
        {QStringLiteral("Wait...\nGo"),
         {QStringLiteral("Wait."), QStringLiteral("."), QStringLiteral("."), QString(), QStringLiteral("Go")}},
        {QString(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitSentences(c.text), c.sentences) << c.text.toStdString();
}

TEST(TranslationRequests, ServiceQueryAndFormBody)
{
    // The text is escaped as form data, and the pipe in "en|es" becomes %7C; v=1.0 comes last.
    const QUrl url = serviceRequestUrl(QStringLiteral("http://127.0.0.1:8080/"), QStringLiteral("Café & co?"),
                                       QStringLiteral("en"), QStringLiteral("es"));
    const QByteArray encoded = url.toEncoded();
    EXPECT_TRUE(encoded.startsWith("http://127.0.0.1:8080/ajax/services/language/translate?langpair=en%7Ces&q="))
        << encoded.constData();
    EXPECT_TRUE(encoded.endsWith("&v=1.0")) << encoded.constData();
    // The text as FormUrlEncode writes it, "+" for a blank (the address keeps
    // its escapes in capitals, which mean the same).
    EXPECT_TRUE(QString::fromLatin1(encoded).contains(QLatin1String("&q=Caf%c3%a9+%26+co%3f&v=1.0"), Qt::CaseInsensitive))
        << encoded.constData();

    // Fixed prev and hl fields come first, then source, target and text. The "&" and "=" in the
    // text are escaped so they cannot start new fields.
    const QByteArray body = formRequestBody(QStringLiteral("a b&c=d"), QStringLiteral("fr"), QStringLiteral("de"));
    EXPECT_EQ(body, QByteArray("prev=_t&hl=en&sl=fr&tl=de&text=a+b%26c%3dd"));
    // /translate_t is appended to the base address.
    EXPECT_EQ(formRequestUrl(QStringLiteral("http://127.0.0.1:9")).toEncoded(), "http://127.0.0.1:9/translate_t");
}

TEST(TranslationReplies, ServiceMarkersAndWebForm)
{
    // The raw bytes between the translatedText markers come back. An empty translation is still a
    // result, while a null responseData or a missing end marker gives none. namesInvalidVersion
    // ignores case.
    EXPECT_EQ(serviceTranslation(R"({"responseData": {"translatedText":"Hola"}, "responseDetails": null})"),
              QByteArray("Hola"));
    EXPECT_EQ(serviceTranslation(R"({"responseData": {"translatedText":""}, "responseDetails": null})"), QByteArray(""));
    EXPECT_FALSE(serviceTranslation(R"({"responseData": null, "responseDetails": "invalid version"})"));
    EXPECT_FALSE(serviceTranslation(R"({"translatedText":"no end marker"})"));
    EXPECT_TRUE(namesInvalidVersion(R"({"responseDetails": "Invalid Version"})"));
    EXPECT_FALSE(namesInvalidVersion(R"({"responseDetails": "quota"})"));

    // The contents of the textarea named utrans come back with each line feed turned into CRLF.
    // Any other name, or an area never closed, gives none.
    EXPECT_EQ(formTranslation("<p>x</p><textarea name=utrans wrap=SOFT>Bonjour\nmonde</textarea>"),
              QByteArray("Bonjour\r\nmonde"));
    EXPECT_EQ(formTranslation("<textarea name=utrans></textarea>"), QByteArray(""));
    EXPECT_FALSE(formTranslation("<textarea name=other>x</textarea>"));
    EXPECT_FALSE(formTranslation("<textarea name=utrans>never closed"));
}

TEST(TranslationDecoding, CharacterReferences)
{
    // Named, decimal and hex references are decoded; "X" and "$" are both read as hex markers
    // here.
    EXPECT_EQ(HTMLDecode(QStringLiteral("a &lt;b&gt; &amp; &#65;&#x42;")), QStringLiteral("a <b> & AB"));
    EXPECT_EQ(HTMLDecode(QStringLiteral("&quot;&#X43;&#$44;")), QStringLiteral("\"CD"));
    EXPECT_EQ(HTMLDecode(QStringLiteral("x &#65")), QStringLiteral("x A"));
    // A reference without ";" ends at its last digit: nothing after it goes.
    EXPECT_EQ(HTMLDecode(QStringLiteral("&#66xyz;!")), QStringLiteral("Bxyz;!"));
    EXPECT_EQ(HTMLDecode(QStringLiteral("Tom &#39s car; fine")), QStringLiteral("Tom 's car; fine"));
    // An unknown name, a trailing bare "&", an upper-case name and an empty numeric reference all
    // throw Error with one fixed message.
    for (const char *bad : {"&nbsp;", "tail &", "&AMP;", "&apos;", "&ampx", "&#;"}) {
        try {
            HTMLDecode(QString::fromLatin1(bad));
            ADD_FAILURE() << bad;
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Error in html converting")) << bad;
        }
    }
}

TEST(TranslationDecoding, TranslatedText)
{
    const struct {
        QByteArray raw;
        QString text;
    } cases[] = {
        {"caf%C3%A9", QStringLiteral("café")},
        {"l\\u0026#39;eau \\u0026quot;x\\u0026quot;", QStringLiteral("l'eau \"x\"")},
        {"% 41%42", QStringLiteral("AB")},
        // A byte made by a smaller code forms an escape a larger one decodes.
        {"%2541", QStringLiteral("A")},
        // Twice decoded: an escaped reference ends as its character.
        {"a &amp;lt; b", QStringLiteral("a < b")},
        // Letters beyond the few accented ones still come out right.
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xc3\xa0 bient\xc3\xb4t",
         QStringLiteral("Grüße à bientôt")},
        {"&#233;t&#xe9;", QStringLiteral("été")},
        {"&#8217;", QStringLiteral("\u2019")},
        // A byte that starts no UTF-8 sequence is a Latin-1 letter.
        {"ni\xf1o", QStringLiteral("niño")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeTranslation(c.raw), c.text) << c.raw.constData();
    // The service's JSON string escapes, then its references; no NUL ever.
    const struct {
        QByteArray raw;
        QString text;
    } json[] = {
        {R"(say \"hola\"\nnext \u00e9t\u00e9 \\ a\/b)", QStringLiteral("say \"hola\"\nnext \u00e9t\u00e9 \\ a/b")},
        {R"(l\u0026#39;eau \u0026amp; co)", QStringLiteral("l'eau & co")},
        {"Tom &#39s car; fine", QStringLiteral("Tom 's car; fine")},
    };
    // With true, JSON string escapes are undone before references are decoded.
    for (const auto &c : json)
        EXPECT_EQ(DecodeTranslation(c.raw, true), c.text) << c.raw.constData();
    // An empty numeric reference throws in JSON mode too.
    EXPECT_THROW(DecodeTranslation("a &#; b", true), Error);
    // An ampersand the first pass made stays; an unknown reference in the
    // reply itself still stops.
    EXPECT_EQ(DecodeTranslation("Tom &amp; Jerry &amp;nbsp;"), QStringLiteral("Tom & Jerry &nbsp;"));
    EXPECT_THROW(DecodeTranslation("x &nbsp; y"), Error);
}

// Against the loopback stand-in of the two services.
class TranslatorTest : public ::testing::Test {
protected:
    // Launches the server with --log into the sandbox plus the test's own arguments. Calling it
    // again replaces the unique_ptr, which destroys the previous Peer.
    void start(const QStringList &arguments)
    {
        peer = std::make_unique<TestSupport::Peer>(QStringLiteral("translate_server.py"),
                                                   QStringList{QStringLiteral("--log"), logFile()} + arguments);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(peer->port());
        Settings::set(ServiceUrlKey, base);
        Settings::set(FormServiceUrlKey, base);
        Settings::set(TimeoutKey, 10);
    }
    QString logFile() const { return sandbox.file(QStringLiteral("requests.log")); }
    // One JSON object is read per non-empty log line; a missing log gives an empty list.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> out;
        QFile f(logFile());
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }

    TestSupport::Sandbox sandbox{false};
    std::unique_ptr<TestSupport::Peer> peer;
    // Declared before translator, so it exists when translator is built with it.
    RecordingFeedback feedback;
    Translator translator{feedback};
};

TEST_F(TranslatorTest, ServiceTranslatesOneRequestPerText)
{
    // Makes the server answer the text "empty" with an empty translation.
    start({QStringLiteral("--reply"), QStringLiteral("empty=")});
    translator.setCaptions(QStringLiteral("English"), QStringLiteral("French"));
    // "%41" in the user's text returns as "A" because the echoed reply is percent-decoded.
    EXPECT_EQ(translator.TranslateByAjaxApi(QStringLiteral("l'été \"%41\""), QStringLiteral("en"), QStringLiteral("fr")),
              QStringLiteral("[fr] l'été \"A\""));
    // An empty translation returns an empty string and raises no box.
    EXPECT_EQ(translator.TranslateByAjaxApi(QStringLiteral("empty"), QStringLiteral("en"), QStringLiteral("fr")), QString());
    EXPECT_TRUE(feedback.texts.isEmpty()) << feedback.texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(feedback.statuses.value(0), QStringLiteral("Translating from English to French"));
    const QList<QJsonObject> log = requests();
    // Two texts make two GET requests to the service.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0][QLatin1String("method")].toString(), QStringLiteral("GET"));
    EXPECT_TRUE(log[0][QLatin1String("query")].toString().startsWith(QStringLiteral("langpair=en%7Cfr&q=")));
}

TEST(KeptTranslation, TextInParagraphs)
{
    // Lines joined by CRLF share one paragraph, and a line holding only blanks separates
    // paragraphs. <, >, & and " are escaped, so no markup survives. Text that is all blanks gives
    // "".
    const struct {
        QString translated, html;
    } cases[] = {
        {"One.\r\nTwo?\r\nThree!", "<p>One. Two? Three!</p>"},
        {"A.\r\n\r\nB.\r\n  \r\nC.\r\n", "<p>A.</p><p>B.</p><p>C.</p>"},
        {"Use <b> & \"x\" </p><script>alert(1)</script>",
         "<p>Use &lt;b&gt; &amp; &quot;x&quot; &lt;/p&gt;&lt;script&gt;alert(1)&lt;/script&gt;</p>"},
        {"\r\n \r\n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Translation::keptTranslationHtml(c.translated), c.html) << c.translated.toStdString();
}

TEST_F(TranslatorTest, HostileServiceReplies)
{
    // What each kind of reply makes of the text; an empty error: no box.
    const struct {
        QStringList arguments;
        QString text, result, error;
    } cases[] = {
        {{"--mode", "json"}, "Caf\u00e9 \"one\"\ntwo \\ x", "[fr] Caf\u00e9 \"one\"\ntwo \\ x", {}},
        {{"--reply", "tom=Tom &#39s car; fine"}, "tom", "Tom 's car; fine", {}},
        {{"--reply", "ref=x &#x41; &#0; y"}, "ref", "x A \ufffd y", {}},
        {{"--mode", "cut"}, "a longer sentence", "a longer sentence", "Error in translating. Return: "},
    };
    for (const auto &c : cases) {
        feedback.texts.clear();
        start(c.arguments);
        EXPECT_EQ(translator.TranslateByAjaxApi(c.text, QStringLiteral("en"), QStringLiteral("fr")), c.result)
            << c.arguments.join(' ').toStdString();
        if (c.error.isEmpty())
            EXPECT_TRUE(feedback.texts.isEmpty()) << feedback.texts.join('|').toStdString();
        else
            EXPECT_TRUE(feedback.texts.value(0).startsWith(c.error)) << feedback.texts.join('|').toStdString();
        EXPECT_FALSE(feedback.texts.join(QString()).contains(QChar(0)));
    }
    // A reference that is none stops the run (the window says why).
    start({QStringLiteral("--reply"), QStringLiteral("nul=a &#; b")});
    // An empty numeric reference escapes TranslateByAjaxApi as Error rather than as a box.
    EXPECT_THROW(translator.TranslateByAjaxApi(QStringLiteral("nul"), QStringLiteral("en"), QStringLiteral("fr")), Error);
}

TEST_F(TranslatorTest, InvalidVersionFallsBackToWebForm)
{
    // The service answers "invalid version", so the Translator tries once more by web form; the
    // log holds the GET and then the POST.
    start({QStringLiteral("--mode"), QStringLiteral("invalid")});
    EXPECT_EQ(translator.TranslateByAjaxApi(QStringLiteral("a < b & \"c\""), QStringLiteral("en"), QStringLiteral("de")),
              QStringLiteral("[de] a < b & \"c\""));
    EXPECT_TRUE(feedback.texts.isEmpty());
    EXPECT_EQ(feedback.statuses.last(), QStringLiteral("Done"));
    const QList<QJsonObject> log = requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1][QLatin1String("method")].toString(), QStringLiteral("POST"));
    EXPECT_EQ(log[1][QLatin1String("path")].toString(), QStringLiteral("/translate_t"));
    // The source language goes into sl, and hl stays "en".
    EXPECT_TRUE(log[1][QLatin1String("body")].toString().startsWith(QStringLiteral("prev=_t&hl=en&sl=en&tl=de&text=")));
}

TEST_F(TranslatorTest, FailuresKeepTheTextAndSayWhy)
{
    const QString text = QStringLiteral("Keep me");
    // Appended to HTTP and connection failures, but not to replies without a translation.
    const QString tail =
        QStringLiteral("\r\n\r\nMaybe your internet connection is not working correctly. Unable to translate");
    {
        start({QStringLiteral("--mode"), QStringLiteral("junk")});
        EXPECT_EQ(translator.TranslateByAjaxApi(text, QStringLiteral("en"), QStringLiteral("es")), text);
        ASSERT_EQ(feedback.texts.size(), 1);
        EXPECT_TRUE(feedback.texts[0].startsWith(QStringLiteral("Error in translating. Return: \r\n\r\n{")));
        EXPECT_EQ(feedback.captions[0], QStringLiteral("Error"));
    }
    {
        // A reply of 16 MiB without a translation: the box shows its start.
        feedback = {};
        start({QStringLiteral("--mode"), QStringLiteral("junk"), QStringLiteral("--junk-bytes"),
               QString::number(16 * 1024 * 1024 - 64)});
        EXPECT_EQ(translator.TranslateByAjaxApi(text, QStringLiteral("en"), QStringLiteral("es")), text);
        ASSERT_EQ(feedback.texts.size(), 1);
        const QString prefix = QStringLiteral("Error in translating. Return: \r\n\r\n{\"responseData\": null");
        EXPECT_TRUE(feedback.texts[0].startsWith(prefix)) << feedback.texts[0].left(200).toStdString();
        EXPECT_TRUE(feedback.texts[0].endsWith(QChar(0x2026)));
        EXPECT_LE(feedback.texts[0].size(), 40 + ShownText::Limit);
    }
    {
        feedback = {};
        start({QStringLiteral("--mode"), QStringLiteral("status")});
        EXPECT_EQ(translator.TranslateByAjaxApi(text, QStringLiteral("en"), QStringLiteral("es")), text);
        ASSERT_EQ(feedback.texts.size(), 1);
        EXPECT_TRUE(feedback.texts[0].startsWith(QStringLiteral("An error occurred: HTTP/1.1 500")));
        EXPECT_TRUE(feedback.texts[0].endsWith(tail));
        // HTTP failures use the caption "Warning"; replies without a translation use "Error".
        EXPECT_EQ(feedback.captions[0], QStringLiteral("Warning"));
    }
    {
        feedback = {};
        // The service asks for the web form, and the form's own 503 is reported.
        start({QStringLiteral("--mode"), QStringLiteral("invalid"), QStringLiteral("--form-status"), QStringLiteral("503")});
        EXPECT_EQ(translator.TranslateByAjaxApi(text, QStringLiteral("en"), QStringLiteral("es")), text);
        ASSERT_EQ(feedback.texts.size(), 1);
        EXPECT_TRUE(feedback.texts[0].startsWith(QStringLiteral("An error occurred: HTTP/1.1 503")));
    }
    {
        // Nobody listens: no reply, so no status text.
        feedback = {};
        // A port with no listener, so the text after "An error occurred: " is empty.
        Settings::set(ServiceUrlKey, QStringLiteral("http://127.0.0.1:%1").arg(TestSupport::unusedPort()));
        EXPECT_EQ(translator.TranslateByAjaxApi(text, QStringLiteral("en"), QStringLiteral("es")), text);
        ASSERT_EQ(feedback.texts.size(), 1);
        EXPECT_TRUE(feedback.texts[0].startsWith(QStringLiteral("An error occurred: \r\n")))
            << feedback.texts[0].toStdString();
        EXPECT_TRUE(feedback.texts[0].endsWith(tail));
    }
}

TEST_F(TranslatorTest, WebFormPageWithoutResultKeepsTheText)
{
    // Calls the web form directly; the server's page for "x" closes the textarea at once.
    start({QStringLiteral("--mode"), QStringLiteral("invalid"), QStringLiteral("--reply"),
           QStringLiteral("x=</textarea><b>")});
    // The stand-in's page for "x" closes the area at once: an empty result.
    EXPECT_EQ(translator.TranslateByWebForm(QStringLiteral("x"), QStringLiteral("en"), QStringLiteral("es")), QString());
    EXPECT_TRUE(feedback.texts.isEmpty());
}

}  // namespace
