/*
 * Turns a constant dialog template into a fixed-size Qt dialog. The constructor sets font and
 * palette, measures the font and builds the controls from it, converting dialog units to pixels;
 * later calls reach a control through its id. The start-up hook and the choice of the first focus
 * wait until the dialog is first shown. Clicks, and Qt's own accept and reject, go through
 * OnCommand, which ends the dialog for the OK and Cancel ids and looks up a registered handler for
 * other ids.
 */
#include "ui/dialog_template.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>

#include "ui/dialog_font.h"
#include "ui/styled_button.h"

QFont DialogFont(int pointSize) {
    QFont font(QString::fromLatin1(DialogFontFamily()));
    font.setPointSize(pointSize);
    // Lets Qt fall back on another sans serif font where the family is not installed.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Gives the size of the grid the templates are laid out on: four horizontal units make one
// charWidth, eight vertical ones one charHeight. A width of 390 for the 52 letters gives 390 / 26
// = 15, then 16 / 2 = 8, so an average of 7.5 rounds up.
DialogBaseUnits MeasureBaseUnits(const QFont& font) {
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // (width / 26 + 1) / 2: the 52-letter average, rounded.
    return DialogBaseUnits{(width / 26 + 1) / 2, fm.height()};
}

// Computes v * mul / div rounded to the nearest whole number, halves away from zero: 2 * 7 / 4 is
// 3.5 and gives (14 + 2) / 4 = 4, and -2 gives -4. The product is taken in 64 bits so that it
// cannot overflow an int. `div` must not be 0.
int MulDivRound(int v, int mul, int div) {
    const long long product = static_cast<long long>(v) * mul;
    const long long d = std::llabs(static_cast<long long>(div));
    const long long q = (std::llabs(product) + d / 2) / d;
    return static_cast<int>((product < 0) != (div < 0) ? -q : q);
}

// Position and size are rounded separately, so a right edge can lie a pixel off the converted sum.
// With charWidth 7, x = 3 and w = 3 give 5 + 5 = 10, while 6 units convert to 11.
QRect DialogUnitsToPixels(const DialogBaseUnits& u, int x, int y, int w, int h) {
    const int left = MulDivRound(x, u.charWidth, 4);
    const int top = MulDivRound(y, u.charHeight, 8);
    return QRect(left, top, MulDivRound(w, u.charWidth, 4), MulDivRound(h, u.charHeight, 8));
}

namespace {

// The dialog palette: light green background, dark text, white input fields. A disabled
// control shows the background colour behind its (greyed) text.
QPalette DialogPalette(const QPalette& base) {
    QPalette pal = base;
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Window, kDialogBackground);
        pal.setColor(g, QPalette::Base,
                     g == QPalette::Disabled ? kDialogBackground : kInputBackground);
        // The disabled group keeps the text colours of the base palette, which is where the greyed
        // text comes from.
        if (g != QPalette::Disabled) {
            pal.setColor(g, QPalette::WindowText, kDialogText);
            pal.setColor(g, QPalette::Text, kDialogText);
        }
    }
    return pal;
}

// Centre wins when both flags are set, and left is what remains without either.
Qt::Alignment StaticAlignment(unsigned style) {
    if (style & kAlignCenter) return Qt::AlignHCenter | Qt::AlignTop;
    if (style & kAlignRight) return Qt::AlignRight | Qt::AlignTop;
    return Qt::AlignLeft | Qt::AlignTop;
}

// The picture of an icon control: the resource drawn at the platform's icon size.
QPixmap IconPixmap(const QString& resource, int size, qreal ratio) {
    const QPixmap drawn(resource);
    // A resource that cannot be loaded yields a transparent picture of the same size, so the label
    // still gets a valid pixmap.
    if (drawn.isNull()) {
        QPixmap empty(QSize(size, size) * ratio);
        empty.fill(Qt::transparent);
        empty.setDevicePixelRatio(ratio);
        return empty;
    }
    // Scaled in device pixels: size 32 at a ratio of 1.5 gives 48, and setting the ratio
    // afterwards makes it show as 32 logical pixels again.
    QPixmap pixmap =
        drawn.scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// In logical pixels, not dialog units; it replaces the width and height an icon has in its
// template.
constexpr int kIconSize = 32;

// A group box as the dialog templates draw it: a thin frame through the middle of the title
// line, the title on the dialog's own background, nothing filled inside.
// A static text that reports a click with the left button, released over it.
class NotifyLabel : public QLabel {
  public:
    NotifyLabel(QWidget* parent, std::function<void()> clicked)
        : QLabel(parent), m_clicked(std::move(clicked)) {}

  protected:
    // Qt sends the release to the widget that was pressed even when the pointer has left it, so
    // the position test is what drops a click dragged off the text.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_clicked();
    }

  private:
    std::function<void()> m_clicked;
};

