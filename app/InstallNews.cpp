#include "InstallNews.h"

#include "NewsLine.h"
#include "Udmnews.h"
#include "Umain.h"

#include <QPointer>

void installNews(TfMain &main)
{
    main.hooks.startNews = [window = QPointer<TfMain>(&main)] {
        if (!window)
            return;
        // The main window has already waited the module's 5 seconds.
        auto *news = new TDMNews(window, window->lNewsletter, window->pNewsletter, NewsLine::serviceAddress());
        news->Timer1Timer();
    };
}
