#pragma once

// The translation of a post without widgets: the text is cut into sentences,
// every sentence goes to the translation service in a request of its own,
// and the web translation form stands in when the service says that its
// interface version is no longer accepted. Replies are decoded from their
// escapes and character references into plain text.
#include "Settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <optional>

class Feedback;

namespace Translation {

// The base addresses of the two services and the time-out of one request
// in seconds.
inline constexpr Settings::Key ServiceUrlKey{"Services/TranslationServiceUrl", "http://ajax.googleapis.com"};
inline constexpr Settings::Key FormServiceUrlKey{"Services/TranslationFormServiceUrl", "http://translate.google.com"};
inline constexpr Settings::Key TimeoutKey{"Services/TranslationTimeoutSeconds", "30"};

inline constexpr const char *ServicePath = "/ajax/services/language/translate";
inline constexpr const char *FormServicePath = "/translate_t";

// The languages offered, in menu order: caption and code.
struct Language {
    const char *caption;
    const char *code;
};
inline constexpr Language Languages[] = {{"English", "en"}, {"Spanish", "es"}, {"French", "fr"},
                                         {"Italian", "it"}, {"Dutch", "nl"},   {"German", "de"}};
inline constexpr int LanguageCount = int(sizeof(Languages) / sizeof(Languages[0]));

// The post's body as the window shows it: when the first line feed is not
// preceded by a carriage return, one is put before it (later line feeds
// stay as they are).
QString prepareBody(QString body);

// One sentence a line: paragraph breaks (CR LF) become blanks, the text is
// broken after every ".", "?" and "!", and each line is trimmed. Empty lines
// stay.
QStringList SplitSentences(QString text);

// The service request for one text, and the form body of the web form.
QUrl serviceRequestUrl(const QString &baseUrl, const QString &text, const QString &from, const QString &to);
QByteArray formRequestBody(const QString &text, const QString &from, const QString &to);
QUrl formRequestUrl(const QString &baseUrl);

// The raw translation in a service reply (may be empty), or none when the
// reply holds no translation.
std::optional<QByteArray> serviceTranslation(const QByteArray &reply);
// Whether a reply without translation says that the interface version is refused.
bool namesInvalidVersion(const QByteArray &reply);
// The raw content of the web form's result text area, or none when the page has none.
std::optional<QByteArray> formTranslation(const QByteArray &page);

// The translated text from its raw form: percent escapes, the bytes read
// as UTF-8 (a byte that does not start a valid UTF-8 sequence is read as
// Latin-1), for a reply of the service its JSON string escapes (\", \n,
// \u00e9, ...), then two passes of HTMLDecode (the second keeps an "&"
// that begins no reference) and the two escaped references of the
// service's replies. Throws what HTMLDecode throws.
QString DecodeTranslation(const QByteArray &raw, bool jsonString = false);

// A kept translation as the post's new document: text, never markup. Its
// lines (one sentence each, as the result memo holds them) form paragraphs
// that blank lines separate; each paragraph becomes one <p> of its lines
// joined by a blank, with "<", ">", "&" and quotes escaped.
QString keptTranslationHtml(const QString &translated);

// The messages of a failed exchange.
QString requestFailedText(const QString &statusText, const QString &errorMessage);
QString noTranslationText(const QByteArray &reply);

// Runs the requests of one translation. Boxes and status texts go to the
// feedback; a failed request shows its box and hands back the text unchanged.
// A request ends at once when the stop flag becomes true: it hands back the
// text unchanged and shows nothing.
class Translator {
public:
    explicit Translator(Feedback &feedback) : m_feedback(feedback) {}

    // Captions of the two languages, for the status text.
    void setCaptions(const QString &fromCaption, const QString &toCaption);
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }

    QString TranslateByAjaxApi(const QString &text, const QString &from, const QString &to);
    QString TranslateByWebForm(const QString &text, const QString &from, const QString &to);

private:
    QString statusText() const;

    bool stopped() const { return m_stop && m_stop->load(); }

    Feedback &m_feedback;
    const std::atomic<bool> *m_stop = nullptr;
    QString m_fromCaption = QStringLiteral("English");
    QString m_toCaption = QStringLiteral("Spanish");
};
}