class FlatGroupBox : public QGroupBox {
  public:
    using QGroupBox::QGroupBox;

  protected:
    // Paints the whole box without calling QGroupBox, so nothing the style would draw appears. The
    // order matters: frame, then the filled patch that interrupts it, then the title on the patch.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QFontMetrics fm(font());
        const int top = fm.height() / 2;
        p.setPen(palette().color(QPalette::Mid));
        // A one-pixel pen reaches one pixel past the rectangle's size, hence the -1. With a height
        // of 100 and a font height of 16, the frame runs from row 8 to row 99.
        p.drawRect(QRect(0, top, width() - 1, height() - 1 - top));
        const QString text = title();
        if (text.isEmpty()) return;
        const int left = fm.averageCharWidth() + 2;
        const QRect titleRect(left, 0, fm.horizontalAdvance(text) + 4, fm.height());
        p.fillRect(titleRect, palette().color(QPalette::Window));
        // An inactive window still uses the active colour; only disabling the box changes the
        // title.
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
        p.drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
};

}  // namespace

CTemplateDialog::CTemplateDialog(const DialogTemplate& tmpl, QWidget* parent)
    : QDialog(parent), m_template(tmpl) {
    // CustomizeWindowHint switches off the default decorations, leaving just the ones listed:
    // title, system menu and close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(tmpl.caption));
    setLocale(QLocale(QLocale::Polish, QLocale::Poland));
    // Font first, then the units measured from it, then the size and the controls, which both need
    // the units.
    setFont(DialogFont(tmpl.fontPointSize));
    setPalette(DialogPalette(palette()));
    setAutoFillBackground(true);
    m_units = MeasureBaseUnits(font());
    const QRect client = DialogUnitsToPixels(m_units, 0, 0, tmpl.width, tmpl.height);
    setFixedSize(client.size());
    BuildControls();
}

CTemplateDialog::~CTemplateDialog() = default;

