// CAboutDlg: the small box that names the program and its version. The main window runs it
// from its system menu; OK, Escape and the close box all close it. GUI thread only.
#pragma once

#include <QIcon>

#include "ui/dialog_template.h"

class CStyledButton;

// Resource path of the application icon.
inline constexpr const char* kAppIconPath = ":/ovr/ovr-eksport.png";

// The application icon (registers the library's resources on first use).
QIcon AppIcon();

// Template 100.
const DialogTemplate& AboutDlgTemplate();

class CAboutDlg : public CTemplateDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    CStyledButton* OkButton() const { return m_okButton; }

  protected:
    bool OnInitDialog() override;

  private:
    CStyledButton* m_okButton = nullptr;
};
