#include "Translation.h"

#include "Feedback.h"
#include "HtmlClipText.h"
#include "HttpClient.h"
#include "Myutility.h"
#include "Settings.h"
#include "ShownText.h"
#include "WebText.h"

namespace Translation {

namespace {

// The service address with a path of the service, as an encoded URL.
QUrl requestUrl(const QString &baseUrl, const char *path, const QByteArray &query = {})
{
    QByteArray url = QUrl(Settings::serviceAddress(baseUrl, QLatin1String(path))).toEncoded();
    if (!query.isEmpty())
        url += '?' + query;
    return QUrl::fromEncoded(url, QUrl::StrictMode);
}

QByteArray withCrLf(QByteArray text)
{
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    text.replace("\n", "\r\n");
    return text;
}

}  // namespace

QString prepareBody(QString body)
{
    const qsizetype lf = body.indexOf(QLatin1Char('\n'));
    if (lf == 0 || (lf > 0 && body[lf - 1] != QLatin1Char('\r')))
        body.insert(lf, QLatin1Char('\r'));
    return body;
}

QStringList SplitSentences(QString text)
{
    while (text.contains(QLatin1String("\r\n")))
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1String("."), QLatin1String(".\r\n"));
    text.replace(QLatin1String("?"), QLatin1String("?\r\n"));
    text.replace(QLatin1String("!"), QLatin1String("!\r\n"));

    // Lines as a string list reads them: CR LF, a lone CR or a lone LF ends
    // a line; a break at the very end opens no further line.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(TrimBlanks(text.mid(start, i - start)));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(TrimBlanks(text.mid(start)));
    return lines;
}

QUrl serviceRequestUrl(const QString &baseUrl, const QString &text, const QString &from, const QString &to)
{
    const QByteArray query = "langpair=" + FormUrlEncode(from).toLatin1() + "%7C" + FormUrlEncode(to).toLatin1()
        + "&q=" + FormUrlEncode(text).toLatin1() + "&v=1.0";
    return requestUrl(baseUrl, ServicePath, query);
}

QByteArray formRequestBody(const QString &text, const QString &from, const QString &to)
{
    return "prev=_t&hl=en&sl=" + FormUrlEncode(from).toLatin1() + "&tl=" + FormUrlEncode(to).toLatin1()
        + "&text=" + FormUrlEncode(text).toLatin1();
}

QUrl formRequestUrl(const QString &baseUrl)
{
    return requestUrl(baseUrl, FormServicePath);
}

std::optional<QByteArray> serviceTranslation(const QByteArray &reply)
{
    static const QByteArray start = "translatedText\":\"";
    static const QByteArray end = "\"}, \"responseDetails";
    const qsizetype from = reply.indexOf(start);
    if (from < 0)
        return std::nullopt;
    const qsizetype to = reply.indexOf(end, from + start.size());
    if (to < 0)
        return std::nullopt;
    return reply.mid(from + start.size(), to - from - start.size());
}

bool namesInvalidVersion(const QByteArray &reply)
{
    return reply.toUpper().contains("INVALID VERSION");
}

std::optional<QByteArray> formTranslation(const QByteArray &page)
{
    static const QByteArray start = "<textarea name=utrans";
    static const QByteArray end = "</textarea>";
    const QByteArray text = withCrLf(page);
    const qsizetype from = text.indexOf(start);
    if (from < 0)
        return std::nullopt;
    const qsizetype to = text.indexOf(end, from + start.size());
    if (to < 0)
        return std::nullopt;
    const QByteArray piece = text.mid(from + start.size(), to - from - start.size());
    return piece.mid(piece.indexOf('>') + 1);  // after the opening tag
}

QString DecodeTranslation(const QByteArray &raw, bool jsonString)
{
    QByteArray bytes = raw;
    // Percent escapes, code by code in ascending order (a byte made for a
    // smaller code may form an escape that a larger one decodes), also in
    // the form with a blank after the percent sign.
    for (int code = 0; code < 256; ++code) {
        const QByteArray digits = QByteArray::number(code, 16).toUpper().rightJustified(2, '0');
        const QByteArray byte(1, char(code));
        bytes.replace("%" + digits, byte);
        bytes.replace("% " + digits, byte);
    }
    QString text = ReadUtf8OrLatin1(bytes);
    if (jsonString)
        text = DecodeJsonString(text);
    // Twice, for text the service escaped twice. The first pass refuses an
    // unknown reference; the second keeps an ampersand that the first pass
    // made and that begins no reference ("Tom &amp; Jerry").
    text = DecodeHtmlReferences(HTMLDecode(text), {.keepUnknown = true, .lenientNumbers = true});
    // The service escapes the ampersand of these two references.
    text.replace(QLatin1String("\\u0026#39;"), QLatin1String("'"));
    text.replace(QLatin1String("\\u0026quot;"), QLatin1String("\""));
    return text;
}

