// Writing a listing's JSON document.
#include "formats/json_writer.h"

#include "formats/cell_forms.h"

namespace kestrava_cli {

namespace {

// Streams a listing as a single JSON object, so no more than one row is held at a time. Head
// members, section arrays and tail members all sit at the top level of that object and share
// members_, which puts a comma before each but the first. With two head members, the first section
// is the third and gets its comma. rows_ does the same inside an array and starts again with each
// section. A row's problem is added to its object as "error".
class json_writer : public listing_writer {
public:
    explicit json_writer(std::FILE *out) : out_(out) {}

    void do_begin(const json &head, const std::string &) override {
        put("{");
        members(head);
    }
    void do_begin_section(const section &s) override {
        section_ = s;
        rows_ = 0;
        put(std::string(members_++ ? "," : "") + json(s.name).dump() + ":[");
    }
    void do_add(const row &cells, const std::string *problem) override {
        json object = row_json(section_.columns, cells);
        if (problem) object.set("error", *problem);
        put((rows_++ ? "," : "") + object.dump());
    }
    void do_end_section() override { put("]"); }
    void do_end(const json &tail) override {
        members(tail);
        put("}\n");
    }

private:
    void put(const std::string &text) { std::fwrite(text.data(), 1, text.size(), out_); }
    void members(const json &object) {
        for (const auto &member : object.members())
            put(std::string(members_++ ? "," : "") + json(member.first).dump() + ":" + member.second.dump());
    }

    std::FILE *out_;
    section section_;
    size_t members_ = 0;
    size_t rows_ = 0;
};

} // namespace

std::unique_ptr<listing_writer> make_json_writer(std::FILE *out) { return std::make_unique<json_writer>(out); }

} // namespace kestrava_cli
