/*
 * Fixes the wording a run ends with, without running an export: the error bits and results are
 * filled in by hand. One function turns a mask of error bits into starred lines between a constant
 * header and closing; the other takes a whole result and first has to tell a run that never
 * started from one that finished.
 */
#include "export/closing_report.h"

#include <gtest/gtest.h>

#include "export/export_result.h"
#include "export/export_run.h"
#include "export/export_state.h"

namespace {

const std::string kHeader = "Podczas eksportu pojawiły się błędy:\n\n";
const std::string kClosing =
    "\nSpróbuj ponownie wysłać ofertę, a jeżeli znowu pojawią się\n"
    "błędy, skontaktuj się z dostawcą programu.";

// The order belongs to the report, not to the way the mask is written: the deletion error is named
// first in one case and still comes last. With all 32 bits set there are fourteen starred items,
// so the remaining bits add no item of their own.
TEST(ClosingReport, LinesInTheirFixedOrder) {
    struct Case {
        uint32_t errors;
        std::string lines;
    } cases[] = {
        {ErrBadPassword | ErrOffersMissing,
         "* Niepoprawne hasło\n* Nie udało się odnaleźć pliku z ofertami\n"},
        {ErrPhotoFolderUnreadable | ErrOffersMissing,
         "* Nie udało się odnaleźć pliku z ofertami\n"
         "* Nie udało się odczytać katalogu ze zdjęciami\n"},
        {0xFFFFFFFF,
         "* Nie udało się połączyć z serwerem ftp\n"
         "* Niepoprawna nazwa użytkownika\n"
         "* Niepoprawne hasło\n"
         "* Błąd logowania (Prawdopodobnie niepoprawna nazwa użytkownika)\n"
         "* Nie udało się wysłać niektórych plików graficznych\n"
         "* Nie udało się wysłać pliku z ofertami\n"
         "* Nie udało się odnaleźć pliku z ofertami\n"
         "* Nie wysłano pliku z ofertami, bo jest pusty albo uszkodzony\n"
         "  (na serwerze został poprzedni)\n"
         "* Nie wysłano pliku z ofertami, bo jest dużo mniejszy niż ostatnio wysłany\n"
         "  (na serwerze został poprzedni)\n"
         "* Nie udało się odczytać katalogu ze zdjęciami\n"
         "* Pominięto zdjęcia o nazwach niedozwolonych na serwerze, np. a\\b.jpg\n"
         "* Nie udało się nawiązać bezpiecznego połączenia z serwerem\n"
         "* Pominięto zdjęcia o powtarzających się nazwach, np. /zdjęcia/b/salon.jpg\n"
         "* Nie udało się usunąć z serwera niektórych zdjęć\n"},
        {ErrPhotoNameRepeated | ErrPhotoNameRefused,
         "* Pominięto zdjęcia o nazwach niedozwolonych na serwerze, np. a\\b.jpg\n"
         "* Pominięto zdjęcia o powtarzających się nazwach, np. /zdjęcia/b/salon.jpg\n"},
        {ErrDeleteFailed | ErrPhotoSend | ErrPhotoNameRefused,
         "* Nie udało się wysłać niektórych plików graficznych\n"
         "* Pominięto zdjęcia o nazwach niedozwolonych na serwerze, np. a\\b.jpg\n"
         "* Nie udało się usunąć z serwera niektórych zdjęć\n"},
        {ErrDeleteFailed, "* Nie udało się usunąć z serwera niektórych zdjęć\n"},
        {ErrPhotoNameRefused | ErrPhotoFolderUnreadable,
         "* Nie udało się odczytać katalogu ze zdjęciami\n"
         "* Pominięto zdjęcia o nazwach niedozwolonych na serwerze, np. a\\b.jpg\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errors);
        // Both example names are passed in every case, so the cases without their bits also show
        // that a name alone adds no line.
        EXPECT_EQ(ClosingReport(c.errors, "a\\b.jpg", "/zdjęcia/b/salon.jpg"),
                  kHeader + c.lines + kClosing);
    }
    // Without errors the text is empty, not a header and closing with nothing between them, so a
    // caller can test it for emptiness.
    EXPECT_EQ(ClosingReport(0), "");
}

// A run that could not start says why: another copy, or what is wrong with the lock file.
TEST(EndOfRunReport, ARunThatDidNotStartNamesItsCause) {
    // No lock problem is set here, which is what makes the report fall back to the text about
    // another copy.
    ExportResult busy;
    busy.started = false;
    EXPECT_EQ(EndOfRunReport(busy), kExportBusyText);
    // A copy that differs only in the lock problem, which then replaces the busy text and comes
    // back unchanged, with no header or closing.
    ExportResult broken = busy;
    broken.lockProblem = "Plik blokady eksportu /dane/ovre.lock jest katalogiem";
    EXPECT_EQ(EndOfRunReport(broken), broken.lockProblem);
    // An untouched result counts as a run that started and met no error, so the cases above have
    // to clear the started flag themselves.
    ExportResult clean;
    EXPECT_EQ(EndOfRunReport(clean), "");
}

}  // namespace
