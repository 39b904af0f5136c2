// Work that may wait (for the data folder's lock, another copy's export, the system's
// scheduler) runs on a thread of its own while the GUI thread's event loop goes on turning:
// the windows repaint and their timers run. The user's input (keys, clicks, the close box) is
// held back until the work is done, so nothing can start twice meanwhile.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <future>

class InputHold : public QObject {
  public:
    InputHold() { QApplication::instance()->installEventFilter(this); }
    ~InputHold() override { QApplication::instance()->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::Close:
                return true;
            default:
                return false;
        }
    }
};

template <class Work>
auto RunOffThread(Work work) -> decltype(work()) {
    auto done = std::async(std::launch::async, std::move(work));
    auto ready = [&done] {
        return done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
    };
    if (!ready() && QApplication::instance()) {
        InputHold hold;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (ready()) loop.quit();
        });
        poll.start(10);
        loop.exec();
        QApplication::restoreOverrideCursor();
    }
    return done.get();
}
