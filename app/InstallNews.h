#pragma once

class TfMain;

// Lets the main window start its news line: the main window calls the hook
// 5 seconds after its first showing, and the news module it makes (owned by
// the main window, on its lNewsletter and pNewsletter) fetches at once.
void installNews(TfMain &main);
