#include "net/net_client.h"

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
    try {
        m_hInternet = InternetOpen(agent);
        if (!m_hInternet) return fail(InternetLastError());  // open internet failed
        m_hConnect = InternetConnect(m_hInternet, server, port, user, password, serviceType);
        if (!m_hConnect) return fail(InternetLastError());                    // connect failed
        if (InternetAttemptConnect() != 0) return fail(InternetLastError());  // not online

        m_server = server;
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
