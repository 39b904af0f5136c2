// Message boxes: every question and notice the program shows goes through ShowMessage.
//
// The boxes themselves sit behind a small interface, MessageBoxes. The program uses the
// QMessageBox one; tests install their own (SetMessageBoxes) that records each request and
// answers from a script, so no box ever waits for a hand on a headless run.
//
// ShowMessage may be called from any thread. Off the GUI thread it hands the request to the
// GUI thread and waits there for the answer (a worker thread's confirmation); the owner must
// then be a widget that outlives the call. On the GUI thread it shows the box at once, modally.
#pragma once

#include <QPointer>
#include <QString>

class QWidget;

// The caption of a box that names none: the application's title.
inline constexpr const char* kApplicationTitle = "ovr-eksport";

// A caption that is really empty (the export's confirmation), unlike a null QString, which
// stands for "none named" and becomes kApplicationTitle.
inline QString EmptyCaption() { return QString(QLatin1StringView("")); }

enum class MessageIcon { None, Information, Question, Warning, Error };
// YesNoDefaultNo: Enter answers No, for a question whose Yes cannot be undone. OkHistory: OK
// (the default) and "Historia eksportów", for the report at the end of a run.
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoDefaultNo, OkHistory };
enum class MessageAnswer { Ok, Cancel, Yes, No, History };

struct MessageRequest {
    QPointer<QWidget> owner;  // the box is modal to this window; may be null
    QString caption;          // as shown; may be empty
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
};

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // Shows the box on the GUI thread and returns the button pressed. The caption has already
    // been filled in. Closing a box without a button answers Cancel, No or Ok, in that order of
    // what the box offers.
    virtual MessageAnswer Show(const MessageRequest& request) = 0;
};

// The real boxes: QMessageBox with Polish button labels ("Tak", "Nie", "OK", "Anuluj").
class QtMessageBoxes : public MessageBoxes {
  public:
    MessageAnswer Show(const MessageRequest& request) override;
};

// Installs `boxes` (not owned; null restores the real ones) and returns the previous one.
// Call on the GUI thread while no box is open.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes);

// Shows a box and returns the answer; see the notes at the top for threads.
// A null `caption` (QString()) shows kApplicationTitle; EmptyCaption() shows none.
MessageAnswer ShowMessage(QWidget* owner, const QString& text, const QString& caption,
                          MessageIcon icon, MessageButtons buttons);
