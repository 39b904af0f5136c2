// The process's cookie store: cookies set for a URL go with the later HTTP requests to the same
// host whose path lies under the URL's folder.
#pragma once

#include <string>

namespace inet_impl {

// Sets (or replaces) a cookie; see InternetSetCookie for the rules. False with the layer's
// error code when refused.
bool SetCookie(const char* url, const char* name, const char* data);
// "n1=v1; n2=v2" for the cookies of the store that go to `host` and `path`; empty for none.
std::string CookiesFor(const std::string& host, const std::string& path);
// Forgets every cookie.
void ClearCookies();

}  // namespace inet_impl
