#pragma once

#include "Error.h"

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
// A claim knows its owner: the engine run that made it (Run), named in the
// row's Owner in the same insert, so owning costs no write of its own. While
// that run goes on, the post is being sent, not in doubt, and no decision
// about it is taken; a claim whose run has ended (its program ended, or the
// run gave the claim up as in doubt) waits for the user.
//
// A file delivered before this table existed gets it when opened, and one
// whose table has no Owner column gets the column (the one table the
// program creates or alters; nothing else is changed).
namespace InDoubt {

inline constexpr const char *Table = "sending";
// The statements that create the table when missing, and add the owner
// column to a table without it.
QString createSql();
QString addOwnerSql();

// One run of an engine: the owner of the claims it makes. Made by the
// engine's worker when a run begins (on that thread's connection); when it
// goes, the claims the run leaves behind lose their owner and are in doubt.
class Run {
public:
    Run();
    ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;
    const QString &owner() const { return m_owner; }

private:
    QString m_owner;
};

// True while the run that owner names goes on (in this process, or in
// another one of this machine that still runs). An empty owner is none.
bool isLive(const QString &owner);

struct Post {
    int articleId = 0;
    int blogId = 0;
    QString blogTitle;
    QString title;
    QString claimedAt;  // local time, "yyyy-MM-dd HH:mm:ss"
    QString reason;
    bool beingSent = false;  // its owner's run goes on: not in doubt
};

// A decision refused because another run (another copy of the program, as
// a rule) is sending the post right now.
class BeingSentError : public Error {
public:
    explicit BeingSentError(const QString &title);
};

// The reason a claim carries until the engine knows better: what remains
// when the program ends while the request is out.
QString interruptedReason();

// Statements for use inside the caller's transaction.
// Claims a queued post of that blog for owner; false when it is not queued
// or has a row already (another engine sends it, or it is in doubt).
bool claimStatement(int articleId, int blogId, const QString &owner = QString());
void releaseStatement(int articleId);

// Claims in a commit of its own (see claimStatement).
bool claim(int articleId, int blogId, const QString &owner = QString());
// True when the post has a claim (being sent, or in doubt).
bool isClaimed(int articleId);
// Removes the claim of a post whose request never went out or was refused.
void release(int articleId);
// Keeps the claim of a post that may be on its blog, saying why; it is in
// doubt from now on, whatever its run does.
void hold(int articleId, const QString &reason);

// The posts in doubt that still exist (claims whose run has ended), oldest
// claim first.
std::vector<Post> list();
// The claim of a post, being sent or in doubt.
std::optional<Post> find(int articleId);

// The user's decisions on a post in doubt. Each returns the number of posts
// changed (0 when the post is not in doubt), throws BeingSentError when
// another run is sending the post, and Error when a statement fails.
// It is on the blog: "P" (an undated post gets `today`), the claim removed.
int markPublished(int articleId, int blogId, const QDate &today);
// It is not: the claim removed, the post queued again.
int sendAgain(int articleId, int blogId);
// The claim of a post taken out of the queue or removed goes with it
// (throws BeingSentError, changing nothing, while another run sends it).
void forget(int articleId);
// The claims of posts no longer queued, or gone, go.
void forgetAll();
// The queued posts that another run is sending now.
std::vector<int> beingSent();
}