QString keptTranslationHtml(const QString &translated)
{
    QString html, paragraph;
    const auto flush = [&] {
        if (!paragraph.isEmpty())
            html += QStringLiteral("<p>") + paragraph.toHtmlEscaped() + QStringLiteral("</p>");
        paragraph.clear();
    };
    for (const QString &line :
         QString(translated).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'))) {
        const QString sentence = TrimBlanks(line);
        if (sentence.isEmpty()) {
            flush();
            continue;
        }
        if (!paragraph.isEmpty())
            paragraph += QLatin1Char(' ');
        paragraph += sentence;
    }
    flush();
    return html;
}

QString requestFailedText(const QString &statusText, const QString &errorMessage)
{
    return QStringLiteral("An error occurred: ") + ShownText::bounded(statusText) + QStringLiteral("\r\n") + errorMessage
        + QStringLiteral("\r\n\r\nMaybe your internet connection is not working correctly. Unable to translate");
}

QString noTranslationText(const QByteArray &reply)
{
    return QStringLiteral("Error in translating. Return: \r\n\r\n") + ShownText::bounded(reply);
}

void Translator::setCaptions(const QString &fromCaption, const QString &toCaption)
{
    m_fromCaption = fromCaption;
    m_toCaption = toCaption;
}

QString Translator::statusText() const
{
    return QStringLiteral("Translating from ") + m_fromCaption + QStringLiteral(" to ") + m_toCaption;
}

namespace {

// Runs one request; a failure (no answer, or an HTTP error status) shows the
// box and gives none, a stopped request gives none without a box.
std::optional<QByteArray> exchange(Feedback &feedback, HttpRequest request, const std::atomic<bool> *stop)
{
    request.timeoutSeconds = Settings::positiveNumber(TimeoutKey);
    // Neither request changes anything on the service: Stop may cut the form's POST too.
    request.changesNothing = true;
    QString statusLine;
    QString message;
    try {
        HttpClient client;
        client.setStopFlag(stop);
        const HttpResponse reply = client.perform(request);
        if (reply.status < 400)
            return reply.body;
        statusLine = QString::fromLatin1(reply.statusLine);
        message = QStringLiteral("The server answered with HTTP status %1").arg(reply.status);
    } catch (const Error &e) {
        message = e.message();
    }
    if (stop && stop->load())
        return std::nullopt;
    feedback.message(requestFailedText(statusLine, message), QStringLiteral("Warning"), MsgIcon::Error, MsgOk);
    return std::nullopt;
}

}  // namespace

QString Translator::TranslateByAjaxApi(const QString &text, const QString &from, const QString &to)
{
    if (stopped())
        return text;
    m_feedback.status(statusText());
    HttpRequest request;
    request.url = serviceRequestUrl(Settings::text(ServiceUrlKey), text, from, to);
    const std::optional<QByteArray> reply = exchange(m_feedback, request, m_stop);
    if (!reply)
        return text;
    if (const std::optional<QByteArray> translated = serviceTranslation(*reply))
        return DecodeTranslation(*translated, true);
    if (namesInvalidVersion(*reply))
        return TranslateByWebForm(text, from, to);
    m_feedback.error(noTranslationText(*reply));
    return text;
}

QString Translator::TranslateByWebForm(const QString &text, const QString &from, const QString &to)
{
    HttpRequest request;
    request.method = "POST";
    request.url = formRequestUrl(Settings::text(FormServiceUrlKey));
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "text/html, */*"}};
    request.body = formRequestBody(text, from, to);
    if (stopped())
        return text;
    m_feedback.status(statusText());
    const std::optional<QByteArray> page = exchange(m_feedback, request, m_stop);
    if (!page)
        return text;
    const std::optional<QByteArray> translated = formTranslation(*page);
    if (!translated) {
        // A page without the result area is no translation: keep the text.
        m_feedback.error(noTranslationText(*page));
        return text;
    }
    const QString result = DecodeTranslation(*translated);
    m_feedback.status(QStringLiteral("Done"));
    return result;
}
}
