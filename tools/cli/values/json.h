// A small JSON value for the command's --json output and for reading the
// message log's lines: null, booleans, integers, strings, arrays and
// objects that keep their members in insertion order.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrava_cli {

class json {
public:
    enum class kind { null, boolean, integer, string, array, object, verbatim };

    json() = default;
    json(bool value) : kind_(kind::boolean), integer_(value ? 1 : 0) {}
    json(int value) : kind_(kind::integer), integer_(value) {}
    json(int64_t value) : kind_(kind::integer), integer_(value) {}
    json(uint32_t value) : kind_(kind::integer), integer_(value) {}
    json(const char *value) : kind_(kind::string), text_(value) {}
    json(std::string value) : kind_(kind::string), text_(std::move(value)) {}

    static json array() { return json(kind::array); }
    static json object() { return json(kind::object); }
    // A value already written as JSON text by dump(), put into a document
    // as it stands: a listing of many rows keeps their text, not their
    // values.
    static json verbatim(std::string text) {
        json value(kind::verbatim);
        value.text_ = std::move(text);
        return value;
    }

    kind type() const { return kind_; }
    // Appends to an array.
    json &push(json value);
    // Sets an object member, replacing one of the same name.
    json &set(const std::string &name, json value);
    // The member of an object, or nullptr.
    const json *find(const std::string &name) const;

    const std::string &text() const { return text_; }
    int64_t integer() const { return integer_; }
    const std::vector<json> &items() const { return items_; }
    const std::vector<std::pair<std::string, json>> &members() const { return members_; }

    // The value as compact JSON text, always valid UTF-8: well-formed UTF-8
    // in strings is passed through, other bytes of 0x80 and above and
    // control bytes are escaped as \u00XX.
    std::string dump() const;

    // Parses one JSON document; false (value left null) when the text is
    // not one. A number with a fraction or an exponent is kept as its text,
    // a verbatim value.
    static bool parse(const std::string &text, json &value);

private:
    explicit json(kind k) : kind_(k) {}
    void dump_to(std::string &out) const;

    kind kind_ = kind::null;
    int64_t integer_ = 0;
    std::string text_;
    std::vector<json> items_;                          // array elements
    std::vector<std::pair<std::string, json>> members_; // object members
    friend class json_parser;
};

} // namespace kestrava_cli
