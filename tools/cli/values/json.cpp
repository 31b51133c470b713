// Writing and reading the small JSON value.
#include "values/json.h"

#include "ostrin.h"

#include <cstdio>
#include <cstdlib>

namespace kestrava_cli {

json &json::push(json value) {
    items_.push_back(std::move(value));
    return *this;
}

json &json::set(const std::string &name, json value) {
    for (auto &member : members_)
        if (member.first == name) {
            member.second = std::move(value);
            return *this;
        }
    members_.emplace_back(name, std::move(value));
    return *this;
}

const json *json::find(const std::string &name) const {
    for (const auto &member : members_)
        if (member.first == name) return &member.second;
    return nullptr;
}

// Appends text as a quoted JSON string. Fields hold bytes, not necessarily
// UTF-8 (a host may store any code page): they are escaped as the platform's
// message log escapes its texts, so that the document is always valid JSON
// and a text reads the same in both.
static void dump_string(const std::string &text, std::string &out) {
    out += '"';
    const size_t start = out.size();
    out.resize(start + 6 * text.size());
    out.resize(start + ostrin_json_escape(text.data(), text.size(), &out[start], 6 * text.size()));
    out += '"';
}

void json::dump_to(std::string &out) const {
    switch (kind_) {
    case kind::null: out += "null"; break;
    case kind::boolean: out += integer_ ? "true" : "false"; break;
    case kind::integer: out += std::to_string(integer_); break;
    case kind::string: dump_string(text_, out); break;
    case kind::verbatim: out += text_; break;
    case kind::array:
        out += '[';
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i) out += ',';
            items_[i].dump_to(out);
        }
        out += ']';
        break;
    case kind::object:
        out += '{';
        for (size_t i = 0; i < members_.size(); ++i) {
            if (i) out += ',';
            dump_string(members_[i].first, out);
            out += ':';
            members_[i].second.dump_to(out);
        }
        out += '}';
        break;
    }
}

std::string json::dump() const {
    std::string out;
    dump_to(out);
    return out;
}

// A recursive-descent reader over one text. Depth is bounded so that a
// hostile line cannot exhaust the stack.
class json_parser {
public:
    explicit json_parser(const std::string &text) : text_(text) {}

    bool document(json &value) {
        if (!parse_value(value, 0)) return false;
        skip_space();
        return at_ == text_.size();
    }

private:
    static constexpr int MAX_DEPTH = 64;

    void skip_space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c) {
        skip_space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Moves at past the digits from it; false when there is none.
    bool digits_after(size_t &at) {
        const size_t first = at;
        while (at < text_.size() && text_[at] >= '0' && text_[at] <= '9') ++at;
        return at > first;
    }
    bool word(const char *w) {
        size_t n = std::char_traits<char>::length(w);
        if (text_.compare(at_, n, w) != 0) return false;
        at_ += n;
        return true;
    }
    // Appends code point cp as UTF-8.
    static void append_utf8(uint32_t cp, std::string &out) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool parse_string(std::string &out) {
        skip_space();
        if (at_ >= text_.size() || text_[at_] != '"') return false;
        ++at_;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return false;
            char e = text_[at_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (at_ + 4 > text_.size()) return false;
                uint32_t cp = 0;
                for (int i = 0; i < 4; ++i) {
                    char h = text_[at_++];
                    cp <<= 4;
                    if (h >= '0' && h <= '9') cp |= static_cast<uint32_t>(h - '0');
                    else if (h >= 'a' && h <= 'f') cp |= static_cast<uint32_t>(h - 'a' + 10);
                    else if (h >= 'A' && h <= 'F') cp |= static_cast<uint32_t>(h - 'A' + 10);
                    else return false;
                }
                // The message log escapes single bytes as \u00XX: keep them
                // as those bytes, so that texts come back byte for byte.
                if (cp < 0x100) out += static_cast<char>(cp);
                else append_utf8(cp, out);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    bool parse_value(json &value, int depth) {
        if (depth > MAX_DEPTH) return false;
        skip_space();
        if (at_ >= text_.size()) return false;
        char c = text_[at_];
        if (c == '{') {
            ++at_;
            value = json::object();
            if (take('}')) return true;
            do {
                std::string name;
                json member;
                if (!parse_string(name) || !take(':') || !parse_value(member, depth + 1)) return false;
                value.set(name, std::move(member));
            } while (take(','));
            return take('}');
        }
        if (c == '[') {
            ++at_;
            value = json::array();
            if (take(']')) return true;
            do {
                json element;
                if (!parse_value(element, depth + 1)) return false;
                value.push(std::move(element));
            } while (take(','));
            return take(']');
        }
        if (c == '"') {
            std::string text;
            if (!parse_string(text)) return false;
            value = json(std::move(text));
            return true;
        }
        if (word("true")) return value = json(true), true;
        if (word("false")) return value = json(false), true;
        if (word("null")) return value = json(), true;
        size_t start = at_;
        if (text_[at_] == '-') ++at_;
        size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        if (at_ == digits || at_ - digits > 18) return false;
        if (at_ < text_.size() && (text_[at_] == '.' || text_[at_] == 'e' || text_[at_] == 'E')) {
            // A number with a fraction or an exponent is kept as its text.
            if (text_[at_] == '.' && !digits_after(++at_)) return false;
            if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
                ++at_;
                if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
                if (!digits_after(at_)) return false;
            }
            value = json::verbatim(text_.substr(start, at_ - start));
            return true;
        }
        value = json(static_cast<int64_t>(std::strtoll(text_.substr(start, at_ - start).c_str(), nullptr, 10)));
        return true;
    }

    const std::string &text_;
    size_t at_ = 0;
};

bool json::parse(const std::string &text, json &value) {
    json parsed;
    json_parser parser(text);
    if (!parser.document(parsed)) return false;
    value = std::move(parsed);
    return true;
}

} // namespace kestrava_cli
