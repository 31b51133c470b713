// The settings of the connection to a database server (its busy timeout is
// busy_timeout_ms, as for table files): the defaults added under the site's
// connection string, and the connection string as it may be shown to a
// person (never with its password).
#pragma once

#include "engine/storage/busy_timeout.h"

#include <string>
#include <vector>

namespace ostrin_engine::server {

// The OSTRIN_SERVER setting: the connection string or URI of the server
// that tables are kept on, "" when unset (tables are files). Read at each
// use, as the stand-in's settings are.
std::string server_setting();

// The keyword/value pairs passed to libpq for conninfo, in order: the
// store's defaults first (a connect timeout of the busy timeout, at least 2
// seconds; TCP keepalives that notice a dead peer within seconds; UTF-8 text;
// the application name "ostrin"), then conninfo itself as the expanded
// dbname, so that whatever the site's string sets wins over a default.
struct connection_parameters {
    std::vector<std::string> keywords, values;
};
connection_parameters connection_parameters_for(const std::string &conninfo);

// conninfo (a keyword/value string or a URI) as keyword=value pairs without
// a password, for messages; "(unreadable connection string)" when libpq
// cannot parse it. Nothing else of the store writes the string anywhere.
std::string shown_conninfo(const std::string &conninfo);

// text, made from conninfo or from libpq's report of it (which may quote it
// whole), with every password that conninfo holds replaced by "****",
// however malformed conninfo is. The passwords are found as a person wrote
// them and as libpq reads them: a URI's user information up to the last
// '@' before its path (an '@' written in a password unencoded makes libpq
// take the password's tail for the host), encoded and decoded, and every
// password keyword, of the keyword/value form or of a URI's query, quoted
// or not.
std::string without_secrets(const std::string &text, const std::string &conninfo);

} // namespace ostrin_engine::server
