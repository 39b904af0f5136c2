/*
 * Keeps a record of the dialogue on an FTP control connection by pairing each final reply with the
 * command sent before it. libcurl's trace feeds Sent and its header callback feeds Received; both
 * run inside the transfer, and the results are read afterwards through Answer and its companions.
 * Begin must run before each operation, or old replies would answer for new commands.
 * UploadConfirmed combines this record with libcurl's byte count.
 */
#include "net/ftp_exchange.h"

#include "net/ftp_tls.h"
#include "net/inet_internal.h"

namespace inet_impl {

long FinalReplyCode(const char* text, std::size_t length) {
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (length < 3 || !digit(0) || !digit(1) || !digit(2)) return 0;
    // A hyphen after the code marks a reply that goes on: "226-Hello" gives 0, "226 Done" gives
    // 226.
    if (length > 3 && text[3] != ' ' && text[3] != '\r' && text[3] != '\n') return 0;
    return (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
}

std::string CommandVerb(const char* line, std::size_t length) {
    std::size_t end = 0;
    while (end < length && line[end] != ' ' && line[end] != '\r' && line[end] != '\n') ++end;
    return std::string(line, end);
}

void FtpExchange::Begin() {
    // m_binary is not reset here: it describes the control connection, which outlives the
    // operation.
    m_lastCommand.clear();
    m_answers.clear();
    m_sizeText.clear();
    m_lastReply = 0;
    m_lastReplyText.clear();
    m_passwordAsked = false;
}

void FtpExchange::ForgetStore() { m_storeAccepted = false; }

void FtpExchange::Sent(const char* line, std::size_t length) {
    m_lastCommand = CommandVerb(line, length);
    if (m_lastCommand == "USER") m_binary = false;  // a new login starts in ASCII mode
    // Only what was asked for; m_binary follows once a 2xx reply confirms it.
    if (m_lastCommand == "TYPE") m_typeBinary = length > 5 && line[5] == 'I';
    if (m_lastCommand == "STOR") {
        ++m_storesSent;
        m_storeAccepted = false;
    }
}

bool FtpExchange::Received(const char* line, std::size_t length) {
    long code = FinalReplyCode(line, length);
    if (!code) return true;
    m_lastReply = code;
    m_lastReplyText.assign(line, length);
    if (code == 331) m_passwordAsked = true;
    if (m_lastCommand.empty()) return true;  // the greeting
    m_answers.emplace_back(m_lastCommand, code);
    if (m_lastCommand == "STOR" && code < 200) m_storeAccepted = true;
    if (m_lastCommand == "TYPE" && code >= 200 && code < 300) m_binary = m_typeBinary;
    if (m_lastCommand == "SIZE" && code == 213) m_sizeText.assign(line + 3, length - 3);
    // Asked last, so the reply that stops the transfer is already on record when the failure is
    // explained.
    return !(m_tls && m_tls->Refuses(m_lastCommand, code));
}

bool FtpExchange::SizeAnswered(uint64_t* size) const {
    if (Answer("SIZE") != 213) return false;
    uint64_t value = 0;
    std::size_t at = 0;
    while (at < m_sizeText.size() && m_sizeText[at] == ' ') ++at;
    const std::size_t first = at;
    for (; at < m_sizeText.size() && m_sizeText[at] >= '0' && m_sizeText[at] <= '9'; ++at) {
        // Tested before multiplying, so that ten times the value plus 9 still fits. The limit is
        // 1844674407370955160; the few sizes from 18446744073709551610 up are refused too.
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(m_sizeText[at] - '0');
    }
    if (at == first) return false;
    *size = value;
    return true;
}

long FtpExchange::Answer(const char* verb) const {
    // Searched from the newest: a STOR answered 150 and then 226 gives 226.
    for (auto it = m_answers.rbegin(); it != m_answers.rend(); ++it)
        if (it->first == verb) return it->second;
    return 0;
}

namespace {

// A line of the conversation for the trace, without its line break; the password never.
void TraceLine(const char* prefix, const char* data, std::size_t size) {
    std::string line(data, size);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.compare(0, 5, "PASS ") == 0) line = "PASS ****";
    Trace(prefix + line);
}

}  // namespace

int FtpExchange::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type == CURLINFO_HEADER_OUT) static_cast<FtpExchange*>(user)->Sent(data, size);
    if (Tracing()) {
        if (type == CURLINFO_HEADER_OUT) TraceLine("> ", data, size);
        if (type == CURLINFO_HEADER_IN) TraceLine("< ", data, size);
        // Which server, at which address: "Connected to host (address) port N".
        if (type == CURLINFO_TEXT && size > 12 && std::string(data, 12) == "Connected to")
            TraceLine("* ", data, size);
    }
    return 0;
}

size_t FtpExchange::OnHeader(char* text, size_t size, size_t count, void* user) {
    // 0 makes libcurl stop before it acts on the reply.
    return static_cast<FtpExchange*>(user)->Received(text, size * count) ? size * count : 0;
}

bool UploadConfirmed(CURL* easy, CURLcode result, const FtpExchange& exchange, uint64_t size,
                     bool ascii) {
    // If the count cannot be read, -1 stays and matches no expected size, not even 0.
    curl_off_t sent = -1;
    if (curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) != CURLE_OK) sent = -1;
    const auto expected = static_cast<curl_off_t>(size);
    const bool whole = ascii ? sent >= expected : sent == expected;
    const long reply = exchange.LastReply();
    return result == CURLE_OK && whole && (reply == 226 || reply == 250);
}

curl_off_t UploadSizeOption(uint64_t size, bool ascii) {
    return size > 0 && !ascii ? static_cast<curl_off_t>(size) : -1;
}

}  // namespace inet_impl
