#pragma once

#include <QString>

// The statements behind the queue commands of the main window. Each runs on
// the calling thread's connection and throws Error when a statement fails.
// Only ids read from the database reach them, always as bound parameters.
namespace QueueCommands {

// Every editor post ("N") of the blog becomes queued ("R"); the number changed.
int queueBlogPosts(int blogId);
// One queued post back to the editor; the number changed (0 or 1). A post
// in doubt taken out of the queue is no longer in doubt. A post that another
// copy of the program is sending is refused with InDoubt::BeingSentError.
int unqueuePost(int articleId, int blogId);
// Every queued post of every blog back to the editor but those another copy
// is sending (their number in *left); the number changed.
int unqueueAll(int *left = nullptr);
// "<n> posts are being sent by another copy of the program: they stay in the queue."
QString leftInQueueText(int left);
// The number of queued posts of all blogs.
int queuedCount();

// "<n> posts in queue".
QString counterText(int count);
// "(<position> of <count>)".
QString blogCounterText(int position, int count);

// What a command that changes the engine's posts says while the Poster
// Engine runs (the engine may be sending exactly those posts): `refused`
// names what was refused ("removing the blog").
QString engineRunningText(const QString &refused);
}
