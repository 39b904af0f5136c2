/*
 * Turns a request for a message into a modal box and the pressed button into a MessageAnswer.
 * ShowMessage fills in the caption, moves to the GUI thread when called from another one, and
 * passes the request to the installed MessageBoxes or, with none installed, to the QMessageBox
 * implementation. That one builds its box on the stack for each request, so nothing carries over
 * from one box to the next.
 */
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>

#include "ui/window_title.h"

namespace {

QtMessageBoxes g_qtBoxes;

// Room for the title bar's own buttons (close, and what else the window system adds).
constexpr int kTitleBarButtonsWidth = 160;
std::atomic<MessageBoxes*> g_boxes{nullptr};

// The pointer is read anew for each box, so a replacement takes effect from the next request.
MessageBoxes& CurrentBoxes() {
    MessageBoxes* boxes = g_boxes.load();
    return boxes ? *boxes : g_qtBoxes;
}

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// Empties the title of a box shown with an empty caption, in the window system itself (Qt would
// show the program's name there): once the native window exists, and once it is on screen.
class EmptyTitle : public QObject {
  public:
    // Being a child of the box, the filter is deleted together with it; nobody else has to keep or
    // free it.
    explicit EmptyTitle(QWidget* box) : QObject(box), m_box(box) { box->installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ClearWindowTitle(m_box);
            // A zero timer fires once control is back in the event loop, after the show has been
            // handled. With this object as its context it is dropped if the box goes first.
            QTimer::singleShot(0, this, [this] { ClearWindowTitle(m_box); });
        }
        return false;
    }

  private:
    QWidget* m_box;
};

}  // namespace

MessageAnswer QtMessageBoxes::Show(const MessageRequest& request) {
    QMessageBox box(ToQtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton,
                    request.owner.data());
    // Qt would otherwise guess the format from the text, and a message containing something like
    // markup could lose characters or change its look.
    box.setTextFormat(Qt::PlainText);
    if (request.caption.isEmpty()) new EmptyTitle(&box);
    auto add = [&](QMessageBox::StandardButton b, const char* label) {
        // Just the label is replaced: the button keeps its standard code, which exec returns and
        // the switch below relies on.
        box.addButton(b)->setText(QString::fromUtf8(label));
    };
    switch (request.buttons) {
        case MessageButtons::Ok:
            add(QMessageBox::Ok, "OK");
            box.setEscapeButton(QMessageBox::Ok);
            break;
        case MessageButtons::OkHistory:
            add(QMessageBox::Ok, "OK");
            add(QMessageBox::Help, "Historia eksportów");
            box.setEscapeButton(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            break;
        case MessageButtons::OkCancel:
            add(QMessageBox::Ok, "OK");
            add(QMessageBox::Cancel, "Anuluj");
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoDefaultNo:
            add(QMessageBox::Yes, "Tak");
            add(QMessageBox::No, "Nie");
            box.setEscapeButton(QMessageBox::No);
            box.setDefaultButton(request.buttons == MessageButtons::YesNo ? QMessageBox::Yes
                                                                          : QMessageBox::No);
            break;
    }
    // A short text makes a narrow box whose title the window system cuts ("B…"): the box is
    // at least as wide as its title and the title bar's buttons.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()); grid && !request.caption.isEmpty())
        grid->addItem(new QSpacerItem(box.fontMetrics().horizontalAdvance(request.caption) +
                                          kTitleBarButtonsWidth,
                                      0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    switch (box.exec()) {
        case QMessageBox::Ok:
            return MessageAnswer::Ok;
        case QMessageBox::Help:
            return MessageAnswer::History;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            break;
    }
    // Reached when exec returned none of the codes above. That includes the Cancel button, which
    // has no case there and gets its answer here from the set of buttons offered.
    switch (request.buttons) {
        case MessageButtons::Ok:
        case MessageButtons::OkHistory:
            return MessageAnswer::Ok;
        case MessageButtons::OkCancel:
            return MessageAnswer::Cancel;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoDefaultNo:
            break;
    }
    return MessageAnswer::No;
}

MessageBoxes* SetMessageBoxes(MessageBoxes* boxes) { return g_boxes.exchange(boxes); }

MessageAnswer ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                          MessageIcon icon, MessageButtons buttons) {
    MessageRequest request;
    request.owner = owner;
    // Tests for null and not for empty, which keeps the caption from EmptyCaption() empty.
    request.caption = caption.isNull() ? QString::fromUtf8(kApplicationTitle) : caption;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;

    QCoreApplication* app = QCoreApplication::instance();
    // The direct call is also needed on the GUI thread because a blocking queued call to one's own
    // thread would deadlock. Without an application object there is no thread to hand over to.
    if (!app || QThread::currentThread() == app->thread()) return CurrentBoxes().Show(request);

    // From a worker: the box is shown by the GUI thread while this thread waits.
    MessageAnswer answer = MessageAnswer::Cancel;
    // The lambda may refer to this function's locals because the calling thread stays blocked here
    // until it has run.
    QMetaObject::invokeMethod(
        app, [&answer, &request] { answer = CurrentBoxes().Show(request); },
        Qt::BlockingQueuedConnection);
    return answer;
}
