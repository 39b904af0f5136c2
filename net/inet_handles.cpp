// The layer's calls on handles (declared in inet.h): each checks the kind of handle it is given,
// then hands the work to the connection, the remote file or the request behind it.
#include <memory>
#include <string>
#include <vector>

#include "net/cookie_store.h"
#include "net/ftp_connection.h"
#include "net/ftp_file.h"
#include "net/ftp_listing.h"
#include "net/ftp_tls.h"
#include "net/http_connection.h"
#include "net/inet.h"

using namespace inet_impl;

namespace {

// The cast is unchecked, so the kind passed in must be the one that belongs to T; the compiler
// does not tie the two together. The kind is read from the object itself, so the handle must not
// have been closed yet.
template <class T>
T* HandleAs(InternetHandle handle, InternetObject::Kind kind) {
    if (!handle) {
        Fail(kErrorInvalidHandle, "null handle");
        return nullptr;
    }
    if (handle->kind != kind) {
        Fail(kErrorInternetIncorrectHandleType, "wrong kind of handle");
        return nullptr;
    }
    return static_cast<T*>(handle);
}

// The session of an FTP connection handle that is free for a command (no remote file open on
// it), or null with the failure recorded.
FtpSession* FreeSession(InternetHandle handle) {
    auto* connection = HandleAs<FtpConnection>(handle, InternetObject::Kind::kFtpConnection);
    if (!connection) return nullptr;
    // An FTP session runs one transfer at a time. While a remote file is open, a listing, rename,
    // delete, size query or second open ends here, before any command is sent.
    if (connection->Session().Busy()) {
        Fail(kErrorFtpTransferInProgress, "a remote file is open on the connection");
        return nullptr;
    }
    return &connection->Session();
}

HttpConnection* HttpConnectionOf(InternetHandle handle) {
    return HandleAs<HttpConnection>(handle, InternetObject::Kind::kHttpConnection);
}

HttpRequest* RequestOf(InternetHandle handle) {
    return HandleAs<HttpRequest>(handle, InternetObject::Kind::kHttpRequest);
}

}  // namespace

// A null agent becomes an empty one. The caller owns the new object and gives it back through
// InternetCloseHandle.
InternetHandle InternetOpen(const char* agent) {
    return Guarded([&]() -> InternetHandle { return new Session(agent ? agent : ""); },
                   InternetHandle{nullptr});
}

// All arguments are checked before either kind of connection is built. For HTTP the connection
// object is then returned at once, while for FTP the login must succeed first, so an FTP handle
// that comes back is already logged in.
InternetHandle InternetConnect(InternetHandle session, const char* server, uint32_t port,
                               const char* user, const char* password, int service) {
    // The return type is spelled out because the lambda returns nullptr and pointers to different
    // classes, from which no common type could be deduced.
    return Guarded(
        [&]() -> InternetHandle {
            auto* s = HandleAs<Session>(session, InternetObject::Kind::kSession);
            if (!s) return nullptr;
            if (service != kInternetServiceFtp && service != kInternetServiceHttp &&
                service != kInternetServiceHttps) {
                Fail(kErrorInvalidParameter, "unknown service type");
                return nullptr;
            }
            std::string urlHost;
            uint32_t textPort = 0;
            if (!server || !SplitServer(server, urlHost, textPort)) {
                Fail(kErrorInternetInvalidUrl, "not a server name");
                return nullptr;
            }
            // FTP sends the name and password as command lines, where a CR or LF would start
            // another command. Null is allowed for both.
            if ((user && HasControlChar(user)) || (password && HasControlChar(password))) {
                Fail(kErrorInvalidParameter, "control character in the user name or password");
                return nullptr;
            }
            if (port > 65535) {
                Fail(kErrorInvalidParameter, "port out of range");
                return nullptr;
            }
            // The port argument wins over the one in the server text, and the service's default
            // comes last. With port 0 and 8080 in the text the result is 8080; with 0 in both it
            // is 80, 443 or 21.
            if (port == 0) port = textPort;
            if (service != kInternetServiceFtp) {
                if (port == 0) port = service == kInternetServiceHttp ? 80 : 443;
                return new HttpConnection(service, urlHost, port, s->agent);
            }
            FtpSessionSetup setup;
            setup.urlHost = urlHost;
            setup.port = port ? port : 21;
            // Keeps a null user apart from an empty one, since setup.user is the empty string in
            // both cases.
            setup.hasUser = user != nullptr;
            setup.user = user ? user : "";
            setup.password = password ? password : "";
            // The time-outs and the cancel check are copied into the setup here, so a later
            // InternetSetTimeouts or InternetSetCancelCheck does not alter this setup.
            setup.timeouts = InternetGetTimeouts();
            setup.cancel = CurrentCancelCheck();
            auto tls = std::make_shared<TlsCheck>(InternetGetFtpSecurity(), urlHost);
            auto connection = std::make_unique<FtpConnection>(std::move(setup), std::move(tls));
            // Code and text are saved as copies before the connection is destroyed, then recorded
            // again, so the caller reads why the login failed and not what closing it left behind.
            if (!connection->Session().Login()) {
                const uint32_t code = InternetLastError();
                const std::string text = InternetLastErrorText();
                connection.reset();  // closing may touch the last error; keep the login's
                Fail(code, text);
                return nullptr;
            }
            // Ownership passes to the caller only here; on the earlier exits the unique_ptr
            // destroys the connection.
            return connection.release();
        },
        InternetHandle{nullptr});
}

