// Writing the documents.
#include "command_line/documents.h"

#include "command_line/help.h"
#include "command_line/parser.h"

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

// text for troff: backslashes as \e, and a line that would start with a
// control character ('.' or '\'') behind \&.
std::string troff(const std::string &text) {
    std::string out;
    bool line_start = true;
    for (char c : text) {
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
        line_start = c == '\n';
    }
    return out;
}

// A block kept as it is written.
std::string kept_block(const std::string &text) {
    std::string body = troff(text);
    if (!body.empty() && body.back() != '\n') body += '\n';
    return ".PP\n.nf\n" + body + ".fi\n";
}

// Paragraphs, each filled by the reader's man, or kept when written so.
std::string paragraphs(const std::vector<std::string> &texts) {
    std::string out;
    for (const std::string &p : texts) out += p.rfind("  ", 0) == 0 ? kept_block(p) : ".PP\n" + troff(p) + "\n";
    return out;
}

std::string upper(std::string text) {
    for (char &c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

std::string manual_page(const std::vector<const command_spec *> &commands, const std::vector<topic_spec> &topics,
                        const std::string &version) {
    std::string out = ".\\\" Written by `kestrava docs man` from the command's declarations: do not edit.\n";
    out += ".TH KESTRAVA 1 \"\" \"kestrava " + troff(version) + "\" \"User Commands\"\n";
    out += ".SH NAME\nkestrava \\- the maintenance log of the Kestrava library, from the shell\n";
    out += ".SH SYNOPSIS\n.nf\n";
    out += "\\fBkestrava\\fR [\\fIGLOBAL OPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n";
    out += "\\fBkestrava help\\fR [\\fICOMMAND\\fR|\\fITOPIC\\fR]\n\\fBkestrava \\-\\-version\\fR\n.fi\n";
    out += ".SH DESCRIPTION\n";
    for (const topic_spec &t : topics)
        if (!t.in_help) out += paragraphs(t.paragraphs);
    out += ".PP\nEach command says more with \\fBkestrava help\\fR \\fICOMMAND\\fR; its help stands below.\n";
    const auto option_list = [&](const std::vector<option_spec> &options) {
        std::string list;
        for (const option_spec &option : options) {
            list += ".TP\n\\fB" + troff(option.name) + "\\fR";
            if (!option.short_name.empty()) list += ", \\fB" + troff(option.short_name) + "\\fR";
            if (option.value.type != value_type::flag) list += " \\fI" + troff(option.value.placeholder) + "\\fR";
            list += "\n" + troff(option.help) + "\n";
        }
        return list;
    };
    out += ".SH GLOBAL OPTIONS\nThey may stand anywhere before \\fB\\-\\-\\fR, before the command or after it; an "
           "option's value may also follow it after '=' (\\fB\\-\\-data=\\fR\\fIDIR\\fR).\n" +
           option_list(global_option_specs());
    out += ".SH OPTIONS OF EVERY LISTING\n" + option_list(listing_option_specs());
    out += ".SH COMMANDS\n";
    for (const command_spec *c : commands) {
        if (c->hidden) continue;
        out += ".SS " + troff(c->name) + "\n" + troff(c->summary) + ".\n" + kept_block(command_help(*c));
    }
    for (const topic_spec &t : topics)
        if (t.in_help) out += ".SH " + troff(upper(t.title)) + "\n" + paragraphs(t.paragraphs);
    out += ".SH SEE ALSO\nThe commands' page docs/commands.md, written from the same declarations.\n";
    return out;
}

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
