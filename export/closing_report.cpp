/*
 * Builds the Polish text shown after a run that had problems. ReportLines turns error bits into
 * lines, Report puts the header and the advice around them, and EndOfRunReport picks between that
 * report and the notices of a run that did not start. An empty string means there is nothing to
 * show. Names and causes that come from outside pass through VisibleText before they enter a line.
 */
#include "export/closing_report.h"

#include <string>

#include "base/visible_text.h"
#include "export/export_result.h"
#include "export/export_state.h"

namespace {
// ReportLines finds this line again by comparing its text, so both places must use this one
// constant.
constexpr const char* kInsecureLine =
    "* Nie udało się nawiązać bezpiecznego połączenia z serwerem\n";
}  // namespace

std::string OffersNameClashText(const std::string& name) {
    return "Wybrane pliki z ofertami mają tę samą nazwę: " + VisibleText(name) +
           ".\nNa serwerze może być tylko jeden z nich.";
}

std::vector<std::string> ReportLines(uint32_t errors, const std::string& refusedName,
                                     const std::string& repeatedName) {
    // The table's order is the order of the report. Errors that quote a photo's name cannot be
    // fixed text, so they are added after the loop, each at its own place.
    static const struct {
        uint32_t bit;
        const char* line;
    } kLines[] = {
        {ErrConnect, "* Nie udało się połączyć z serwerem ftp\n"},
        {ErrBadUser, "* Niepoprawna nazwa użytkownika\n"},
        {ErrBadPassword, "* Niepoprawne hasło\n"},
        {ErrLogin, "* Błąd logowania (Prawdopodobnie niepoprawna nazwa użytkownika)\n"},
        {ErrPhotoSend, "* Nie udało się wysłać niektórych plików graficznych\n"},
        {ErrOffersSend, "* Nie udało się wysłać pliku z ofertami\n"},
        {ErrOffersMissing, "* Nie udało się odnaleźć pliku z ofertami\n"},
        {ErrOffersBroken,
         "* Nie wysłano pliku z ofertami, bo jest pusty albo uszkodzony\n"
         "  (na serwerze został poprzedni)\n"},
        {ErrOffersShrunk,
         "* Nie wysłano pliku z ofertami, bo jest dużo mniejszy niż ostatnio wysłany\n"
         "  (na serwerze został poprzedni)\n"},
        {ErrPhotoFolderUnreadable, "* Nie udało się odczytać katalogu ze zdjęciami\n"},
    };
    std::vector<std::string> lines;
    for (const auto& l : kLines)
        if (errors & l.bit) lines.emplace_back(l.line);
    if (errors & ErrPhotoNameRefused)
        lines.push_back("* Pominięto zdjęcia o nazwach niedozwolonych na serwerze, np. " +
                        VisibleText(refusedName) + "\n");
    if (errors & ErrInsecure) lines.emplace_back(kInsecureLine);
    if (errors & ErrPhotoNameRepeated)
        lines.push_back("* Pominięto zdjęcia o powtarzających się nazwach, np. " +
                        VisibleText(repeatedName) + "\n");
    if (errors & ErrDeleteFailed)
        lines.emplace_back("* Nie udało się usunąć z serwera niektórych zdjęć\n");
    return lines;
}

// Takes the lines built from the bits and adds the cause of a failed secure connection. It goes in
// before the final line break, giving "... z serwerem (cause)". Without the ErrInsecure bit no
// line matches and the cause is left out.
std::vector<std::string> ReportLines(const ExportResult& result) {
    std::vector<std::string> lines =
        ReportLines(result.errors, result.refusedName, result.repeatedName);
    // Why the connection could not be trusted: an expired certificate, another server's name.
    if (!result.securityProblem.empty())
        for (std::string& line : lines)
            if (line == kInsecureLine)
                line.insert(line.size() - 1, " (" + VisibleText(result.securityProblem) + ")");
    return lines;
}

namespace {

std::string Report(const std::vector<std::string>& lines, std::size_t resent) {
    // No lines, no report: photos sent again are not worth a message by themselves, and neither is
    // a bit that has no line.
    if (lines.empty()) return {};
    std::string text = "Podczas eksportu pojawiły się błędy:\n\n";
    for (const std::string& line : lines) text += line;
    if (resent > 0)
        text +=
            "* Ponownie wysłano zdjęcia, których brakowało na serwerze: " + std::to_string(resent) +
            "\n";
    text +=
        "\nSpróbuj ponownie wysłać ofertę, a jeżeli znowu pojawią się\n"
        "błędy, skontaktuj się z dostawcą programu.";
    return text;
}

}  // namespace

std::string ClosingReport(uint32_t errors, const std::string& refusedName,
                          const std::string& repeatedName, std::size_t resent) {
    if (errors == 0) return {};
    return Report(ReportLines(errors, refusedName, repeatedName), resent);
}

std::string EndOfRunReport(const ExportResult& result) {
    // The order matters: a name clash is told first, then a run that did not start, and the error
    // bits count only for a run that did. An empty lockProblem on an unstarted run is taken to
    // mean that another copy is exporting.
    if (!result.offersNameClash.empty()) return OffersNameClashText(result.offersNameClash);
    if (!result.started) return result.lockProblem.empty() ? kExportBusyText : result.lockProblem;
    if (result.errors == 0) return {};
    return Report(ReportLines(result), result.photosResent.size());
}

std::string FactsText(const std::vector<std::string>& facts) {
    if (facts.empty()) return {};
    std::string text = "Szczegóły:\n";
    for (const std::string& fact : facts) text += "  - " + VisibleText(fact) + "\n";
    return text;
}
