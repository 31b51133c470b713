// The log as the views show it: a walk of entries in time order that knows
// the corrections (site/corrections.h). A void and the entry it voids are
// left out, or, when corrections are shown, yielded marked. An entry is held
// until the walk is VOID_WINDOW past it, since its void lies within that
// much of it; the walk reads that far beyond the range's ends, but never
// into a month outside the range (a void lies in its entry's month). A void
// and its entry are two entries of one item within the window: only the
// comments of such entries are read.
#pragma once

#include "views/entries.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace kestrava_cli {

// What an entry is to the corrections.
enum class correction { none, voided, void_entry };

struct corrected_entry {
    entry_ref ref;
    correction state = correction::none;
    uint32_t other = 0;                 // voided: the void's time; void_entry: the voided entry's
    std::optional<entry_detail> detail; // its comment and technician, when the walk read them
};

class corrected_walk {
  public:
    // The entries of groups over [from, to]; voided entries and voids are
    // yielded only when show_corrections.
    corrected_walk(entry_reader &reader, const std::vector<group_view> &groups, uint32_t from, uint32_t to,
                   bool show_corrections);

    // The next entry, or false at the end.
    bool next(corrected_entry &entry);

  private:
    // Reads the next entry of the inner walk into pending_; false at its end.
    bool pull();

    entry_reader &reader_;
    const std::vector<group_view> &groups_;
    uint32_t to_;
    bool show_;
    entry_walk walk_;
    bool walked_ = false;   // the inner walk has ended
    uint32_t reached_ = 0;  // the time of the latest entry the inner walk gave
    std::deque<corrected_entry> pending_;
    uint32_t from_;
    std::map<std::pair<size_t, int32_t>, uint32_t> last_of_item_; // the latest time seen of each (group, item)
    // Entries voided by a void read before them: (group, item, time) to the void's time.
    std::map<std::tuple<size_t, int32_t, uint32_t>, uint32_t> voided_ahead_;
};

} // namespace kestrava_cli
