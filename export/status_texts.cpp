/*
 * Builds the Polish wording of a run as plain strings, keeping no state; names and paths go
 * through VisibleText before they join a text.
 */
#include "export/status_texts.h"

#include <cstdio>

#include "base/visible_text.h"
#include "export/byte_count.h"

namespace status_text {

std::string Connecting() { return " Łączenie z serwerem..."; }
std::string ConnectFailed() { return " Błąd połączenia z serwerem!"; }

std::string SendingPhoto(const std::string& name, int number, int total) {
    char counter[64];
    // Only the two numbers go through the fixed buffer, where even the longest int values fit; the
    // name is joined outside it, so a long one is not cut.
    std::snprintf(counter, sizeof counter, " (Zdjęcie %d z %d)", number, total);
    return " Wysyłanie " + VisibleText(name) + counter;
}

std::string Sending(const std::string& name) { return " Wysyłanie " + VisibleText(name); }
std::string NotSent(const std::string& nameOrPath) {
    return " Nie udało się wysłać pliku " + VisibleText(nameOrPath);
}
std::string Deleting(const std::string& name) { return " Usuwanie pliku " + VisibleText(name); }
std::string NotDeleted(const std::string& name) {
    return " Nie usunięto pliku " + VisibleText(name);
}
std::string NotFound(const std::string& path) {
    return " Nie znaleziono pliku " + VisibleText(path);
}
// No leading space, unlike the status texts: SendFile keeps this as the reason an upload failed.
std::string NoAnswerWithin(long seconds) {
    return "serwer nie odpowiedział w ciągu " + std::to_string(seconds) + " s";
}
std::string Done() { return " Eksport zakończony pomyślnie"; }
std::string Cancelled() { return " Eksport anulowany przez użytkownika..."; }

std::string Confirmation(int files, uint32_t bytes) {
    char question[256];
    std::snprintf(question, sizeof question, "Do wysłania %d plików (%s)\nCzy kontynuować?", files,
                  FormatByteCount(bytes).c_str());
    return question;
}

}  // namespace status_text
