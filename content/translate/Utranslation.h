#pragma once

// The translation window: the post's title and text on the left, the
// translation on the right. The user picks the two languages, translates
// (the title and then every sentence, one request apiece) and keeps the
// result or closes the window.
//
//   if (window.ShowTranslation(body, title) == TfTranslation::Kept)
//       use(window.eTrans->text(), window.translatedText());
#include <QDialog>
#include <QString>
#include <QStringList>

class PostEditorHost;
class QAction;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QToolButton;

class TfTranslation : public QDialog {
    Q_OBJECT
public:
    enum Result { Kept = 1, Closed = 2 };

    explicit TfTranslation(PostEditorHost &host, QWidget *parent = nullptr);
    ~TfTranslation() override;

    // Shows body and title with empty results, modally; returns Kept or Closed.
    // The chosen languages stay from the previous use.
    int ShowTranslation(const QString &body, const QString &title);
    // The translated sentences, one a line, joined by CR LF.
    QString translatedText() const;

    void English1Click(QAction *item);  // source language
    void MenuItem1Click(QAction *item);  // target language
    void btnSplitClick();  // translate
    void btnKeepClick();
    void SetStatus(const QString &text);
    bool isTranslating() const { return m_running; }

    QString fromLanguage = QStringLiteral("en");
    QString toLanguage = QStringLiteral("es");
    QStringList languageCodes;

    QToolButton *btnFrom, *btnTo;
    QMenu *PopupMenu1, *PopupMenu2;
    QLineEdit *eText, *eTrans;
    QPlainTextEdit *mText, *mTrans;
    QPushButton *btnTranslateS, *btnKeep;
    QStatusBar *StatusBar1;

public slots:
    void reject() override;

protected:
private:
    void setRunning(bool running);
    // The text to translate: the body as it was handed over while the memo
    // still shows it unchanged (its lone line feeds, which the memo cannot
    // tell from paragraph breaks, kept), otherwise the memo's lines joined
    // by CR LF.
    QString sourceText() const;
    QString m_body;  // as handed over, after prepareBody
    QString m_bodyShown;  // what the memo showed of it
    QMenu *languageMenu(const char *name, const QStringList &itemNames, void (TfTranslation::*handler)(QAction *));

    PostEditorHost &m_host;
    bool m_running = false;
};

extern TfTranslation *fTranslation;
