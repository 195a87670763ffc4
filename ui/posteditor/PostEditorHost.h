#pragma once

#include "BalloonIcon.h"
#include "Blogrecord.h"
#include "Feedback.h"

#include <QChar>
#include <QString>
#include <memory>

class QWidget;

// What the post editor needs from the window it lives in. The main window
// implements it; tests use a fake. Every call is made on the main thread.
class PostEditorHost {
public:
    virtual ~PostEditorHost() = default;

    // The current blog's record (a new one per call). Throws Error when no
    // blog exists.
    virtual std::unique_ptr<BlogRecord> GetCurrentBlog() = 0;
    // Blog_id of the blogs list's current row; 0 when there is none.
    virtual int currentBlogId() = 0;

    // Balloon hint on a control with the icon's title.
    virtual void ShowBalloon(QWidget *control, const QString &text, BalloonIcon icon) = 0;
    // Opens the help page named by the control's "helpKeyword" property.
    virtual void ShowHelpPage(QWidget *control) = 0;

    // The engine's status change of one post (shows its own error box);
    // true when the post's status changed.
    virtual bool SetPostStatus(int blogId, int articleId, QChar status) = 0;
    // Queues every editor post of the blog and confirms with a balloon.
    virtual bool QueueBlogPosts(int blogId) = 0;
    // Reopens the Poster Engine page's queue view.
    virtual void RefreshQueueView() = 0;
    // A line for the activity log file only.
    virtual void WriteLogFile(const QString &text) = 0;

    // Message boxes of the editor, and of the connectors it creates.
    virtual Feedback &feedback() = 0;
};
