#pragma once

class PostEditorHost;
class TPostEditor;

// The post editor's "Import" command: the text-file import for the main
// window's current blog. A changed post is offered for saving first; after
// the window closes the post list shows the new posts and the editor the
// current one. The category and tag pickers are made on first use (fCat,
// fTags, owned by the editor's window). Throws Error "No blogs available:
// please configure a new blog first" when there is no blog.
void openTextImport(PostEditorHost &host, TPostEditor &editor);