// Reports success without contacting anything, and leaves the last error alone.
uint32_t InternetAttemptConnect() { return 0; }

InternetHandle FtpOpenFile(InternetHandle connection, const std::string& name, FtpTransferType type,
                           InternetCancelCheck cancelled, int64_t size) {
    return Guarded(
        [&]() -> InternetHandle {
            FtpSession* session = FreeSession(connection);
            if (!session) return nullptr;
            // Checked before OpenFtpFile, so a refused name leaves the session free for the next
            // command.
            if (!IsSafeRemoteName(name)) {
                Fail(kErrorInvalidName, "unsafe remote file name");
                return nullptr;
            }
            return OpenFtpFile(*session, name, type, cancelled, size);
        },
        InternetHandle{nullptr});
}

// Serves two kinds of handle: bytes for an HTTP request are gathered in memory until
// HttpEndRequest, bytes for a remote file go to FtpFile::Write. The count is all or nothing: it is
// zeroed first and set to the full size only on success.
bool InternetWriteFile(InternetHandle file, const void* data, std::size_t size,
                       std::size_t* written) {
    if (written) *written = 0;
    // The kind is tested directly, since HandleAs would record an error for a file handle that is
    // perfectly valid here. A null handle falls through to the HandleAs below, which records it.
    if (file && file->kind == InternetObject::Kind::kHttpRequest) {
        auto* r = static_cast<HttpRequest*>(file);
        if (!r->m_begun)
            return Fail(kErrorInternetIncorrectHandleState, "the request is not begun");
        if (size > 0 && !data) return Fail(kErrorInvalidParameter, "no bytes to write");
        bool ok = Guarded(
            [&] {
                // Pieces are joined in call order: three writes of 4096 bytes leave a body of
                // 12288.
                r->m_body.append(static_cast<const char*>(data), size);
                return true;
            },
            false);
        if (ok && written) *written = size;
        return ok;
    }
    auto* f = HandleAs<FtpFile>(file, InternetObject::Kind::kFtpFile);
    if (!f) return false;
    bool ok = Guarded([&] { return f->Write(static_cast<const char*>(data), size); }, false);
    if (ok && written) *written = size;
    return ok;
}

// The handle is gone after this call even when it returns false; false for a remote file means
// that Finish failed, so the result matters after an upload.
bool InternetCloseHandle(InternetHandle handle) {
    if (!handle) return Fail(kErrorInvalidHandle, "null handle");
    bool ok = true;
    // Finish has to come before the delete, because deleting a file that is still open abandons
    // its transfer.
    if (handle->kind == InternetObject::Kind::kFtpFile)
        ok = Guarded([&] { return static_cast<FtpFile*>(handle)->Finish(); }, false);
    delete handle;
    return ok;
}

int FtpRunBatch(InternetHandle connection, const std::vector<std::string>& remoteNames,
                int connections, FtpBatchJob& job, FtpBatchObserver& observer) {
    return Guarded(
        [&] {
            // FreeSession has also verified the kind, which is what makes the static_cast below
            // valid. A refusal returns 0 with the last error set.
            if (!FreeSession(connection)) return 0;
            return RunBatch(*static_cast<FtpConnection*>(connection), remoteNames, connections, job,
                            observer);
        },
        0);
}

bool FtpLogInAhead(InternetHandle connection, int count) {
    return Guarded(
        [&] {
            // Uses HandleAs and not FreeSession, so the call is allowed while a remote file is
            // open on the connection. True says only that the handle was right and LogInSpares
            // returned, not how many logins succeeded.
            auto* ftp = HandleAs<FtpConnection>(connection, InternetObject::Kind::kFtpConnection);
            if (!ftp) return false;
            ftp->LogInSpares(count);
            return true;
        },
        false);
}

