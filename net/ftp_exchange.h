// What passed on an FTP control connection during one operation: the commands libcurl sent
// (from its trace) and the server's replies (from its header callback), so that each reply is
// known by its command. One record per easy handle; only files of net/ include this header.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace inet_impl {

// The code of a reply's last line (three digits and a space, or nothing, after them); 0 for
// any other line of the server's.
long FinalReplyCode(const char* text, std::size_t length);
// The verb of a command line libcurl sends ("STOR a.jpg\r\n" gives "STOR").
std::string CommandVerb(const char* line, std::size_t length);

class TlsCheck;

class FtpExchange {
  public:
    // The TLS rules of the connection handle, which may stop a transfer on a reply (see
    // TlsCheck::Refuses); null for none.
    void SetTls(TlsCheck* tls) { m_tls = tls; }

    // A new operation: the commands and replies of the last one are forgotten. What is known
    // of the last STOR stays until the next STOR is sent or ForgetStore is called, since a
    // caller asks about it after the operation (to delete a partial file).
    void Begin();
    void ForgetStore();

    // A command line libcurl wrote, and a line of the server's reply; false when the transfer
    // must stop before libcurl acts on the reply.
    void Sent(const char* line, std::size_t length);
    bool Received(const char* line, std::size_t length);

    // The last complete reply of the operation; 0 when none came. Its text, code and all.
    long LastReply() const { return m_lastReply; }
    const std::string& LastReplyText() const { return m_lastReplyText; }
    // The reply to the last `verb` sent in the operation (for STOR: its final reply, 226 or an
    // error); 0 when none came.
    long Answer(const char* verb) const;
    // A 331 came: a 530 now answers PASS, not USER.
    bool PasswordAsked() const { return m_passwordAsked; }
    // STORs sent since the record was made (Begin does not forget them).
    uint64_t StoresSent() const { return m_storesSent; }
    // The control connection is in binary mode (TYPE I answered since its login): SIZE gives
    // the size then, where servers refuse it in ASCII mode (550, as if there were no file).
    bool Binary() const { return m_binary; }
    // The server accepted the STOR (a 1xx reply came): a file of ours, whole or in part, may now
    // stand under its name. A STOR refused or never answered left the server's copy alone.
    bool StoreAccepted() const { return m_storeAccepted; }
    // The size a 213 reply to SIZE gave: its digits after the code and nothing else; false when
    // none came or it held no number that fits.
    bool SizeAnswered(uint64_t* size) const;

    // libcurl callbacks (CURLOPT_DEBUGFUNCTION, CURLOPT_HEADERFUNCTION); `user` is the record.
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user);
    static size_t OnHeader(char* text, size_t size, size_t count, void* user);

  private:
    TlsCheck* m_tls = nullptr;
    std::string m_lastCommand;  // the verb of the last command sent
    std::vector<std::pair<std::string, long>> m_answers;
    long m_lastReply = 0;
    std::string m_lastReplyText;
    bool m_passwordAsked = false;
    bool m_storeAccepted = false;
    uint64_t m_storesSent = 0;
    bool m_binary = false;
    bool m_typeBinary = false;  // the last TYPE sent asked for binary
    std::string m_sizeText;
};

// True when an upload ended as a whole file the server confirmed: libcurl ended the transfer
// without error, the last reply was 226 or 250, and libcurl sent `size` bytes (at least that
// many in ASCII mode, where each line end goes out as CR LF).
bool UploadConfirmed(CURL* easy, CURLcode result, const FtpExchange& exchange, uint64_t size,
                     bool ascii);
// The upload size to give libcurl (CURLOPT_INFILESIZE_LARGE): with it libcurl ends the data
// connection at once after the last byte, instead of a round trip later. Unknown (-1) for an
// empty file and in ASCII mode, where libcurl would count the grown line ends against it.
curl_off_t UploadSizeOption(uint64_t size, bool ascii);

}  // namespace inet_impl
