#include <QApplication>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>
#include <cstring>  // strncmp
#include <string>
#include <vector>

#include "app/export_app.h"
#include "cli/cli_export.h"
#include "cli/command_line.h"
#include "net/inet.h"
#include "platform/arguments.h"
#include "platform/display.h"
#include "platform/standard_streams.h"
#include "start/start_up.h"
#include "ui/polish_locale.h"

namespace {

constexpr const char* kNoDisplay =
    "ovr-eksport: brak ekranu: nie można otworzyć okna programu; eksport bez okna: "
    "ovr-eksport --export PLIK_Z_OFERTAMI (więcej: ovr-eksport --help)\n";
constexpr int kExitNoDisplay = 2;

// The toolkit ends the process when no display opens (a display named but unreachable): it
// says so in Polish and with the command line's code for a run that did not start instead.
void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(kExitNoDisplay);
    }
    // The platform plugin's own warnings on the way there ("could not connect to display").
    if (type != QtFatalMsg && context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)
        return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::abort();
}

bool WantsHistory(const std::vector<std::string>& args) {
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i] == "--history") return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    MakeStandardDescriptorsSafe();  // before anything opens a file
    const std::vector<std::string> args = ProgramArguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& arg : args) pointers.push_back(arg.c_str());
    // The command line runs without a display: it must come before any QApplication.
    if (WantsCommandLine(static_cast<int>(pointers.size()), pointers.data()))
        return RunCommandLine(std::vector<std::string>(args.begin() + 1, args.end()));
    if (!HasDisplay()) {
        std::fputs(kNoDisplay, stderr);
        return kExitNoDisplay;
    }
    qInstallMessageHandler(OnQtMessage);
    UsePolishLocale();  // before QApplication, which reads the locale
    QApplication app(argc, argv);
    qInstallMessageHandler(nullptr);
    QApplication::setApplicationName(QStringLiteral("ovr-eksport"));
    // The dialogs are drawn in their own colours; Fusion takes them everywhere.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Qt's own dialogs (the file dialog) speak Polish like the rest of the program.
    InstallPolishTranslations();
    return CExportApp(InternetGlobalInit)
        .InitInstance(WantsHistory(args) ? CExportApp::Start::kHistory
                                         : CExportApp::Start::kWindow);
}
