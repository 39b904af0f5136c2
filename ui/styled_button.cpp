#include "ui/styled_button.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <climits>

namespace {

// The system's button colours: the application palette for push buttons.
QPalette SystemPalette(const QWidget* w) { return QApplication::palette(w); }

// One-pixel 3D edge along `r`: `topLeft` on the top and left sides, `bottomRight` on the
// bottom and right sides, which own the top-right and bottom-left corners.
void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (w <= 0 || h <= 0) return;
    p.fillRect(QRect(x, y, w - 1, 1), topLeft);
    p.fillRect(QRect(x, y, 1, h - 1), topLeft);
    p.fillRect(QRect(x + w - 1, y, 1, h), bottomRight);
    p.fillRect(QRect(x, y + h - 1, w, 1), bottomRight);
}

// One-pixel black frame along `r`.
void DrawFrame(QPainter& p, const QRect& r) {
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (w <= 0 || h <= 0) return;
    p.fillRect(QRect(x, y, w, 1), Qt::black);
    p.fillRect(QRect(x, y + h - 1, w, 1), Qt::black);
    p.fillRect(QRect(x, y, 1, h), Qt::black);
    p.fillRect(QRect(x + w - 1, y, 1, h), Qt::black);
}

// Dotted focus rectangle along `r`: every other pixel of the outline inverted, starting with
// the top-left corner.
void DrawFocusRect(QPainter& p, const QRect& r) {
    if (r.width() <= 0 || r.height() <= 0) return;
    p.save();
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1));
    auto dot = [&](int x, int y) {
        if (((x - r.left()) + (y - r.top())) % 2 == 0) p.drawPoint(x, y);
    };
    for (int x = r.left(); x <= r.right(); ++x) {
        dot(x, r.top());
        if (r.bottom() != r.top()) dot(x, r.bottom());
    }
    for (int y = r.top() + 1; y < r.bottom(); ++y) {
        dot(r.left(), y);
        if (r.right() != r.left()) dot(r.right(), y);
    }
    p.restore();
}

}  // namespace

CStyledButton::CStyledButton(QWidget* parent) : QPushButton(parent) {
    const QPalette sys = SystemPalette(this);
    m_clrHighlight = sys.color(QPalette::Active, QPalette::Light);
    m_clrShadow = sys.color(QPalette::Active, QPalette::Dark);
    m_clrBkIn = m_clrBkOut = m_clrBkFocus = sys.color(QPalette::Active, QPalette::Button);
    m_clrFgIn = m_clrFgOut = m_clrFgFocus = sys.color(QPalette::Active, QPalette::ButtonText);
    // Replaced by the scheme before any button is shown.
    m_clrDisabledText = sys.color(QPalette::Disabled, QPalette::ButtonText);
    m_systemFace = m_clrBkOut;
    m_systemText = m_clrFgOut;
    // Our handling of a click runs before the dialog's, which connects later.
    connect(this, &QAbstractButton::clicked, this, &CStyledButton::OnReflectedClick);
}

void CStyledButton::AttachTemplateType(unsigned type) {
    type &= 0x0F;
    m_isCheck = (type & 0x0B) != 0 ? 1 : 0;
    m_isRadio = (type & 0x09) != 0 ? 1 : 0;
    if (type == kTypeDefPushButton) {
        m_isDefault = 1;
        setDefault(true);
    }
    // Inside a dialog every push button takes the default look while it has the focus.
    setAutoDefault(true);
    update();
}

void CStyledButton::ApplyButtonScheme() {
    m_clrFgIn = m_clrFgOut = m_clrFgFocus = QColor(0, 9, 0);
    m_clrBkIn = QColor(150, 200, 120);
    m_clrBkOut = m_clrBkFocus = QColor(160, 200, 130);
    m_clrDisabledText = QColor(110, 150, 110);
    m_clrHighlight = QColor(255, 255, 255);
    m_clrShadow = QColor(0, 0, 0);
    update();
}

void CStyledButton::SetButtonStyle(unsigned type) {
    type &= 0x0F;
    if (type == kTypeDefPushButton) {
        m_isDefault = 1;
        setDefault(true);
    } else if (type == kTypePushButton) {
        m_isDefault = 0;
        setDefault(false);
    }
    update();
}

bool CStyledButton::IsDefault() const {
    // QDialog moves the default look with QPushButton::setDefault when the focus moves
    // between push buttons; that flag is the one that counts.
    return isDefault();
}

int CStyledButton::DialogCode() const {
    int code = kCodeButton;
    code |= IsDefault() ? kCodeDefPushButton : kCodeUndefPushButton;
    if (m_isRadio) code |= kCodeRadioButton;
    return code;
}

void CStyledButton::ClearGroupRadios() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    std::vector<QWidget*> siblings;
    for (QObject* o : parent->children()) {
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) siblings.push_back(w);
    }
    const int n = static_cast<int>(siblings.size());
    int self = -1;
    for (int i = 0; i < n; ++i) {
        if (siblings[i] == this) self = i;
    }
    if (self < 0) return;
    // The group runs from the last group start at or before this button up to the next start.
    auto startsGroup = [&](int i) { return siblings[i]->property(kGroupStartProperty).toBool(); };
    int first = self;
    while (first > 0 && !startsGroup(first)) --first;
    int end = self + 1;
    while (end < n && !startsGroup(end)) ++end;
    for (int i = self + 1;; ++i) {
        if (i >= end) i = first;
        if (i == self) break;
        auto* other = qobject_cast<CStyledButton*>(siblings[i]);
        if (other && (other->DialogCode() & kCodeRadioButton)) other->SetCheck(0);
    }
}

