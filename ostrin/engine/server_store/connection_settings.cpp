// Connection settings for the server store.
#include "engine/server_store/connection_settings.h"

#include "engine/storage/busy_timeout.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace ostrin_engine::server {

std::string server_setting() {
    const char *setting = std::getenv("OSTRIN_SERVER");
    return setting ? setting : "";
}

connection_parameters connection_parameters_for(const std::string &conninfo) {
    // libpq counts connect_timeout in whole seconds and takes less than 2
    // as 2.
    int timeout_s = (busy_timeout_ms() + 999) / 1000;
    if (timeout_s < 2) timeout_s = 2;
    connection_parameters p;
    p.keywords = {"connect_timeout", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
                  "client_encoding", "fallback_application_name", "dbname"};
    p.values = {std::to_string(timeout_s), "1", "10", "2", "3", "UTF8", "ostrin", conninfo};
    return p;
}

namespace {
// The mask a secret is shown as.
constexpr const char *MASK = "****";

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// text with its %XX escapes decoded; false when one is malformed.
bool percent_decoded(const std::string &text, std::string &decoded) {
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        decoded += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return true;
}

// Adds secret, and its decoded form, to secrets.
void add_secret(std::vector<std::string> &secrets, const std::string &secret) {
    if (secret.empty()) return;
    secrets.push_back(secret);
    std::string decoded;
    if (percent_decoded(secret, decoded) && !decoded.empty() && decoded != secret) secrets.push_back(decoded);
}

// The passwords in the user information of every URI in conninfo.
void add_uri_passwords(const std::string &conninfo, std::vector<std::string> &secrets) {
    for (size_t scheme = conninfo.find("://"); scheme != std::string::npos;
         scheme = conninfo.find("://", scheme + 3)) {
        const size_t start = scheme + 3;
        size_t end = start;
        while (end < conninfo.size() && !is_space(conninfo[end])) ++end;
        const std::string uri = conninfo.substr(start, end - start);
        const size_t first_at = uri.find('@');
        if (first_at == std::string::npos) continue;
        // The user information ends at the last '@' before the path or the
        // query that follow the first one.
        const size_t path = uri.find_first_of("/?", first_at);
        const size_t last_at = uri.rfind('@', path == std::string::npos ? std::string::npos : path - 1);
        const std::string user_information = uri.substr(0, last_at);
        const size_t colon = user_information.find(':');
        if (colon == std::string::npos) continue;
        const std::string password = user_information.substr(colon + 1);
        add_secret(secrets, password);
        // libpq ends the user information at the first '@': the password's
        // head is its password, each tail after an '@' leads its host.
        for (size_t at = password.find('@'); at != std::string::npos; at = password.find('@', at + 1)) {
            add_secret(secrets, password.substr(0, at + 1));
            add_secret(secrets, password.substr(at + 1) + "@");
        }
    }
}

// The value of every password keyword in conninfo: of the keyword/value
// form (up to white space, or quoted, with its escapes as written and as
// read) and of a URI's query (up to '&').
void add_keyword_passwords(const std::string &conninfo, std::vector<std::string> &secrets) {
    static const std::string keyword = "password";
    for (size_t at = conninfo.find(keyword); at != std::string::npos; at = conninfo.find(keyword, at + 1)) {
        if (at > 0 && !is_space(conninfo[at - 1]) && conninfo[at - 1] != '?' && conninfo[at - 1] != '&') continue;
        size_t i = at + keyword.size();
        while (i < conninfo.size() && is_space(conninfo[i])) ++i;
        if (i >= conninfo.size() || conninfo[i] != '=') continue;
        ++i;
        while (i < conninfo.size() && is_space(conninfo[i])) ++i;
        if (i < conninfo.size() && conninfo[i] == '\'') {
            std::string written, read;
            for (++i; i < conninfo.size() && conninfo[i] != '\''; ++i) {
                if (conninfo[i] == '\\' && i + 1 < conninfo.size()) {
                    written += conninfo[i];
                    ++i;
                }
                written += conninfo[i];
                read += conninfo[i];
            }
            add_secret(secrets, written);
            add_secret(secrets, read);
            continue;
        }
        size_t end = i;
        while (end < conninfo.size() && !is_space(conninfo[end])) ++end;
        const std::string value = conninfo.substr(i, end - i);
        add_secret(secrets, value);
        add_secret(secrets, value.substr(0, value.find('&')));
    }
}
} // namespace

std::string without_secrets(const std::string &text, const std::string &conninfo) {
    std::vector<std::string> secrets;
    add_uri_passwords(conninfo, secrets);
    add_keyword_passwords(conninfo, secrets);
    // The longest first, so that a secret holding a shorter one goes whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string &a, const std::string &b) { return a.size() > b.size(); });
    std::string masked = text;
    for (const std::string &secret : secrets) {
        // A head or tail of a password that holds an '@' keeps the '@'.
        const std::string mask = secret.back() == '@' ? std::string(MASK) + "@" : MASK;
        for (size_t at = masked.find(secret); at != std::string::npos; at = masked.find(secret, at + mask.size()))
            masked.replace(at, secret.size(), mask);
    }
    return masked;
}

std::string shown_conninfo(const std::string &conninfo) {
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
    if (error) PQfreemem(error);
    if (!options) return "(unreadable connection string)";
    std::string shown;
    for (PQconninfoOption *option = options; option->keyword; ++option) {
        if (!option->val || !*option->val) continue;
        // "*" marks secrets (password) in libpq's own table of options.
        if (std::strcmp(option->keyword, "password") == 0 || std::strchr(option->dispchar, '*')) continue;
        if (!shown.empty()) shown += ' ';
        shown += option->keyword;
        shown += '=';
        shown += option->val;
    }
    PQconninfoFree(options);
    // A malformed URI's host or port may hold a tail of its password.
    return without_secrets(shown, conninfo);
}

} // namespace ostrin_engine::server
