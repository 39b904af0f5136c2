// CStyledButton: the command button of every dialog of this program, painted by itself.
//
// It keeps all of QPushButton's behaviour (clicked, focus, Space and Enter, the default
// button of a dialog) and replaces only the look: a flat background whose colour depends on
// the state, a one-pixel 3D edge, a black frame when focused or default (a disabled button
// never shows the default look), the centred caption (shifted while pressed) and a dotted
// focus rectangle. The look depends only on pressed, focused, default and disabled; hovering
// changes nothing.
//
// A button takes a button type from its dialog template (AttachTemplateType), and the type's
// bits decide whether it behaves as a check or radio button. A default push button (type 1)
// becomes default, check and radio together: clicking it latches it as checked, and it stays
// drawn pressed until SetCheck(0) clears it.
//
// Clicks: the button's own handling (focus, toggle or latch) runs before any handler that the
// dialog connects to clicked(), because it is connected first, in the constructor.
//
// GUI thread only. The dialog owns its buttons as children.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

class QPainter;

// The property marking a control that starts a group (a dialog sets it from its template's
// group style): a radio button's siblings up to the next group start are its group.
inline constexpr const char* kGroupStartProperty = "ovrGroupStart";

class CStyledButton : public QPushButton {
    Q_OBJECT

  public:
    // Button types a template may give (the low four bits of a button style).
    static constexpr unsigned kTypePushButton = 0;
    static constexpr unsigned kTypeDefPushButton = 1;
    // Answers of DialogCode(), bits.
    static constexpr int kCodeButton = 1 << 0;
    static constexpr int kCodeDefPushButton = 1 << 1;
    static constexpr int kCodeUndefPushButton = 1 << 2;
    static constexpr int kCodeRadioButton = 1 << 3;

    explicit CStyledButton(QWidget* parent = nullptr);
    CStyledButton(const CStyledButton&) = delete;
    CStyledButton& operator=(const CStyledButton&) = delete;

    // Takes the template's button type: check when any of bits 0, 1, 3 is set, radio when
    // bit 0 or 3 is, default when the type is 1. Bit tests, not comparisons.
    void AttachTemplateType(unsigned type);

    // The dialogs' colour scheme; repaints.
    void ApplyButtonScheme();

    // Changes the default look, as the dialog does when it moves it from button to button:
    // type 1 makes this the default button, type 0 a plain one, other types leave it.
    void SetButtonStyle(unsigned type);

    // Sets the check state. A radio button set to 1 first clears the other radio buttons of its
    // group; only a check button keeps a state. Repaints when `repaint`.
    void SetCheckState(int state, bool repaint);
    // 1 or 2 checks (SetCheckState(1, true)); anything else clears a check button's state.
    void SetCheck(int state);
    int GetCheck() const { return m_checked; }

    // How the button presents itself to the dialog's keyboard handling (kCode* bits).
    int DialogCode() const;

    bool IsDefault() const;
    bool IsCheck() const { return m_isCheck != 0; }
    bool IsRadio() const { return m_isRadio != 0; }

    // Colours, for tests and for dialogs that want another scheme.
    QColor BackgroundIn() const { return m_clrBkIn; }
    QColor BackgroundOut() const { return m_clrBkOut; }
    QColor BackgroundFocus() const { return m_clrBkFocus; }
    QColor TextIn() const { return m_clrFgIn; }
    QColor TextOut() const { return m_clrFgOut; }
    QColor TextFocus() const { return m_clrFgFocus; }
    QColor DisabledText() const { return m_clrDisabledText; }

  protected:
    // Each paints on `r`; PaintBackground shrinks `r` by the frame when it draws one.
    virtual void PaintBackground(QPainter& p, QRect& r);
    virtual void PaintBorder(QPainter& p, const QRect& r);
    virtual void PaintText(QPainter& p, const QString& caption, QRect c, bool pressed,
                           bool disabled);

    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void OnReflectedClick();
    void MoveFocusToNextTabStop();
    void ClearGroupRadios();

    int m_pressedOffsetX = 1;
    int m_pressedOffsetY = 1;
    QColor m_clrHighlight;
    QColor m_clrShadow;
    int m_pressed = 0;
    int m_focused = 0;
    int m_disabled = 0;
    int m_isDefault = 0;
    int m_isCheck = 0;
    int m_isRadio = 0;
    QColor m_clrBkIn, m_clrFgIn;
    QColor m_clrBkOut, m_clrFgOut;
    QColor m_clrBkFocus, m_clrFgFocus;
    QColor m_clrDisabledText;
    int m_checked = 0;
    // The system's button colours last seen, to tell their change from other palette changes.
    QColor m_systemFace;
    QColor m_systemText;
};