bool FtpListFolder(InternetHandle connection, FtpListing* listing) {
    return Guarded(
        [&] {
            FtpSession* session = FreeSession(connection);
            if (!session) return false;
            if (!listing) return Fail(kErrorInvalidParameter, "no place for the listing");
            std::string text;
            // Goes from the most exact form to the poorest. If the server refuses MLSD and its
            // LIST lines cannot be parsed, the names are asked for and listing->form ends as
            // kNames.
            for (FtpListForm form : {FtpListForm::kMlsd, FtpListForm::kList, FtpListForm::kNames}) {
                switch (session->List(form, &text)) {
                    case FtpSession::ListEnd::kWhole:
                        // A LIST whose lines read in no known form: the names alone, then.
                        if (!ParseListing(form, text, listing->files)) continue;
                        listing->form = form;
                        return true;
                    case FtpSession::ListEnd::kRefused:
                        continue;
                    case FtpSession::ListEnd::kBroken:
                        // A broken listing stops the search instead of trying another form.
                        // Nothing is recorded here, so the last error is whatever List left.
                        return false;
                }
            }
            // Reached when each of the three forms was either refused or could not be parsed.
            return Fail(kErrorInternetExtendedError, "no form of listing was had");
        },
        false);
}

bool FtpConnectionSecure(InternetHandle connection) {
    // Answers a plain false for a null or wrong handle without touching the last error, unlike the
    // calls that go through HandleAs.
    if (!connection || connection->kind != InternetObject::Kind::kFtpConnection) return false;
    return static_cast<FtpConnection*>(connection)->Session().Secure();
}

// Takes the connection and not the file, so it can still be asked after the file's handle is
// closed.
bool FtpFileAccepted(InternetHandle connection) {
    if (!connection || connection->kind != InternetObject::Kind::kFtpConnection) return false;
    return static_cast<FtpConnection*>(connection)->Session().StoreAccepted();
}

// The counterpart of InternetCloseHandle for a transfer that should not be completed: Finish is
// not called. A handle of another kind is refused and stays open.
bool FtpAbandonFile(InternetHandle file) {
    if (!HandleAs<FtpFile>(file, InternetObject::Kind::kFtpFile)) return false;
    delete file;  // a file still open abandons its transfer
    return true;
}

bool FtpRenameFile(InternetHandle connection, const std::string& from, const std::string& to) {
    return Guarded(
        [&] {
            FtpSession* session = FreeSession(connection);
            if (!session) return false;
            // Both names are checked before the first command, because an FTP rename takes two,
            // RNFR and RNTO, and a bad second name should not be found halfway.
            if (!IsSafeRemoteName(from) || !IsSafeRemoteName(to))
                return Fail(kErrorInvalidName, "unsafe remote file name");
            return session->Rename(from, to);
        },
        false);
}

bool FtpDeleteFile(InternetHandle connection, const std::string& name) {
    return Guarded(
        [&] {
            // The session is checked before the name, so on a busy connection a bad name is
            // reported as a transfer in progress.
            FtpSession* session = FreeSession(connection);
            if (!session) return false;
            if (!IsSafeRemoteName(name)) return Fail(kErrorInvalidName, "unsafe remote file name");
            return session->Delete(name);
        },
        false);
}

bool FtpGetFileSize(InternetHandle connection, const std::string& name, uint64_t* size) {
    return Guarded(
        [&] {
            FtpSession* session = FreeSession(connection);
            if (!session) return false;
            // On a refusal by any of these checks *size is left as it was, so the caller must look
            // at the result first.
            if (!size) return Fail(kErrorInvalidParameter, "no place for the size");
            if (!IsSafeRemoteName(name)) return Fail(kErrorInvalidName, "unsafe remote file name");
            return session->FileSize(name, size);
        },
        false);
}

