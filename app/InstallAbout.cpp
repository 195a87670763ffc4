/*
 * Creates the About box as a child of the main window and publishes it in AboutBox. It clears
 * AboutBox when that box is destroyed, and lets the about hook show the box modally while it
 * exists.
 */
#include "InstallAbout.h"

#include "Uabout.h"
#include "Umain.h"

#include <QPointer>

void installAbout(TfMain &main)
{
    auto *box = new TAboutBox(&main);
    AboutBox = box;
    QObject::connect(box, &QObject::destroyed, [box] {
        // Clears the global only if it still points at this box, so a newer box is not cleared by
        // mistake.
        if (AboutBox == box)
            AboutBox = nullptr;
    });
    main.hooks.about = [box = QPointer<TAboutBox>(box)] {
        if (box)
            box->exec();
    };
}
