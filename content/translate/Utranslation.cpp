/*
 * Builds the translation dialog and drives one translation run from it. ShowTranslation loads the
 * prepared body and the title, clears both results and runs the dialog modally. The translate
 * button splits the source into sentences, then sends the title and each sentence through one
 * Translator, with a RequestStop tying the run to the window. Boxes and status texts of the
 * requests reach the window through a ThreadedFeedback that drops them once the run is stopped.
 * Keep ends the dialog with Kept only when the result memo holds non-blank text; closing ends it
 * with Closed.
 */
#include "Utranslation.h"

#include "Error.h"
#include "Feedback.h"
#include "HelpKey.h"
#include "Myutility.h"
#include "Named.h"
#include "PostEditorHost.h"
#include "ProgramClosing.h"
#include "RunAway.h"
#include "ThreadedFeedback.h"
#include "Translation.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

TfTranslation *fTranslation = nullptr;

namespace {

// A memo's text with its lines joined by CR LF.
QString memoText(const QPlainTextEdit *memo)
{
    QString text = memo->toPlainText();
    // Every CR goes first so an existing CR LF does not become CR CR LF: "a\r\nb" becomes "a\nb"
    // and then "a\r\nb" again.
    text.remove(QLatin1Char('\r'));
    return text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

// The wait cursor for the scope's life.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    // m_on makes the override cursor pop at most once, so an early restore in a catch block
    // followed by the destructor pops only the one cursor this instance pushed.
    void restore()
    {
        if (m_on)
            QApplication::restoreOverrideCursor();
        m_on = false;
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_on = true;
};

}  // namespace

TfTranslation::TfTranslation(PostEditorHost &host, QWidget *parent) : QDialog(parent), m_host(host)
{
    setObjectName(QStringLiteral("fTranslation"));
    setWindowTitle(QStringLiteral("Translation Utility"));
    resize(1309, 548);
    // Each entry reads "caption=code", e.g. "Dutch=nl"; codeAt later takes the part after "=" by
    // the menu item's index.
    for (const Translation::Language &language : Translation::Languages)
        languageCodes << QLatin1String(language.caption) + QLatin1Char('=') + QLatin1String(language.code);

    // Both menus list every language in Languages order; the name lists only set the items' object
    // names, the i-th name going to the i-th item.
    PopupMenu1 = languageMenu("PopupMenu1",
                              {QStringLiteral("English1"), QStringLiteral("Spanish1"), QStringLiteral("French1"),
                               QStringLiteral("Italian1"), QStringLiteral("Dutch1"), QStringLiteral("German1")},
                              &TfTranslation::English1Click);
    PopupMenu2 = languageMenu("PopupMenu2",
                              {QStringLiteral("MenuItem1"), QStringLiteral("MenuItem2"), QStringLiteral("French2"),
                               QStringLiteral("MenuItem3"), QStringLiteral("MenuItem5"), QStringLiteral("MenuItem4")},
                              &TfTranslation::MenuItem1Click);
    const auto languageButton = [this](const char *name, const QString &caption, int image, QMenu *menu) {
        auto *button = named(new QToolButton(this), name);
        button->setText(caption);
        button->setProperty("imageIndex", image);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return button;
    };
    btnFrom = languageButton("btnFrom", QStringLiteral("English"), 0, PopupMenu1);
    btnTo = languageButton("btnTo", QStringLiteral("Spanish"), 1, PopupMenu2);

    eText = named(new QLineEdit(this), "eText");
    HelpKey::setKeyword(eText, QStringLiteral("Translation-Utility.htm"));
    mText = named(new QPlainTextEdit(this), "mText");
    eTrans = named(new QLineEdit(this), "eTrans");
    mTrans = named(new QPlainTextEdit(this), "mTrans");
    for (QPlainTextEdit *memo : {mText, mTrans}) {
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    btnTranslateS = named(new QPushButton(QStringLiteral(">> Translate >>"), this), "btnTranslateS");
    btnKeep = named(new QPushButton(QStringLiteral("Keep Translation"), this), "btnKeep");
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);

    auto *grid = new QGridLayout;
    auto *fromRow = new QHBoxLayout;
    fromRow->addWidget(new QLabel(QStringLiteral("From"), this));
    fromRow->addWidget(btnFrom);
    fromRow->addStretch(1);
    auto *toRow = new QHBoxLayout;
    toRow->addWidget(new QLabel(QStringLiteral("To"), this));
    toRow->addWidget(btnTo);
    toRow->addStretch(1);
    grid->addLayout(fromRow, 0, 0);
    grid->addLayout(toRow, 0, 2);
    grid->addWidget(eText, 1, 0);
    grid->addWidget(eTrans, 1, 2);
    grid->addWidget(mText, 2, 0);
    grid->addWidget(mTrans, 2, 2);
    auto *middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(btnTranslateS);
    middle->addStretch(1);
    middle->addWidget(btnKeep);
    // The two buttons sit in column 1 across the title and text rows, between source and result.
    grid->addLayout(middle, 1, 1, 2, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(grid, 1);
    outer->addWidget(StatusBar1);

    // An exception that leaves a command is shown in the program's error box.
    const auto guarded = [this](std::function<void()> command) {
        try {
            command();
        } catch (const std::exception &e) {
            m_host.feedback().error(exceptionMessage(e));
        }
    };
    connect(btnTranslateS, &QPushButton::clicked, this, [this, guarded] { guarded([this] { btnSplitClick(); }); });
    connect(btnKeep, &QPushButton::clicked, this, [this, guarded] { guarded([this] { btnKeepClick(); }); });

    // F1 in any of the window's controls opens the window's help page.
    HelpKey::attach({btnFrom, btnTo, eText, mText, eTrans, mTrans, btnTranslateS, btnKeep}, eText,
                    [this](QWidget *control) { m_host.ShowHelpPage(control); });
}

TfTranslation::~TfTranslation()
{
    // Only a pointer to this window is cleared, so destroying some other instance leaves the
    // global alone.
    if (fTranslation == this)
        fTranslation = nullptr;
}

QMenu *TfTranslation::languageMenu(const char *name, const QStringList &itemNames, void (TfTranslation::*handler)(QAction *))
{
    auto *menu = named(new QMenu(this), name);
    for (int image = 0; image < Translation::LanguageCount; ++image) {
        QAction *item = menu->addAction(QLatin1String(Translation::Languages[image].caption));
        // A name list shorter than the language count gives the extra items an empty object name.
        item->setObjectName(itemNames.value(image));
        item->setData(image);  // the image index of the language
        // The handler is a member pointer, so both menus share this loop; the action itself is
        // passed so the handler can read its caption and index.
        connect(item, &QAction::triggered, this, [this, item, handler] { (this->*handler)(item); });
    }
    return menu;
}

QString TfTranslation::sourceText() const
{
    const QString shown = mText->toPlainText();
    return shown == m_bodyShown ? m_body : memoText(mText);
}

int TfTranslation::ShowTranslation(const QString &body, const QString &title)
{
    m_body = Translation::prepareBody(body);
    mText->setPlainText(m_body);
    // The memo's own reading of the body is captured after setPlainText, so sourceText's
    // comparison matches exactly when the user has not edited the memo.
    m_bodyShown = mText->toPlainText();
    eText->setText(title);
    mTrans->clear();
    eTrans->clear();
    StatusBar1->clearMessage();
    // Any exec result other than Kept is reported as Closed.
    return exec() == Kept ? Kept : Closed;
}

QString TfTranslation::translatedText() const
{
    return memoText(mTrans);
}

namespace {

// The code after "=" of the entry at index in languageCodes.
QString codeAt(const QStringList &languageCodes, int index)
{
    const QString entry = languageCodes.value(index);
    // For "Dutch=nl" indexOf gives 5 and mid(6) gives "nl"; an index outside the list gives an
    // empty entry, so indexOf returns -1, mid(0) and the result is empty.
    return entry.mid(entry.indexOf(QLatin1Char('=')) + 1);
}

}  // namespace

void TfTranslation::English1Click(QAction *item)
{
    btnFrom->setText(item->text());
    btnFrom->setProperty("imageIndex", item->data());
    // The item's data is its index in Languages, which is also its index in languageCodes.
    fromLanguage = codeAt(languageCodes, item->data().toInt());
}

void TfTranslation::MenuItem1Click(QAction *item)
{
    btnTo->setText(item->text());
    btnTo->setProperty("imageIndex", item->data());
    toLanguage = codeAt(languageCodes, item->data().toInt());
}

void TfTranslation::SetStatus(const QString &text)
{
    StatusBar1->showMessage(text);
    // Events are processed so the message is painted while the caller keeps working on this
    // thread.
    QCoreApplication::processEvents();
}

void TfTranslation::setRunning(bool running)
{
    m_running = running;
    // Disabling both language buttons and both action buttons keeps the run's languages and the
    // dialog's result fixed until the run ends.
    for (QWidget *w : {static_cast<QWidget *>(btnFrom), static_cast<QWidget *>(btnTo), static_cast<QWidget *>(btnTranslateS),
                       static_cast<QWidget *>(btnKeep)})
        w->setEnabled(!running);
    mTrans->setReadOnly(running);
}

void TfTranslation::btnSplitClick()
{
    // The run processes events, so a second click can arrive during it; m_running turns that click
    // into nothing.
    if (m_running)
        return;
    Feedback &boxes = m_host.feedback();
    // The codes are compared, not the captions; they start as "en" and "es".
    if (fromLanguage == toLanguage) {
        boxes.error(QStringLiteral("From language and To language are the same!"));
        return;
    }
    setRunning(true);
    // Every request runs away from the window's thread, which goes on
    // painting and takes the closing: closing the window (or the program)
    // ends the request under way at once, and what it would still show is
    // dropped.
    RequestStop stop(this);
    WaitCursor cursor;
    // Lets the disabled buttons and the wait cursor show before the first request.
    QCoreApplication::processEvents();
    try {
        SetStatus(QStringLiteral("Splitting text..."));
        // The source is read before mText is cleared below; in the other order sourceText would
        // see an empty memo.
        const QStringList sentences = Translation::SplitSentences(sourceText());
        SetStatus(QStringLiteral("Founded %1 periods").arg(sentences.size()));
        mTrans->clear();
        // The source memo is refilled one sentence per line, so its lines pair up with the result
        // memo's lines.
        mText->clear();
        for (const QString &sentence : sentences)
            mText->appendPlainText(sentence);

        // Static, so the reference the box function hands out stays valid as long as the program.
        static SilentFeedback dropped;
        ThreadedFeedback requestBoxes(
            this,
            [this, &stop](const QString &text) {
                if (!stop.stopped())
                    SetStatus(text);
            },
            [this, &stop]() -> Feedback & { return stop.stopped() ? static_cast<Feedback &>(dropped) : m_host.feedback(); });
        Translation::Translator translator(requestBoxes);
        translator.setCaptions(btnFrom->text(), btnTo->text());
        translator.setStopFlag(&stop.flag());
        // The requests read these copies, not the window's fields that the menu handlers write.
        const QString from = fromLanguage, to = toLanguage;
        const auto translate = [&](const QString &text) {
            QString translated;
            runAway([&] { translated = translator.TranslateByAjaxApi(text, from, to); });
            return translated;
        };
        const QString title = translate(eText->text());
        if (!stop.stopped())
            eTrans->setText(title);
        for (const QString &sentence : sentences) {
            if (stop.stopped())
                break;  // the window was closed during the run
            // A failed or stopped request hands back the sentence unchanged, so every sentence
            // still gets its own line in the result.
            const QString translated = translate(sentence);
            if (!stop.stopped())
                mTrans->appendPlainText(translated);
        }
        if (!stop.stopped()) {
            SetStatus(QStringLiteral("Done"));
            boxes.message(QStringLiteral("Done"), QStringLiteral("Ok"), MsgIcon::Information, MsgOk);
        }
    } catch (const std::exception &e) {
        // The cursor goes back before the error box, so the box is not shown under the wait
        // cursor.
        cursor.restore();
        if (!stop.stopped())
            boxes.error(QStringLiteral("An Error occurred: ") + exceptionMessage(e)
                        + QStringLiteral("\r\n\r\nUnable to continue to translate."));
    }
    setRunning(false);
    // A second restore after the catch block's is harmless, as m_on allows only one.
    cursor.restore();
    QCoreApplication::processEvents();
}

void TfTranslation::btnKeepClick()
{
    if (m_running)
        return;
    // A result of blanks only counts as empty too.
    if (TrimBlanks(mTrans->toPlainText()).isEmpty()) {
        m_host.feedback().message(QStringLiteral("Cannot keep an empty translation. Make a translation first"),
                                  QStringLiteral("Warning"), MsgIcon::Warning, MsgOk);
        return;
    }
    // Ends the modal loop with Kept, which ShowTranslation hands back to its caller.
    done(Kept);
}

void TfTranslation::reject()
{
    // Closing during a run ends its request under way (the window hides).
    done(Closed);
}
