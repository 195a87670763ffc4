/*
 * Keeps a list of windows that step aside while message boxes are shown. execBox runs
 * QMessageBox::exec inside a BoxShown guard that counts open boxes. The first box sends
 * stepAside(true) to every live registered window, and closing the last one sends
 * stepAside(false). When an environment timeout is set, the box is answered by itself.
 */
#include "ModalBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {

struct GivingWay {
    // A destroyed owner is dropped from the list instead of called.
    QPointer<QObject> owner;
    std::function<void(bool)> stepAside;
};

std::vector<GivingWay> &givingWay()
{
    static std::vector<GivingWay> windows;
    return windows;
}

int g_boxesShown = 0;

void stepAside(bool aside)
{
    std::vector<GivingWay> &windows = givingWay();
    windows.erase(std::remove_if(windows.begin(), windows.end(), [](const GivingWay &w) { return !w.owner; }),
                  windows.end());
    // A copy: a window may register or go while it steps aside.
    const std::vector<GivingWay> now = windows;
    for (const GivingWay &w : now)
        if (w.owner)
            w.stepAside(aside);
}

// The busy windows step aside while any box is shown.
class BoxShown {
public:
    BoxShown()
    {
        // Nested boxes count 1, 2, 1, 0; only the steps from 0 to 1 and from 1 to 0 notify the
        // windows.
        if (g_boxesShown++ == 0)
            stepAside(true);
    }
    ~BoxShown()
    {
        if (--g_boxesShown == 0)
            stepAside(false);
    }
    BoxShown(const BoxShown &) = delete;
    BoxShown &operator=(const BoxShown &) = delete;
};

}  // namespace

void giveWayToBoxes(QObject *owner, std::function<void(bool aside)> stepAside)
{
    // Entries are not deduplicated, so an owner registered twice is called twice.
    givingWay().push_back({owner, std::move(stepAside)});
}

int execBox(QMessageBox &box)
{
    // An unset or non-numeric value gives 0, and then no timer is made.
    const int timeout = qEnvironmentVariableIntValue("QUILLORA_BOX_TIMEOUT_MS");
    if (timeout > 0) {
        QTimer::singleShot(timeout, &box, [box = QPointer<QMessageBox>(&box)] {
            if (!box)
                return;
            // Clicks the default button; a box without one is accepted.
            if (QPushButton *answer = box->defaultButton())
                answer->click();
            else
                box->accept();
        });
    }
    // Made after the timer and destroyed after exec returns, so the windows come back only once
    // the box has closed.
    const BoxShown shown;
    return box.exec();
}
