#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

// Posts being sent and posts in doubt, kept in table `sending` beside the
// post's own letter in articles.Status ("N", "R", "P" keep their meaning).
//
// The Poster Engine claims a queued post (one committed row) before its
// request goes out. The row goes in the same commit that marks the post
// published, or when the blog refused the post. A row that stays (no answer
// came, the status could not be stored, the program ended mid-send) marks
// the post in doubt: it may be on its blog. The engine never selects a post
// that has a row, so two engines on one file never send the same post and a
// post in doubt waits until the user decides: mark it published, send it
// again, or take it out of the queue. The row carries what that decision
// needs (blog, title, when, why) so it outlives the log files.
//
// A file delivered before this table existed gets it when opened (the one
// table the program creates; nothing else is changed).
namespace InDoubt {

inline constexpr const char *Table = "sending";
// The statement that creates the table when missing.
QString createSql();

struct Post {
    int articleId = 0;
    int blogId = 0;
    QString blogTitle;
    QString title;
    QString claimedAt;  // local time, "yyyy-MM-dd HH:mm:ss"
    QString reason;
};

// The reason a claim carries until the engine knows better: what remains
// when the program ends while the request is out.
QString interruptedReason();

// Statements for use inside the caller's transaction.
// Claims a queued post of that blog; false when it is not queued or has a row
// already (another engine sends it, or it is in doubt).
bool claimStatement(int articleId, int blogId);
void releaseStatement(int articleId);

// Claims in a commit of its own (see claimStatement).
bool claim(int articleId, int blogId);
// True when the post has a claim (being sent, or in doubt).
bool isClaimed(int articleId);
// Removes the claim of a post whose request never went out or was refused.
void release(int articleId);
// Keeps the claim of a post that may be on its blog, saying why.
void hold(int articleId, const QString &reason);

// The posts in doubt that still exist, oldest claim first.
std::vector<Post> list();
std::optional<Post> find(int articleId);

// The user's decisions on a post in doubt. Each returns the number of posts
// changed (0 when the post is not in doubt) and throws Error when a
// statement fails.
// It is on the blog: "P" (an undated post gets `today`), the claim removed.
int markPublished(int articleId, int blogId, const QDate &today);
// It is not: the claim removed, the post queued again.
int sendAgain(int articleId, int blogId);
// The claim of a post taken out of the queue or removed goes with it.
void forget(int articleId);
void forgetAll();
}
