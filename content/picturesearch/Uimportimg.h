#pragma once

#include "SearchWindow.h"

#include <QPixmap>
#include <QStringList>
#include <memory>

class QComboBox;
class myLinks;

// The picture search window: a keyword and a provider give a row of
// thumbnails; a click on one closes the window with OK and leaves the
// picture's HTML element in imageTag. Modal results: 1 OK, 2 Cancel.
class TfImportImg : public SearchWindow {
    Q_OBJECT
public:
    explicit TfImportImg(QWidget *parent = nullptr);
    ~TfImportImg() override;

    // --- fields (besides the shared ones) ---
    QString imageTag;
    std::unique_ptr<myLinks> imageLinks;
    int providerIndex = -1;
    std::unique_ptr<QStringList> imageTitles;

    // --- controls ---
    QComboBox *cbProviders;
    QLabel *img;
    QList<QPixmap> imgList;

    // --- handlers ---
    void FormShow() override;
    void btnSearchClick();
    void btnStopClick();
    void cbProvidersChange();
    void threadExecute();
    void threadTerminate();
    void ButtonClick(QPushButton *sender);
    void MoreResults();

    void ClearButtons();
    // The thumbnails of the run's page, while the run owns the window.
    void ShowThumbnails(int run);
};
