#pragma once

#include "HtmlClipText.h"

#include <QString>

// Replaces what the clipboard holds by html in the "HTML Format" clipboard
// format (see HtmlClip::formatText) and, when text is not empty, text as
// plain text. Main thread only.
void CopyHTMLToClipBoard(const QString &text, const QString &html);
