// Dialog templates: a dialog described as a table of controls, laid out in dialog units.
//
// A dialog unit is a quarter of the dialog font's average character width horizontally and an
// eighth of its character height vertically, so a template keeps its proportions whatever the
// font's size. The average width is measured over the 52 Latin letters, as the dialog layouts
// this program was drawn for expect; sizes are rounded to the nearest pixel.
//
// CTemplateDialog builds every control of its template at construction, in template order,
// which is also the tab order and the stacking order (the first control lies on top). Each
// control is found by its numeric identifier. Every user action on a control reaches the dialog
// as one command (OnCommand): a click on a button or check box, a change of an edit's text, and
// also Escape, the close box and Enter on the default button. The dialog's colours are those of
// all dialogs of this program: a light green background, dark text, white input edits.
//
// All of this runs on the GUI thread only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <span>
#include <vector>

class QLineEdit;
class QAbstractButton;

// Kinds of template controls.
enum class ControlKind {
    PushButton,     // a command button (a CStyledButton)
    DefPushButton,  // the dialog's default command button (a CStyledButton)
    AutoCheckBox,   // a check box that toggles itself when clicked
    Edit,           // a one-line edit
    GroupBox,       // a titled frame; draws only, takes no input
    Static,         // a text; draws only, takes no input (unless kNotify)
    Icon,           // a picture from a resource path (the control's text); takes no input
    ProgressBar,    // a progress bar without text; takes no input
    EtchedLine,     // an etched horizontal line; draws only
    ListView,       // rows of columns, one selected at a time (a QTreeWidget without a tree)
    TextView,       // many lines of text to read and copy, not to change
};

// Style flags of a template control. Alignment applies to static texts (left is the default).
enum ControlStyle : unsigned {
    kTabStop = 1u << 0,      // reached with Tab; without it a control takes focus only by click
    kGroup = 1u << 1,        // starts a group of controls (see CStyledButton's radio walk)
    kBorder = 1u << 2,       // an edit or a static text with a frame
    kAutoHScroll = 1u << 3,  // an edit whose text scrolls sideways (every Qt line edit does)
    kReadOnly = 1u << 4,     // an edit that shows a value but takes no typing
    kPassword = 1u << 5,     // an edit that hides what it holds
    kDigitsOnly = 1u << 6,   // an edit that accepts only the digits 0 to 9
    kFlat = 1u << 7,         // a check box or group box drawn flat
    kAlignCenter = 1u << 8,  // a centred static text
    kAlignRight = 1u << 9,   // a right-aligned static text
    kNotify = 1u << 10,      // a static text that takes the mouse: a click is its command
};

// Identifier of a control that the program never addresses.
inline constexpr int kNoControlId = -1;
// Identifiers of the OK and Cancel buttons; their commands end the dialog.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

struct ControlTemplate {
    int id;  // kNoControlId for a control the program never addresses
    ControlKind kind;
    const char* text;  // UTF-8; an icon's resource path; a list's column titles, tab-separated
    int x, y, w, h;    // dialog units
    unsigned style;    // ControlStyle flags
};

struct DialogTemplate {
    int id;               // the template's number, for reference only
    const char* caption;  // UTF-8
    int width, height;    // of the client area, dialog units
    int fontPointSize;    // of the dialog font
    std::span<const ControlTemplate> controls;
};

// The average character width and the character height of a font, in pixels.
struct DialogBaseUnits {
    int charWidth;
    int charHeight;
};

// The dialog's colours.
inline const QColor kDialogBackground(245, 255, 235);
inline const QColor kDialogText(0, 10, 0);
inline const QColor kInputBackground(255, 255, 255);

// The dialog font at `pointSize`.
QFont DialogFont(int pointSize);

// Base units of `font`: the width of "A".."Z" "a".."z" over 52, rounded, and the line height.
DialogBaseUnits MeasureBaseUnits(const QFont& font);

// `v * mul / div`, rounded to the nearest integer (halves away from zero).
int MulDivRound(int v, int mul, int div);

// A rectangle in dialog units converted to pixels.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int w, int h);

// Command notifications.
enum class CommandCode {
    Clicked,     // a button or check box was clicked (also Escape, the close box, Enter)
    EditChange,  // an edit's text changed
};

class CTemplateDialog : public QDialog {
    Q_OBJECT

  public:
    // Builds every control of `tmpl`, which must outlive the dialog. Does not show it.
    explicit CTemplateDialog(const DialogTemplate& tmpl, QWidget* parent = nullptr);
    ~CTemplateDialog() override;

    // The control with identifier `id`, or null.
    QWidget* Control(int id) const;
    template <class T>
    T* ControlAs(int id) const {
        return qobject_cast<T*>(Control(id));
    }
    // Every control in template order, including those without identifier.
    const std::vector<QWidget*>& TemplateControls() const { return m_controls; }
    const DialogBaseUnits& BaseUnits() const { return m_units; }

    // Runs OnInitDialog once, before the dialog is first shown; showing does it too.
    void InitDialog();

    // Check-box and edit helpers addressed by identifier.
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    void EnableControl(int id, bool enable);
    QString ControlText(int id) const;
    void SetControlText(int id, const QString& text);

    // Gives a line edit the colours of its state: white while it takes input, the dialog's
    // background when read-only or disabled.
    static void ApplyEditColours(QLineEdit* edit);

    // Ends the dialog with `result` (QDialog::Accepted or QDialog::Rejected).
    void EndDialog(int result);

    void setVisible(bool visible) override;
    // Escape, the close box and a programmatic accept are routed through OnCommand as the
    // commands of the Cancel and OK buttons.
    void accept() override;
    void reject() override;

  protected:
    // Called once before the first show, after every control exists. Returns true to have the
    // focus put on the first tab stop.
    virtual bool OnInitDialog() { return true; }

    // Every command of the dialog. The default hands clicks on OK and Cancel to OnOK and
    // OnCancel and the others to the handlers added with OnClicked.
    virtual void OnCommand(int id, CommandCode code);
    // End the dialog with Accepted and Rejected by default.
    virtual void OnOK();
    virtual void OnCancel();

    // Binds `handler` to clicks on control `id`.
    void OnClicked(int id, std::function<void()> handler);

  private:
    void BuildControls();
    QWidget* CreateControl(const ControlTemplate& c);

    const DialogTemplate& m_template;
    DialogBaseUnits m_units;
    std::vector<QWidget*> m_controls;
    std::map<int, QWidget*> m_byId;
    std::map<int, std::function<void()>> m_clickHandlers;
    bool m_initialised = false;
};