// Only checks and stores the parts of the request; sending is left to HttpSendRequest or
// HttpEndRequest.
InternetHandle HttpOpenRequest(InternetHandle connection, const char* verb, const char* objectName,
                               const char* version, const char* referrer,
                               const char* const* acceptTypes, uint32_t flags) {
    return Guarded(
        [&]() -> InternetHandle {
            HttpConnection* c = HttpConnectionOf(connection);
            if (!c) return nullptr;
            std::string method = verb ? verb : "";
            // The comparison is exact, so "get" is refused, and so is a null verb, which has
            // become the empty string.
            if (method != "GET" && method != "POST") {
                Fail(kErrorInvalidParameter, "verb not supported: " + method);
                return nullptr;
            }
            std::string path = objectName ? objectName : "/";
            // Blanks separate the parts of an HTTP request line and a line break ends it, so
            // either would change what the server reads. The caller must have escaped them
            // already, a blank as %20.
            if (HasControlChar(path) || path.find(' ') != std::string::npos) {
                Fail(kErrorInternetInvalidUrl, "a blank or control character in the object name");
                return nullptr;
            }
            // "index.html" becomes "/index.html", and an empty name becomes "/".
            if (path.empty() || path[0] != '/') path = "/" + path;
            std::string v = version ? version : "HTTP/1.1";
            if (v != "HTTP/1.0" && v != "HTTP/1.1") {
                Fail(kErrorInvalidParameter, "version not supported: " + v);
                return nullptr;
            }
            constexpr uint32_t kKnownFlags =
                kInternetFlagSecure | kInternetFlagKeepConnection | kInternetFlagNoCacheWrite;
            // One unknown bit is enough to refuse the whole call, so a new flag must be added to
            // kKnownFlags before it can be used.
            if (flags & ~kKnownFlags) {
                Fail(kErrorInvalidParameter, "unknown request flags");
                return nullptr;
            }
            std::string accept;
            for (const char* const* type = acceptTypes; type && *type; ++type) {
                if (HasControlChar(*type)) {
                    Fail(kErrorInvalidParameter, "a control character in an accept type");
                    return nullptr;
                }
                accept += (accept.empty() ? "" : ", ") + std::string(*type);
            }
            if (referrer && HasControlChar(referrer)) {
                Fail(kErrorInvalidParameter, "a control character in the referrer");
                return nullptr;
            }
            auto request = std::make_unique<HttpRequest>(c, method, path, v == "HTTP/1.0", flags);
            if (!accept.empty()) request->m_headers.push_back({"Accept", accept});
            if (referrer && *referrer) request->m_headers.push_back({"Referer", referrer});
            // Adopt runs while the unique_ptr still owns the request, so an exception there would
            // not leak it.
            c->Adopt(request.get());
            return request.release();
        },
        InternetHandle{nullptr});
}

bool HttpAddRequestHeaders(InternetHandle request, const char* headers, std::size_t length,
                           uint32_t modifiers) {
    return Guarded(
        [&] {
            HttpRequest* r = RequestOf(request);
            if (!r) return false;
            if (!headers) return Fail(kErrorInvalidParameter, "no header text");
            std::vector<Header> lines;
            // The whole text is parsed before the first header is applied, so a malformed line
            // changes nothing. If ApplyHeader refuses a later header, those applied before it
            // stay.
            if (!ParseHeaderLines(headers, length, lines)) return false;
            for (const Header& h : lines)
                if (!ApplyHeader(r->m_headers, h, modifiers)) return false;
            return true;
        },
        false);
}

bool HttpSendRequest(InternetHandle request, const char* headers, std::size_t headersLength,
                     const void* body, std::size_t bodyLength) {
    return Guarded(
        [&] {
            HttpRequest* r = RequestOf(request);
            if (!r) return false;
            // A request begun by HttpSendRequestEx can only be completed by HttpEndRequest;
            // sending it here would leave the gathered body behind.
            if (r->m_begun)
                return Fail(kErrorInternetIncorrectHandleState, "the request is begun already");
            std::vector<Header> extra;
            // These headers go to PerformHttp beside the stored ones and are not merged into
            // m_headers here. With null headers the length is ignored.
            if (headers && !ParseHeaderLines(headers, headersLength, extra)) return false;
            if (!body && bodyLength > 0) return Fail(kErrorInvalidParameter, "no body bytes");
            return r->m_connection->PerformHttp(*r, extra, static_cast<const char*>(body),
                                                bodyLength);
        },
        false);
}

// Opens the piecewise way of sending: this call, then any number of InternetWriteFile calls, then
// HttpEndRequest. Nothing is sent yet.
bool HttpSendRequestEx(InternetHandle request) {
    HttpRequest* r = RequestOf(request);
    if (!r) return false;
    if (r->m_begun) return Fail(kErrorInternetIncorrectHandleState, "the request is begun already");
    r->m_begun = true;
    r->m_body.clear();
    return true;
}

bool HttpEndRequest(InternetHandle request) {
    return Guarded(
        [&] {
            HttpRequest* r = RequestOf(request);
            if (!r) return false;
            if (!r->m_begun)
                return Fail(kErrorInternetIncorrectHandleState, "the request is not begun");
            // Cleared before sending, so the request can be begun anew even if PerformHttp fails.
            r->m_begun = false;
            std::string body;
            // The swap empties m_body and hands its memory to a local that frees it on return, so
            // a failed send cannot be repeated without writing the body again.
            body.swap(r->m_body);
            return r->m_connection->PerformHttp(*r, {}, body.data(), body.size());
        },
        false);
}

long HttpQueryStatusCode(InternetHandle request) {
    HttpRequest* r = RequestOf(request);
    // For a handle that is no request the result is 0 with the last error set.
    return r ? r->m_status : 0;
}

// Cookies hang on no handle here, and InternetGlobalCleanup drops them through ClearCookies.
bool InternetSetCookie(const char* url, const char* name, const char* data) {
    return SetCookie(url, name, data);
}
