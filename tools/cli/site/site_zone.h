// The site's time zone: checking a zone's name, finding the workstation's
// own zone, and making the site's zone the one in which this process reads,
// shows and files times (the command's own work and the library's).
#pragma once

#include <string>

namespace kestrava_cli {

// "" when name is a time zone of the system's zone database by its IANA
// name ("Europe/Paris", "UTC"); else why it is not one, as a sentence.
std::string check_zone_name(const std::string &name);

// The workstation's own zone by its IANA name: TZ when it names one, else
// the zone that /etc/localtime links to (or /etc/timezone names), else "UTC",
// which the C library takes when nothing is set. "" when TZ is set to a
// rule that is no zone's name ("CET-1CEST,M3.5.0,M10.5.0/3"); what TZ
// holds then goes to detail.
std::string workstation_zone(std::string &detail);

// True when the zones a and b are the same zone, under one name or two
// ("UTC" and "Etc/UTC"): their zone database files hold the same rules.
bool same_zone(const std::string &a, const std::string &b);

// Makes zone (a checked name) the local time of this process from now on,
// for the command's times and for the library's, which files entries by
// the month of their local time. Called before the library is loaded and
// before any time is read.
void use_zone(const std::string &zone);

} // namespace kestrava_cli
