#pragma once

#include "SearchWindow.h"

#include <memory>
#include <vector>

class QAction;
class QMenu;
namespace Search {
class YoutubeVideo;
}

// The video window: a keyword search of the video feed shown ten results at
// a time, each result's drop-down offering to view or select it, or a typed
// watch address. OK leaves the player element in embedTag. Modal results:
// 1 OK, 2 Cancel.
class TfImportVideo : public SearchWindow {
    Q_OBJECT
public:
    explicit TfImportVideo(QWidget *parent = nullptr);
    ~TfImportVideo() override;

    // --- fields (besides the shared ones) ---
    std::vector<std::unique_ptr<Search::YoutubeVideo>> videos;
    QString embedTag;
    QString currentVideoLink;

    // --- controls ---
    QLineEdit *eVideoLink;
    QPushButton *AdvGlowButton1;
    QLabel *Label4;
    QMenu *PopupMenu1;
    QAction *VideoTitle1, *Viewvideoinbrowser1, *Selectthisvideo1;

    // --- handlers ---
    void FormShow() override;
    void btnSearchClick();
    void btnStopClick();
    void threadExecute();
    void MoreResults();
    void btntestDropDown(QPushButton *sender);
    void Viewvideoinbrowser1Click();
    void Selectthisvideo1Click();
    void AdvGlowButton1Click();  // Ok: takes the video link

    void ClearResults();
    // The run's page of the feed, while the run owns the window.
    void ShowVideos(const QString &feed, int run);
};
