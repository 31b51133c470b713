// The settings of the connection to a database server: the busy timeout,
// the defaults added under the site's connection string, and the connection
// string as it may be shown to a person (never with its password).
#pragma once

#include <string>
#include <vector>

namespace ostrin_engine::server {

// The busy timeout from OSTRIN_BUSY_TIMEOUT_MS in milliseconds, or 5000 when
// unset or not a number from 0 to one hour, as for table files.
int busy_timeout_ms();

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

} // namespace ostrin_engine::server
