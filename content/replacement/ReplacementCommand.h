#pragma once

// The post editor's replace command: shows the replacement-list window and
// rewrites the posts by its result.
class PostEditorHost;
class TfLog;
class TfReplacement;
class TPostEditor;

namespace ReplacementCommand {

// Shows the window modally (throws Error without a blog), then applies the
// lists by its result; returns the result.
int run(TfReplacement &window, TPostEditor &editor, PostEditorHost &host, TfLog *busy);

// What the window's result asks for, with the blog's lists:
// TfReplacement::ApplyAll rewrites and stores every post of the editor's
// list (the changed current post is offered for saving first);
// TfReplacement::ApplyCurrent rewrites the editor's text only (stored by
// Save or the leave question); anything else does nothing.
void apply(int result, TfReplacement &window, TPostEditor &editor, PostEditorHost &host, int blogId, TfLog *busy);
}
