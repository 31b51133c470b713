// Timing for the benchmark: ours and the floor run alternately, round after
// round, in one process, and each is reported as the median over the rounds
// of its time per unit of work.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

// Nanoseconds on the monotonic clock.
inline double now_ns() {
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

// The median of values (which it sorts).
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct pair_result {
    double ours_ns;         // median time per unit through the library
    double floor_ns;        // median time per unit of the same work done with SQLite directly
    double second_ns = 0;   // the same for a second way of doing it with SQLite (0: none)
};

// Runs ours(round) and floor(round) alternately for rounds rounds (the order
// swapped every round, so neither always runs on a cache the other warmed);
// each call does units units of work. Returns the medians per unit.
template <typename Ours, typename Floor>
pair_result measure_pair(int rounds, double units, Ours ours, Floor floor) {
    std::vector<double> ours_times, floor_times;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            bool ours_now = (side == 0) == (round % 2 == 0);
            double start = now_ns();
            if (ours_now)
                ours(round);
            else
                floor(round);
            double elapsed = (now_ns() - start) / units;
            (ours_now ? ours_times : floor_times).push_back(elapsed);
        }
    }
    return {median(ours_times), median(floor_times)};
}

// As measure_pair, for work that times itself: ours(round) and floor(round)
// return the nanoseconds of their measured part (writes that need a read
// before each one, which is not measured).
template <typename Ours, typename Floor>
pair_result measure_pair_self_timed(int rounds, double units, Ours ours, Floor floor) {
    std::vector<double> ours_times, floor_times;
    for (int round = 0; round < rounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            bool ours_now = (side == 0) == (round % 2 == 0);
            double elapsed = (ours_now ? ours(round) : floor(round)) / units;
            (ours_now ? ours_times : floor_times).push_back(elapsed);
        }
    }
    return {median(ours_times), median(floor_times)};
}

// As measure_pair, with a second floor: ours(round), floor(round) and
// second(round) run in turn, round after round, the one that starts moving
// on by one every round.
template <typename Ours, typename Floor, typename Second>
pair_result measure_three(int rounds, double units, Ours ours, Floor floor, Second second) {
    std::vector<double> times[3];
    for (int round = 0; round < rounds; ++round) {
        for (int step = 0; step < 3; ++step) {
            const int side = (round + step) % 3;
            double start = now_ns();
            if (side == 0)
                ours(round);
            else if (side == 1)
                floor(round);
            else
                second(round);
            times[side].push_back((now_ns() - start) / units);
        }
    }
    return {median(times[0]), median(times[1]), median(times[2])};
}

// As measure_three, for any number of sides: sides[0] is ours, the others
// floors; they run in turn, round after round, the one that starts moving
// on by one every round. Returns each side's median per unit.
template <typename Side> std::vector<double> measure_sides(int rounds, double units, const std::vector<Side> &sides) {
    std::vector<std::vector<double>> times(sides.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t step = 0; step < sides.size(); ++step) {
            const size_t side = (size_t(round) + step) % sides.size();
            double start = now_ns();
            sides[side](round);
            times[side].push_back((now_ns() - start) / units);
        }
    }
    std::vector<double> medians;
    for (const std::vector<double> &side : times) medians.push_back(median(side));
    return medians;
}

// Stops the benchmark when a measured call did not do the work it was meant
// to: a figure for work not done would be worse than none.
inline void require(bool condition, const char *what) {
    if (!condition) {
        std::fprintf(stderr, "kestrava_bench: %s\n", what);
        std::exit(2);
    }
}

// Writes one result line for the driver: section, operation, records in the
// table, unit of the figures, ours and floor in nanoseconds per unit, and the
// second floor when there is one.
inline void emit(const std::string &section, const std::string &operation, long records, const char *unit,
                 const pair_result &result) {
    std::printf("row\t%s\t%s\t%ld\t%s\t%.1f\t%.1f", section.c_str(), operation.c_str(), records, unit,
                result.ours_ns, result.floor_ns);
    if (result.second_ns > 0) std::printf("\t%.1f", result.second_ns);
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace bench

namespace bench {

// Writes one further floor of a result line (one emit wrote the row): its
// name ("kept open", "LMDB", ...) and its nanoseconds per unit.
inline void emit_floor(const std::string &section, const std::string &operation, long records, const char *name,
                       double ns) {
    std::printf("floor\t%s\t%s\t%ld\t%s\t%.1f\n", section.c_str(), operation.c_str(), records, name, ns);
    std::fflush(stdout);
}

} // namespace bench
