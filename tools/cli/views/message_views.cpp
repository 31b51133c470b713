// Listing the message log.
#include "views/message_views.h"

#include "host/message_log_reader.h"
#include "host/reports.h"
#include "listing/listing.h"
#include "values/times.h"

namespace kestrava_cli {

void list_messages(session &s, std::optional<uint32_t> since) {
    listing out(s);
    const std::string path = message_log_path();
    out.document().set("log", path);
    bool exists = true;
    {
        std::FILE *probe = std::fopen(path.c_str(), "rb");
        exists = probe != nullptr;
        if (probe) std::fclose(probe);
    }
    out.begin_section({"messages",
                       // A line whose time is not the log's stamp shows the stamp as it stands.
                       {column("time", "TIME", cell_type::time), column("sender", "SENDER"),
                        column("source", "SOURCE"), column("code", "CODE", cell_type::integer).shown(SHOWN_AS_DATA),
                        column("code_hex", "CODE").left(), column("meaning", "MEANING"), column("text", "TEXT")},
                       "no messages in " + path + (exists ? "" : " (there is no such file)") +
                           (since ? " since " + format_time(*since) : "") + "\n",
                       ""});
    const message_log_contents log = read_message_log([&](const logged_message &m) {
        if (since && (!m.has_time || m.time < *since)) return;
        out.add({m.has_time ? cell::time(m.time) : cell::text(m.stamp), cell::text(m.sender), cell::text(m.source),
                 m.has_code ? cell::integer(m.code) : cell::empty(),
                 m.has_code ? cell::text(code_hex(m.code)) : cell::empty(),
                 m.has_code ? cell::text(logged_meaning(m)) : cell::empty(), cell::text(m.text)});
    });
    for (const std::string &problem : log.problems) out.check().add_problem(problem);
    out.finish();
}

} // namespace kestrava_cli
