// Which storage a site's data lies in: the files of its data directory, or
// a server's tables (OSTRIN_SERVER). The two never mix silently: with a
// server named, a data directory that still holds tables of its own is
// refused, since the server's tables of the same names would hide them.
#pragma once

#include <string>
#include <vector>

namespace kestrava_cli {

// A file of the data directory that holds part of a file-backed site.
struct local_site_file {
    std::string name;   // relative to the data directory: "KV2Group.DBF", "Kestrava/2026-04.DBF"
    std::string detail; // what it holds, where that says more: "12 records"
};

// The group and item tables, the settings file, and each month's table
// that holds records, lying in the data directory as files. A month that
// is an empty copy of the log template (which a workstation of a server
// site makes before the server makes the month) holds nothing and is left
// out. Reads the files only.
std::vector<local_site_file> local_site_files();

// "KV2Group.DBF, KV2Item.DBF, Kestrava/2026-04.DBF (12 records)".
std::string name_local_site_files(const std::vector<local_site_file> &files);

// With OSTRIN_SERVER set, throws command_failure when the data directory
// holds files of a file-backed site, naming them and the two ways out
// (`kestrava site migrate --to-server`, or OSTRIN_SERVER unset). Does
// nothing when tables are files.
void refuse_mixed_site();

} // namespace kestrava_cli
