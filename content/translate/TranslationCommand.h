#pragma once

// The post editor's translate command: shows the translation window with the
// editor's plain text and the post's title; a kept translation replaces the
// title and the whole document with the translated text, escaped, one
// paragraph per translated paragraph (the post's markup is not kept). Nothing
// is stored until Save or leaving the post.
#include "EditorCommand.h"

class TfTranslation;
class TPostEditor;

namespace TranslationCommand {

// The editor's keyboard command of the translation (Ctrl+Y).
inline constexpr EditorCommand Code = EditorCommand::Translation;

// Returns the window's result (TfTranslation::Kept or Closed).
int run(TfTranslation &window, TPostEditor &editor);
}
