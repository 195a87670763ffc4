#pragma once

class TfMain;

// Adds the picture search (editor command 3, Ctrl+K and "From Sources") and
// the video search (command 5, Ctrl+W and the video button) to the post
// editor. Both windows are made once, owned by the main window; after OK
// the element they hand back is put on the clipboard as HTML and pasted at
// the editor's caret. Other command codes go to the handler installed before.
void installSearches(TfMain &main);