void CStyledButton::SetCheckState(int state, bool repaint) {
    if (m_isRadio && state == 1) ClearGroupRadios();
    if (m_isCheck) {
        m_checked = state != 0 ? 1 : 0;
        if (repaint) update();
    }
}

void CStyledButton::SetCheck(int state) {
    if (state == 1 || state == 2) {
        SetCheckState(1, true);
    } else if (m_isCheck) {
        m_checked = 0;
        update();
    }
}

void CStyledButton::OnReflectedClick() {
    setFocus(Qt::OtherFocusReason);
    if (m_isCheck && !m_isRadio) {
        SetCheckState(m_checked ? 0 : 1, true);
        update();
    } else if (m_isRadio && m_checked == 0) {
        SetCheckState(1, true);
        update();
    }
    // The dialog's own handler of the click runs next.
}

void CStyledButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A fast second click is a click like the first: start it as a press.
    if (event->button() == Qt::LeftButton) {
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers(), event->pointingDevice());
        mousePressEvent(&press);
        event->setAccepted(press.isAccepted());
        return;
    }
    QPushButton::mouseDoubleClickEvent(event);
}

void CStyledButton::MoveFocusToNextTabStop() {
    QWidget* top = window();
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (w->window() != top || w == top) continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) continue;
        if (!w->isEnabled() || !w->isVisibleTo(top)) continue;
        w->setFocus(Qt::TabFocusReason);
        return;
    }
    if (QWidget* parent = parentWidget()) parent->setFocus(Qt::OtherFocusReason);
}

void CStyledButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    switch (event->type()) {
        case QEvent::EnabledChange:
            // Only when this button itself was disabled, not when its dialog was.
            if (!isEnabled() && testAttribute(Qt::WA_ForceDisabled)) MoveFocusToNextTabStop();
            break;
        case QEvent::ApplicationPaletteChange:
        case QEvent::PaletteChange: {
            // A change of the system's button colours (Qt delivers it as a palette change)
            // turns the buttons back to them. A dialog changing its own palette does not.
            const QPalette sys = SystemPalette(this);
            const QColor face = sys.color(QPalette::Active, QPalette::Button);
            const QColor text = sys.color(QPalette::Active, QPalette::ButtonText);
            if (face == m_systemFace && text == m_systemText) break;
            m_systemFace = face;
            m_systemText = text;
            m_clrBkIn = m_clrBkOut = m_clrBkFocus = face;
            m_clrFgIn = m_clrFgOut = m_clrFgFocus = text;
            update();
            break;
        }
        default:
            break;
    }
}

void CStyledButton::paintEvent(QPaintEvent*) {
    m_isDefault = IsDefault() ? 1 : 0;
    m_pressed = (m_isCheck ? (isDown() || m_checked) : isDown()) ? 1 : 0;
    m_focused = hasFocus() ? 1 : 0;
    m_disabled = isEnabled() ? 0 : 1;

    QPainter p(this);
    QRect r = rect();
    PaintBackground(p, r);
    PaintBorder(p, r);
    const QString caption = text();
    if (!caption.isEmpty()) PaintText(p, caption, rect(), m_pressed, m_disabled);
    if (m_focused) DrawFocusRect(p, r.adjusted(3, 3, -3, -3));
}

void CStyledButton::PaintBackground(QPainter& p, QRect& r) {
    // A disabled button cannot be pressed by Enter, so it never looks like the default one.
    if (m_focused || (m_isDefault && !m_disabled)) {
        DrawFrame(p, r);
        r.adjust(1, 1, -1, -1);
    }
    const QColor& fill = m_pressed ? m_clrBkIn : (m_focused ? m_clrBkFocus : m_clrBkOut);
    p.fillRect(r, fill);
}

void CStyledButton::PaintBorder(QPainter& p, const QRect& r) {
    if (m_pressed)
        Draw3dRect(p, r, m_clrShadow, m_clrHighlight);
    else
        Draw3dRect(p, r, m_clrHighlight, m_clrShadow);
}

void CStyledButton::PaintText(QPainter& p, const QString& caption, QRect c, bool pressed,
                              bool disabled) {
    if (pressed && !m_isCheck) c.translate(m_pressedOffsetX, m_pressedOffsetY);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    const QFontMetrics fm(font());
    // Narrow the rectangle to the text's extent, then centre it in the one it was measured in.
    const QSize extent =
        fm.boundingRect(QRect(c.left(), c.top(), c.width(), INT_MAX / 4), flags, caption).size();
    const QRect measured = c;
    c = QRect(measured.topLeft(), extent);
    c.translate((measured.width() - c.width()) / 2, (measured.height() - c.height()) / 2);
    if (disabled) {
        c.translate(1, 1);
        p.setPen(m_clrDisabledText);
    } else {
        p.setPen(pressed ? m_clrFgIn : (m_focused ? m_clrFgFocus : m_clrFgOut));
    }
    p.setBackgroundMode(Qt::TransparentMode);
    p.drawText(c, flags, caption);
}
