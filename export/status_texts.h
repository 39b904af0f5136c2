// The words of a run, the same for every face: the status texts of the window's line (each
// begins with a space) and the question before sending.
#pragma once

#include <cstdint>
#include <string>

namespace status_text {
std::string Connecting();     // " Łączenie z serwerem..."
std::string ConnectFailed();  // " Błąd połączenia z serwerem!"
std::string SendingPhoto(const std::string& name, int number, int total);
std::string Sending(const std::string& name);  // an offers file
std::string NotSent(const std::string& nameOrPath);
std::string Deleting(const std::string& name);
std::string NotDeleted(const std::string& name);
std::string NotFound(const std::string& path);
std::string Done();       // " Eksport zakończony pomyślnie"
std::string Cancelled();  // " Eksport anulowany przez użytkownika..."
// "serwer nie odpowiedział w ciągu 30 s": a file that got no answer in time.
std::string NoAnswerWithin(long seconds);
// "Do wysłania N plików (...)\nCzy kontynuować?"
std::string Confirmation(int files, uint32_t bytes);
}  // namespace status_text
