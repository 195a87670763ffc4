#include "ReplacementCommand.h"

#include "Database.h"
#include "HandlerGuard.h"
#include "PostEditorHost.h"
#include "THTMLed.h"
#include "TPostEditor.h"
#include "Uflog.h"
#include "Ureplacement.h"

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

void applyToAll(TfReplacement &window, TPostEditor &editor, PostEditorHost &host, int blogId, TfLog *busy)
{
    Data::TableDataset &posts = editor.tbArticles;
    if (!posts.isOpen())
        return;
    BusyWhile busyWindow(busy, QStringLiteral("Applying replacements and links..."));
    posts.first();   // a changed current post is offered for saving here
    const int ownerBlog = host.GetCurrentBlog()->Blog_id;
    try {
        Data::HandlerGuard guard(posts, {Data::Event::BeforeScroll, Data::Event::AfterScroll,
                                         Data::Event::BeforePost});
        // The hidden editor only normalises each rewritten body.
        HiddenWhile hidden(editor.HTMLed2);
        // All posts or none: a failure half-way leaves every body as it was.
        Db::Transaction transaction;
        for (int row = 0; row < posts.recordCount(); ++row) {
            posts.moveTo(row);
            posts.edit();
            const QString html = window.ApplyReplacements(posts.text(QStringLiteral("Body")), blogId);
            editor.HTMLed2->setDocumentHTML(html);
            editor.HTMLed2->setEditorEnabled(false);
            editor.HTMLed2->setEditorEnabled(true);
            posts.setValue(QStringLiteral("Body"), editor.HTMLed2->DocumentHTML());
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
    posts.first();   // loads the first post into the views
}

} // namespace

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
