#pragma once

class TfMain;

// Registers the picture search (EditorCommand::PictureSearch: Ctrl+K and
// "From Sources") and the video search (EditorCommand::Video: Ctrl+W and the
// video button) in the post editor's command table. Both windows are made once, owned by the main window; after OK
// the element they hand back is put on the clipboard as HTML and pasted at
// the editor's caret.
void installSearches(TfMain &main);
