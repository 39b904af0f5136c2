/*
 * Drives one server connection through the layer's handles and builds the HTTP requests sent over
 * it. Connect must succeed first: it fills the handles and the server, port and service type that
 * later calls read. Each request then takes the same path: OpenRequest puts a fresh handle into
 * m_hRequest, SetCookies stores the cookies under the request's URL, and the body, if there is
 * one, is built from m_formFields and sent. A step that fails throws at once, so the later ones do
 * not run.
 */
#include "net/net_client.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/regular_file.h"

// Left to implicit destruction, m_cookies would go first, being declared last; the explicit calls
// empty the form fields before it.
CNetClient::~CNetClient() {
    m_formFields.clear();
    m_cookies.clear();
}

bool CNetClient::Connect(const char* server, uint32_t port, const char* user, const char* password,
                         int32_t serviceType, const char* agent) {
    // Stops the connect: the reason goes into m_lastError, what was opened is closed.
    auto fail = [this](uint32_t code) {
        m_lastError = code;
        // The handles are ours alone and were just opened; their closing cannot fail.
        if (m_hConnect) InternetCloseHandle(m_hConnect);
        if (m_hInternet) InternetCloseHandle(m_hInternet);
        m_hConnect = nullptr;
        m_hInternet = nullptr;
        return false;
    };
    // A second connect replaces the first (no caller makes one): close the earlier handles.
    for (InternetHandle* handle : {&m_hRequest, &m_hConnect, &m_hInternet}) {
        if (*handle) InternetCloseHandle(*handle);  // an earlier transfer's outcome is moot now
        *handle = nullptr;
    }
    // Copying the strings below can throw after both handles are open; the catch sends that
    // through fail too, so they are closed and the caller gets false instead of an exception.
    try {
        m_hInternet = InternetOpen(agent);
        // InternetLastError() is evaluated as fail's argument, hence before the closing calls
        // inside it run.
        if (!m_hInternet) return fail(InternetLastError());  // open internet failed
        m_hConnect = InternetConnect(m_hInternet, server, port, user, password, serviceType);
        if (!m_hConnect) return fail(InternetLastError());                    // connect failed
        if (InternetAttemptConnect() != 0) return fail(InternetLastError());  // not online

        m_server = server;
        // Only the stored copy is resolved; InternetConnect was given the port as it came. Port 0
        // with the HTTP service is stored as 80, which CookieUrl then recognises as the default
        // and leaves out.
        m_port = port != 0                             ? port
                 : serviceType == kInternetServiceFtp  ? 21
                 : serviceType == kInternetServiceHttp ? 80
                                                       : 443;
        m_serviceType = serviceType;
        if (user) m_user = user;
        if (password) m_password = password;
        m_cookies.clear();
        m_formFields.clear();
        return true;
    } catch (...) {
        return fail(kErrorInternetInternalError);
    }
}

namespace {

bool IsOpen(InternetHandle handle) {
    // The layer never gives -1, but a handle field holding it counts as not opened, too.
    return handle != nullptr && reinterpret_cast<std::uintptr_t>(handle) != UINTPTR_MAX;
}

bool AddHeader(InternetHandle request, const std::string& line, uint32_t modifiers) {
    return HttpAddRequestHeaders(request, line.data(), line.size(), modifiers);
}

// Appends the content of the file at `path`, read in 1024-byte chunks until the end, a failed
// read, or as soon as more than its measured size has been taken (a file that keeps growing).
// A file that cannot be opened adds nothing.
void AppendFileContent(std::string& body, const std::string& path) {
    RegularFile file;
    if (!file.Open(path)) return;
    const uint64_t size = file.Size();
    char chunk[1024];
    uint64_t taken = 0;
    // With a measured size of 1000, a read that yields 1024 bytes is appended whole and ends the
    // loop. The surplus does no harm to the request, since Content-Length is taken from the
    // finished body.
    for (int64_t n; (n = file.Read(chunk, sizeof chunk)) > 0;) {
        body.append(chunk, static_cast<std::size_t>(n));
        taken += static_cast<uint64_t>(n);
        if (taken > size) break;
    }
}

// The multipart body of `fields`, sized by what is written.
std::string MultipartBody(const std::list<RequestParam>& fields) {
    // The boundary itself begins with two dashes, so a delimiter line begins with four. The
    // Content-Type header must carry the boundary without the two added here.
    const std::string delimiter = std::string("--") + kMultipartBoundary + "\r\n";
    std::string body;
    for (const RequestParam& field : fields) {
        body += delimiter;
        body += "Content-Disposition: form-data; name=\"" + field.name + "\"";
        if (field.isFile) {
            body += "; filename=\"" + field.value + "\"\r\n\r\n";
            AppendFileContent(body, field.value);
        } else {
            body += "\r\n\r\n" + field.value;
        }
        // This line break belongs to the delimiter that follows, not to the part's content, and is
        // needed even when the content already ends in one.
        body += "\r\n";
    }
    // The two trailing dashes mark the end of the body. With no fields, this line is the whole
    // body.
    body += std::string("--") + kMultipartBoundary + "--\r\n";
    return body;
}

}  // namespace

