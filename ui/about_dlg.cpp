#include "ui/about_dlg.h"

#include <array>

#include "ui/styled_button.h"

// The library's resources live in a static library: register them before the first use.
// (Outside any namespace: the registration function is a global one.)
static bool InitUiResources() {
    Q_INIT_RESOURCE(ovr_ui);
    return true;
}

static void RegisterResources() {
    static const bool registered = InitUiResources();
    (void)registered;
}

namespace {

constexpr std::array<ControlTemplate, 6> kControls{{
    {kNoControlId, ControlKind::Icon, kAppIconPath, 79, 6, 20, 20, 0},
    {kNoControlId, ControlKind::Static, "OVR Eksport\nWersja 1.0", 30, 30, 119, 18, kAlignCenter},
    {kNoControlId, ControlKind::Static, "Darmowy program przeznaczony dla klientów portalu OVR.",
     28, 54, 121, 18, kAlignCenter},
    {kNoControlId, ControlKind::Static, "Wydawca: portal OVR", 22, 82, 133, 8, kAlignCenter},
    {kNoControlId, ControlKind::Static, "Wszelkie prawa zastrzeżone.", 29, 91, 120, 8,
     kAlignCenter},
    {kIdOk, ControlKind::DefPushButton, "OK", 126, 110, 50, 16, kTabStop | kGroup},
}};

constexpr DialogTemplate kTemplate{100, "O Programie...", 178, 130, 8, kControls};

// Registers the resources before the template's icon control is built.
const DialogTemplate& RegisteredTemplate() {
    RegisterResources();
    return kTemplate;
}

}  // namespace

QIcon AppIcon() {
    RegisterResources();
    return QIcon(QString::fromLatin1(kAppIconPath));
}

const DialogTemplate& AboutDlgTemplate() { return kTemplate; }

CAboutDlg::CAboutDlg(QWidget* parent) : CTemplateDialog(RegisteredTemplate(), parent) {
    m_okButton = ControlAs<CStyledButton>(kIdOk);
    setWindowIcon(AppIcon());
}

bool CAboutDlg::OnInitDialog() {
    m_okButton->ApplyButtonScheme();
    return true;
}
