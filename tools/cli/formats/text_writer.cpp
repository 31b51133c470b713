// Writing aligned text columns.
#include "formats/text_writer.h"

#include "formats/cell_forms.h"
#include "text/unicode.h"
#include "text/visible.h"

#include <algorithm>
#include <cstdint>

namespace kestrava_cli {

namespace {

// The rows of a section that wait for its widths: in memory, then, past
// SPILL_BYTES, in a temporary file as length-prefixed cells.
class waiting_rows {
public:
    ~waiting_rows() {
        if (spill_) std::fclose(spill_);
    }
    void add(std::vector<std::string> cells) {
        if (!spill_) {
            for (const std::string &c : cells) bytes_ += c.size() + sizeof(std::string);
            rows_.push_back(std::move(cells));
            if (bytes_ > SPILL_BYTES) start_spilling();
            return;
        }
        write_row(cells);
    }
    bool empty() const { return rows_.empty() && !spilled_any_; }
    // Calls show for each row in the order added, then forgets them.
    template <typename Show>
    void replay(Show show) {
        for (const auto &cells : rows_) show(cells);
        rows_.clear();
        bytes_ = 0;
        if (!spill_) return;
        std::rewind(spill_);
        std::vector<std::string> cells;
        while (read_row(cells)) show(cells);
        std::fclose(spill_);
        spill_ = nullptr;
        spilled_any_ = false;
    }

private:
    static constexpr size_t SPILL_BYTES = 1 << 20;

    void start_spilling() {
        spill_ = std::tmpfile();
        // Without a temporary file the rows stay in memory.
        if (!spill_) return;
        for (const auto &cells : rows_) write_row(cells);
        rows_.clear();
        rows_.shrink_to_fit();
        bytes_ = 0;
    }
    void write_row(const std::vector<std::string> &cells) {
        const uint32_t count = static_cast<uint32_t>(cells.size());
        std::fwrite(&count, sizeof count, 1, spill_);
        for (const std::string &c : cells) {
            const uint32_t length = static_cast<uint32_t>(c.size());
            std::fwrite(&length, sizeof length, 1, spill_);
            std::fwrite(c.data(), 1, c.size(), spill_);
        }
        spilled_any_ = true;
    }
    bool read_row(std::vector<std::string> &cells) {
        uint32_t count = 0;
        if (std::fread(&count, sizeof count, 1, spill_) != 1) return false;
        cells.assign(count, std::string());
        for (std::string &c : cells) {
            uint32_t length = 0;
            if (std::fread(&length, sizeof length, 1, spill_) != 1) return false;
            c.resize(length);
            if (length && std::fread(&c[0], 1, length, spill_) != length) return false;
        }
        return true;
    }

    std::vector<std::vector<std::string>> rows_;
    size_t bytes_ = 0;
    std::FILE *spill_ = nullptr;
    bool spilled_any_ = false;
};

class text_writer : public listing_writer {
public:
    text_writer(std::FILE *out, const writer_options &options) : out_(out), options_(options) {}

    void do_begin(const json &, const std::string &note) override {
        if (options_.header) put_lines(note);
    }

    void do_begin_section(const section &s) override {
        if (sections_++) put("\n");
        section_ = s;
        shown_.clear();
        for (size_t c = 0; c < s.columns.size(); ++c)
            if (s.columns[c].shown_to(SHOWN_TO_PEOPLE)) shown_.push_back(c);
        widths_.assign(shown_.size(), 0);
        if (options_.header)
            for (size_t i = 0; i < shown_.size(); ++i) widths_[i] = display_width(s.columns[shown_[i]].title);
    }

    void do_add(const row &cells, const std::string *) override {
        std::vector<std::string> texts;
        texts.reserve(shown_.size());
        for (size_t i = 0; i < shown_.size(); ++i) {
            const size_t c = shown_[i];
            // Stored text is shown safely: a control character or an escape
            // sequence in it never reaches the terminal as it is.
            texts.push_back(c < cells.size() ? visible_text(people_text(section_.columns[c], cells[c])) : "");
            widths_[i] = std::max(widths_[i], display_width(texts.back()));
        }
        rows_.add(std::move(texts));
    }

    void do_end_section() override {
        if (rows_.empty()) {
            if (options_.header && !ending_incomplete()) put_lines(section_.empty_text);
            return;
        }
        if (options_.header) {
            put_lines(section_.note);
            std::vector<std::string> titles;
            for (size_t c : shown_) titles.push_back(section_.columns[c].title);
            line(titles);
        }
        rows_.replay([&](const std::vector<std::string> &texts) { line(texts); });
    }

    void do_end(const json &) override {}

private:
    void put(const std::string &text) { std::fwrite(text.data(), 1, text.size(), out_); }
    // Lines of a note, each made visible.
    void put_lines(const std::string &text) { put(visible_lines(text)); }

    // One line: cells parted by two spaces, each padded to its column's
    // width (numbers on the left), the last one not padded.
    void line(const std::vector<std::string> &texts) {
        std::string text;
        for (size_t i = 0; i < shown_.size(); ++i) {
            const std::string &value = i < texts.size() ? texts[i] : std::string();
            const std::string padding(widths_[i] - std::min(widths_[i], display_width(value)), ' ');
            if (i) text += "  ";
            if (section_.columns[shown_[i]].right_aligned) text += padding + value;
            else text += i + 1 == shown_.size() ? value : value + padding;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        text += '\n';
        put(text);
    }

    std::FILE *out_;
    writer_options options_;
    size_t sections_ = 0;
    section section_;
    std::vector<size_t> shown_;  // the columns people read, by index
    std::vector<size_t> widths_; // their widths so far
    waiting_rows rows_;
};

} // namespace

std::unique_ptr<listing_writer> make_text_writer(std::FILE *out, const writer_options &options) {
    return std::make_unique<text_writer>(out, options);
}

} // namespace kestrava_cli