std::string CNetClient::CookieUrl(const char* objectName) const {
    std::string url = m_serviceType == kInternetServiceHttp    ? "http://"
                      : m_serviceType == kInternetServiceHttps ? "https://"
                                                               : "";
    url += m_server;
    bool defaultPort = (m_serviceType == kInternetServiceHttp && m_port == 80) ||
                       (m_serviceType == kInternetServiceHttps && m_port == 443);
    if (!defaultPort) url += ":" + std::to_string(m_port);
    if (objectName) url += objectName;
    return url;
}

void CNetClient::OpenRequest(const char* verb, const char* objectName, const char* version,
                             const char* referrer, uint32_t flags) {
    if (!IsOpen(m_hConnect)) throw NetRequestError(kHandleNotOpened);
    if (m_serviceType == kInternetServiceHttps) flags |= kInternetFlagSecure;
    static const char* const kAcceptTypes[] = {"*/*", nullptr};
    // Stored in the member before any check, so that when a later step throws, the caller still
    // finds the handle to close.
    m_hRequest =
        HttpOpenRequest(m_hConnect, verb, objectName, version, referrer, kAcceptTypes, flags);
    if (!IsOpen(m_hRequest)) throw NetRequestError(kRequestFailed);
    if (!AddHeader(m_hRequest, "Accept: */*\r\n", kHttpAddReqFlagReplace))
        throw NetRequestError(kAdditionalHeaderFailed);
}

void CNetClient::SetCookies(const char* objectName) {
    if (m_cookies.empty()) return;
    std::string url = CookieUrl(objectName);
    // Stops at the first cookie refused; those set before it stay in the layer's store.
    for (const RequestParam& cookie : m_cookies)
        if (!InternetSetCookie(url.c_str(), cookie.name.c_str(), cookie.value.c_str()))
            throw NetRequestError(kAddCookieFailed);
}

bool CNetClient::PostMultipart(const char* objectName, const char* referrer) {
    OpenRequest("POST", objectName, nullptr, referrer,
                kInternetFlagNoCacheWrite | kInternetFlagKeepConnection);
    if (!AddHeader(m_hRequest,
                   std::string("Content-Type: multipart/form-data; boundary=") +
                       kMultipartBoundary + "\r\n",
                   kHttpAddReqFlagAddIfNew))
        throw NetRequestError(kAdditionalHeaderFailed);
    SetCookies(objectName);

    // Built before sending starts, because the length header needs the final size, file contents
    // included.
    std::string body = MultipartBody(m_formFields);
    if (!AddHeader(m_hRequest, "Content-Length: " + std::to_string(body.size()) + "\r\n",
                   kHttpAddReqFlagAddIfNew))
        throw NetRequestError(kAdditionalHeaderFailed);
    std::size_t written = 0;
    // The order is fixed: begin, write, end. The || chain stops at the first failure, so
    // HttpEndRequest runs only after a complete write; a short write counts as a failure.
    if (!HttpSendRequestEx(m_hRequest) ||
        !InternetWriteFile(m_hRequest, body.data(), body.size(), &written) ||
        written != body.size() || !HttpEndRequest(m_hRequest))
        throw NetRequestError(kMultipartRequestFailed);
    return true;
}

bool CNetClient::PostForm(const char* objectName, const char* referrer) {
    OpenRequest("POST", objectName, nullptr, referrer,
                kInternetFlagNoCacheWrite | kInternetFlagKeepConnection);
    SetCookies(objectName);

    std::string body;
    // Fields a=1 and b=2 give "a=1&b=2&", and the last '&' is then dropped. The emptiness check
    // matters because pop_back on an empty string is undefined.
    for (const RequestParam& field : m_formFields) body += field.name + "=" + field.value + "&";
    if (!body.empty()) body.pop_back();  // the last '&'
    static const std::string kContentType = "Content-Type: application/x-www-form-urlencoded\r\n";
    // The last error is consulted only when the send returned false, so a code left by an earlier
    // call cannot affect a successful one.
    bool sent = HttpSendRequest(m_hRequest, kContentType.data(), kContentType.size(), body.data(),
                                body.size()) ||
                InternetLastError() == kErrorHttpRedirectNeedsConfirmation;
    if (!sent) throw NetRequestError(kRequestFailed);
    return true;
}

bool CNetClient::Get(const char* objectName, const char* referrer) {
    OpenRequest("GET", objectName, "HTTP/1.0", referrer, kInternetFlagNoCacheWrite);
    SetCookies(objectName);
    if (!HttpSendRequest(m_hRequest, nullptr, 0, nullptr, 0)) throw NetRequestError(kRequestFailed);
    return true;
}
