#pragma once

// The main window shown over a sandbox database for the tests that wire a
// window or command into it (they link quillora_app). Error boxes of event
// handlers are recorded instead of shown; the window's own boxes go to the
// given Feedback.
//
//   TestSupport::Sandbox box;
//   box.openDatabase();
//   SilentFeedback boxes;
//   TestSupport::MainWindowHarness harness(box, boxes, [](TfMain &main) { installAbout(main); });
//   ASSERT_FALSE(harness.main->startupError());
#include "Application.h"
#include "TestSupport.h"
#include "Umain.h"

#include <functional>
#include <memory>

namespace TestSupport {

class MainWindowHarness {
public:
    MainWindowHarness(const Sandbox &box, Feedback &boxes, const std::function<void(TfMain &)> &install)
        : m_previousShower(ExceptionBox::setShower([this](const QString &m) { errors << m; }))
    {
        main = std::make_unique<TfMain>();
        install(*main);
        main->setFeedback(&boxes);
        main->setLogFolder(box.path());
        main->show();
    }
    ~MainWindowHarness()
    {
        main.reset();
        ExceptionBox::setShower(std::move(m_previousShower));
    }
    MainWindowHarness(const MainWindowHarness &) = delete;
    MainWindowHarness &operator=(const MainWindowHarness &) = delete;

    QString errorText() const { return errors.join(QLatin1Char('\n')); }

    QStringList errors;  // messages of the standard error box
    std::unique_ptr<TfMain> main;

private:
    ExceptionBox::Shower m_previousShower;
};

}
