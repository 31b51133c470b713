// Writing the documents.
#include "command_line/documents.h"

#include "command_line/help.h"

namespace kestrava_cli {

namespace {

// A topic's paragraphs in Markdown, the first after its title in bold:
// kept paragraphs as code blocks.
std::string topic_markdown(const topic_spec &topic, bool titled) {
    std::string out;
    for (size_t i = 0; i < topic.paragraphs.size(); ++i) {
        const std::string &p = topic.paragraphs[i];
        const bool kept = p.rfind("  ", 0) == 0;
        std::string lead = titled && i == 0 ? "**" + topic.title + ".**" : "";
        if (kept) {
            if (!lead.empty()) out += lead + "\n\n";
            out += "```\n" + wrap_paragraph(p, HELP_WIDTH) + "```\n\n";
        } else {
            out += wrap_paragraph(lead.empty() ? p : lead + " " + p, 76) + "\n";
        }
    }
    return out;
}

} // namespace

std::string commands_markdown(const std::vector<const command_spec *> &commands, const std::vector<topic_spec> &topics) {
    std::string out = "# The `kestrava` command\n\n";
    out += "<!-- Written by `kestrava docs markdown` from the command's declarations: do not edit. -->\n\n";
    for (const topic_spec &t : topics)
        if (!t.in_help) out += topic_markdown(t, false);
    out += "```\n" + overview_help(commands, topics) + "```\n\n## Conventions\n\n";
    for (const topic_spec &t : topics)
        if (t.in_help) out += topic_markdown(t, true);
    out += "## Commands\n";
    for (const command_spec *c : commands) {
        if (c->hidden) continue;
        out += "\n### " + c->name + "\n\n```\n" + command_help(*c) + "```\n";
    }
    return out;
}

std::string every_example(const std::vector<const command_spec *> &commands) {
    std::string out;
    for (const command_spec *c : commands) {
        if (c->hidden) continue;
        for (const example_spec &e : c->examples) out += "kestrava " + e.command_line + "\n";
    }
    return out;
}

} // namespace kestrava_cli
