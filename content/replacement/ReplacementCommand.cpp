#include "ReplacementCommand.h"

#include "Database.h"
#include "HandlerGuard.h"
#include "PostEditorHost.h"
#include "THTMLed.h"
#include "TPostEditor.h"
#include "Uflog.h"
#include "Ureplacement.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWindow>
#include <QStackedWidget>
#include <Qsci/qsciscintilla.h>

namespace {

// Hides a widget for the scope's life.
class HiddenWhile {
public:
    explicit HiddenWhile(QWidget *w) : m_widget(w), m_wasHidden(w->isHidden()) { w->hide(); }
    ~HiddenWhile() { m_widget->setHidden(m_wasHidden); }
    HiddenWhile(const HiddenWhile &) = delete;
    HiddenWhile &operator=(const HiddenWhile &) = delete;

private:
    QWidget *m_widget;
    bool m_wasHidden;
};

// Closes the busy window at the end of the scope.
class BusyWhile {
public:
    BusyWhile(TfLog *busy, const QString &text) : m_busy(busy)
    {
        if (m_busy)
            m_busy->LogMessage(text);
    }
    ~BusyWhile()
    {
        if (m_busy)
            m_busy->HideLog();
    }
    BusyWhile(const BusyWhile &) = delete;
    BusyWhile &operator=(const BusyWhile &) = delete;

private:
    TfLog *m_busy;
};

// Holds back the user's clicks and keys for the scope's life: the busy
// window's progress lets events run, and the loop moves the post list's
// current row itself. Only the windows open when the hold begins are held: a
// box that pops up meanwhile (the Poster Engine's question, an error) waits
// inside the loop for its answer and takes the user's keys and clicks.
class UserInputHeld : public QObject {
public:
    UserInputHeld()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            m_held.append(w);
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~UserInputHeld() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::Drop:
            break;
        default:
            return false;
        }
        if (auto *widget = qobject_cast<QWidget *>(receiver))
            return held(widget->window());
        if (auto *window = qobject_cast<QWindow *>(receiver)) {
            for (const QPointer<QWidget> &w : m_held)
                if (w && w->windowHandle() == window)
                    return true;
            return false;  // a new window's events reach its widgets, which decide
        }
        return true;  // the shortcuts of actions
    }

private:
    bool held(const QWidget *window) const
    {
        for (const QPointer<QWidget> &w : m_held)
            if (w == window)
                return true;
        return false;
    }

    QList<QPointer<QWidget>> m_held;
};

QString progressText(int done, int count)
{
    return QStringLiteral("Applying replacements and links... %1 of %2").arg(done).arg(count);
}

void applyToAll(TfReplacement &window, TPostEditor &editor, PostEditorHost &host, int blogId, TfLog *busy)
{
    Data::TableDataset &posts = editor.tbArticles;
    if (!posts.isOpen())
        return;
    BusyWhile busyWindow(busy, QStringLiteral("Applying replacements and links..."));
    posts.first();  // a changed current post is offered for saving here
    const int ownerBlog = host.GetCurrentBlog()->Blog_id;
    // The lists are read once for all the posts.
    const WholeWord::Rewriter rules = window.activeRules(blogId);
    UserInputHeld held;
    try {
        Data::HandlerGuard guard(posts, {Data::Event::BeforeScroll, Data::Event::AfterScroll, Data::Event::BeforePost});
        const int count = posts.recordCount();
        // First every rewritten body, through the hidden editor (which lets
        // window messages run), with no transaction open: a write lock held
        // meanwhile would keep the Poster Engine from marking a sent post.
        QStringList bodies;
        {
            HiddenWhile hidden(editor.HTMLed2);
            for (int row = 0; row < count; ++row) {
                if (busy)
                    busy->LogMessage(progressText(row + 1, count));
                editor.HTMLed2->setDocumentHTML(rules.apply(posts.valueAt(row, QStringLiteral("Body")).toString()));
                editor.HTMLed2->setEditorEnabled(false);
                editor.HTMLed2->setEditorEnabled(true);
                bodies << editor.HTMLed2->DocumentHTML();
            }
        }
        // Then all posts or none, in one short transaction: a failure
        // half-way leaves every body as it was.
        Db::Transaction transaction;
        for (int row = 0; row < count; ++row) {
            posts.moveTo(row);
            posts.edit();
            posts.setValue(QStringLiteral("Body"), bodies[row]);
            posts.setValue(QStringLiteral("Blog_id"), ownerBlog);
            posts.post();
        }
        transaction.commit();
    } catch (...) {
        // The transaction was rolled back: show the stored rows again.
        if (posts.isEditing())
            posts.cancel();
        posts.refresh();
        posts.first();
        throw;
    }
    posts.first();  // loads the first post into the views
}

}  // namespace

namespace ReplacementCommand {

int run(TfReplacement &window, TPostEditor &editor, PostEditorHost &host, TfLog *busy)
{
    const int result = window.ShowReplacement();
    apply(result, window, editor, host, host.currentBlogId(), busy);
    return result;
}

void apply(int result, TfReplacement &window, TPostEditor &editor, PostEditorHost &host, int blogId, TfLog *busy)
{
    if (result == TfReplacement::ApplyAll) {
        applyToAll(window, editor, host, blogId, busy);
    } else if (result == TfReplacement::ApplyCurrent) {
        THTMLed *html = editor.HTMLed2;
        html->setDocumentHTML(window.ApplyReplacements(editor.editorHtml(), blogId));
        editor.Scintilla1->setText(html->DocumentHTML());
        html->setEditorEnabled(false);
        html->setEditorEnabled(true);
    }
}
}