// Creates one control as a child of the dialog, which owns it, and then applies what all kinds
// share: geometry, object name, group mark and focus policy. A new kind needs its own case, since
// the widget is used right after the switch.
QWidget* CTemplateDialog::CreateControl(const ControlTemplate& c) {
    const QString text = QString::fromUtf8(c.text ? c.text : "");
    QWidget* w = nullptr;
    switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* b = new CStyledButton(this);
            b->setText(text);
            b->AttachTemplateType(c.kind == ControlKind::DefPushButton
                                      ? CStyledButton::kTypeDefPushButton
                                      : CStyledButton::kTypePushButton);
            // Copied so that the lambda holds the number and not a reference to the template
            // entry.
            const int id = c.id;
            connect(b, &QAbstractButton::clicked, this,
                    [this, id] { OnCommand(id, CommandCode::Clicked); });
            w = b;
            break;
        }
        case ControlKind::AutoCheckBox: {
            auto* b = new QCheckBox(text, this);
            const int id = c.id;
            // `clicked` comes from the user's clicks and not from setChecked, so SetChecked does
            // not raise a command.
            connect(b, &QAbstractButton::clicked, this,
                    [this, id] { OnCommand(id, CommandCode::Clicked); });
            w = b;
            break;
        }
        case ControlKind::Edit: {
            auto* e = new QLineEdit(this);
            e->setFrame((c.style & kBorder) != 0);
            e->setReadOnly((c.style & kReadOnly) != 0);
            if (c.style & kPassword) e->setEchoMode(QLineEdit::Password);
            // The validator restricts typing but lets the field be emptied; the edit owns it.
            if (c.style & kDigitsOnly)
                e->setValidator(new QRegularExpressionValidator(
                    QRegularExpression(QStringLiteral("[0-9]*")), e));
            // Set before the signal is connected, so the initial text raises no EditChange.
            e->setText(text);
            ApplyEditColours(e);
            const int id = c.id;
            connect(e, &QLineEdit::textChanged, this,
                    [this, id] { OnCommand(id, CommandCode::EditChange); });
            w = e;
            break;
        }
        case ControlKind::GroupBox: {
            auto* g = new FlatGroupBox(text, this);
            g->setFlat((c.style & kFlat) != 0);
            // Lets clicks inside the frame through to the controls it surrounds, which are its
            // siblings and not its children.
            g->setAttribute(Qt::WA_TransparentForMouseEvents);
            w = g;
            break;
        }
        case ControlKind::Static: {
            const int id = c.id;
            QLabel* l =
                (c.style & kNotify)
                    ? new NotifyLabel(this, [this, id] { OnCommand(id, CommandCode::Clicked); })
                    : new QLabel(this);
            // Keeps Qt from reading markup into a text that happens to look like it.
            l->setTextFormat(Qt::PlainText);
            l->setText(text);
            l->setAlignment(StaticAlignment(c.style));
            l->setWordWrap(true);
            if (!(c.style & kNotify)) l->setAttribute(Qt::WA_TransparentForMouseEvents);
            if (c.style & kBorder) {
                l->setFrameStyle(QFrame::Box | QFrame::Plain);
                l->setLineWidth(1);
            }
            w = l;
            break;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(this);
            bar->setTextVisible(false);
            w = bar;
            break;
        }
        case ControlKind::ListView: {
            auto* list = new QTreeWidget(this);
            list->setRootIsDecorated(false);
            list->setUniformRowHeights(true);
            list->setAllColumnsShowFocus(true);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setSelectionBehavior(QAbstractItemView::SelectRows);
            // The template text holds the column titles separated by tabs: "A\tB" makes two
            // columns.
            if (!text.isEmpty()) list->setHeaderLabels(text.split(QLatin1Char('\t')));
            w = list;
            break;
        }
        case ControlKind::TextView: {
            auto* view = new QPlainTextEdit(this);
            view->setReadOnly(true);
            view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            view->setPlainText(text);
            w = view;
            break;
        }
        case ControlKind::EtchedLine: {
            auto* line = new QFrame(this);
            line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
            w = line;
            break;
        }
        case ControlKind::Icon: {
            auto* l = new QLabel(this);
            l->setPixmap(IconPixmap(text, kIconSize, devicePixelRatio()));
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            w = l;
            break;
        }
    }
    QRect geometry = DialogUnitsToPixels(m_units, c.x, c.y, c.w, c.h);
    // An icon control takes the size of its icon.
    if (c.kind == ControlKind::Icon) geometry.setSize(QSize(kIconSize, kIconSize));
    w->setGeometry(geometry);
    // The decimal id becomes the object name, so id 100 can be found as "100".
    if (c.id != kNoControlId) w->setObjectName(QString::number(c.id));
    if (c.style & kGroup) w->setProperty(kGroupStartProperty, true);
    const bool takesInput = c.kind != ControlKind::GroupBox && c.kind != ControlKind::Static &&
                            c.kind != ControlKind::Icon && c.kind != ControlKind::ProgressBar &&
                            c.kind != ControlKind::EtchedLine;
    // A static text that reports clicks still never takes the focus. An input control without
    // kTabStop can be focused with the mouse but is passed over by Tab.
    if (!takesInput)
        w->setFocusPolicy(Qt::NoFocus);
    else
        w->setFocusPolicy((c.style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    return w;
}

void CTemplateDialog::BuildControls() {
    for (const ControlTemplate& c : m_template.controls) {
        QWidget* w = CreateControl(c);
        m_controls.push_back(w);
        // If an id occurs twice, lookups find the later control, though both are built.
        if (c.id != kNoControlId) m_byId[c.id] = w;
    }
    // Tab order is template order.
    QWidget* previous = nullptr;
    for (QWidget* w : m_controls) {
        if (w->focusPolicy() == Qt::NoFocus) continue;
        if (previous) setTabOrder(previous, w);
        previous = w;
    }
    // The first control lies on top, so a group box never hides what it frames.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) (*it)->raise();
}

// Returns null for an id the template does not have; the accessors below rely on this and then do
// nothing or return an empty value.
QWidget* CTemplateDialog::Control(int id) const {
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

bool CTemplateDialog::IsChecked(int id) const {
    auto* b = ControlAs<QCheckBox>(id);
    return b && b->isChecked();
}

void CTemplateDialog::SetChecked(int id, bool checked) {
    if (auto* b = ControlAs<QCheckBox>(id)) b->setChecked(checked);
}

void CTemplateDialog::EnableControl(int id, bool enable) {
    QWidget* w = Control(id);
    if (!w) return;
    w->setEnabled(enable);
    // An edit's field colour is worked out afresh here, from its read-only state at this moment.
    if (auto* e = qobject_cast<QLineEdit*>(w)) ApplyEditColours(e);
}

// Unknown ids and kinds without a single text, such as lists and progress bars, give an empty
// string; qobject_cast passes a null widget through as null.
QString CTemplateDialog::ControlText(int id) const {
    QWidget* w = Control(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return QString();
}

// Changing an edit's text this way emits textChanged and so raises EditChange, just as typing
// does.
void CTemplateDialog::SetControlText(int id, const QString& text) {
    QWidget* w = Control(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}

// A read-only field takes the dialog's background even while enabled. Only the field colour is
// replaced; the rest of the edit's palette stays.
void CTemplateDialog::ApplyEditColours(QLineEdit* edit) {
    QPalette pal = edit->palette();
    const QColor input = edit->isReadOnly() ? kDialogBackground : kInputBackground;
    pal.setColor(QPalette::Active, QPalette::Base, input);
    pal.setColor(QPalette::Inactive, QPalette::Base, input);
    pal.setColor(QPalette::Disabled, QPalette::Base, kDialogBackground);
    edit->setPalette(pal);
}

// Runs on the first showing and not in the constructor, because there a derived class's
// OnInitDialog could not be reached yet and its members would not be set.
void CTemplateDialog::InitDialog() {
    if (m_initialised) return;
    // Set before the hook runs, so a show from inside OnInitDialog does not start it again.
    m_initialised = true;
    // True asks for the default focus: the first control in template order that Tab can reach and
    // that is enabled. False leaves the focus as the hook set it.
    if (OnInitDialog()) {
        for (QWidget* w : m_controls) {
            // isVisibleTo asks whether the control would show along with the dialog; isVisible
            // would be false for all of them, as the dialog is still hidden.
            if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() &&
                w->isVisibleTo(this)) {
                w->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    // Whenever the focus leaves the buttons (the window turning inactive, say), QDialog hands
    // the default look to its main default button; without a default button in the template
    // it would pick the button after the focus, disabled or not. The starting button takes
    // that part instead.
    const bool hasDefault =
        std::any_of(m_template.controls.begin(), m_template.controls.end(),
                    [](const ControlTemplate& c) { return c.kind == ControlKind::DefPushButton; });
    if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && !hasDefault)
        button->setDefault(true);
}

void CTemplateDialog::setVisible(bool visible) {
    if (visible) InitDialog();
    // Remembered before the dialog is shown, to be compared with nothing but restored afterwards.
    QWidget* focus = visible ? focusWidget() : nullptr;
    QDialog::setVisible(visible);
    // Showing may hand the focus elsewhere; keep the one the start-up chose.
    if (focus && focus->isVisible() && focus->isEnabled()) focus->setFocus(Qt::TabFocusReason);
}

// Routes Qt's own acceptance through the same path as a click on OK, so OnOK decides what happens.
void CTemplateDialog::accept() { OnCommand(kIdOk, CommandCode::Clicked); }

// QDialog calls this for Escape and for the close box, so both act like Cancel even when the
// template has no such button. The dialog closes only if OnCancel ends it.
void CTemplateDialog::reject() { OnCommand(kIdCancel, CommandCode::Clicked); }

// Goes straight to QDialog::done; calling accept or reject here would lead back through OnCommand
// without end.
void CTemplateDialog::EndDialog(int result) { QDialog::done(result); }

void CTemplateDialog::OnOK() { EndDialog(QDialog::Accepted); }

void CTemplateDialog::OnCancel() { EndDialog(QDialog::Rejected); }

// A second handler for an id replaces the first. One registered for the OK or Cancel id is not
// reached, as OnCommand deals with those before it looks here.
void CTemplateDialog::OnClicked(int id, std::function<void()> handler) {
    m_clickHandlers[id] = std::move(handler);
}

void CTemplateDialog::OnCommand(int id, CommandCode code) {
    // Edit changes stop here; only clicks lead to an action.
    if (code != CommandCode::Clicked) return;
    if (id == kIdOk) {
        OnOK();
        return;
    }
    if (id == kIdCancel) {
        OnCancel();
        return;
    }
    auto it = m_clickHandlers.find(id);
    // An id without a handler, or with an empty one, is ignored.
    if (it != m_clickHandlers.end() && it->second) it->second();
}
