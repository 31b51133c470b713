// Reading the table files' settings from the environment. One pass over it
// finds all three: an open that switches to an idle table does little else,
// and three look-ups each cost as much as that pass.
#include "engine/file_store/file_settings.h"

#include "engine/storage/busy_timeout.h"

#include <cstdlib>
#include <cstring>

#if !defined(_WIN32)
extern char **environ;
#endif

namespace ostrin_engine {

namespace {
// The value of one environment entry "NAME=value" when it is name's; null
// otherwise.
template <size_t N> const char *value_if_named(const char *entry, const char (&name)[N]) {
    constexpr size_t length = N - 1;
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=' ? entry + length + 1 : nullptr;
}

bool relaxed_sync_from(const char *setting) {
    return setting && (std::strcmp(setting, "normal") == 0 || std::strcmp(setting, "NORMAL") == 0);
}

unsigned idle_connections_from(const char *setting) {
    if (!setting || !*setting) return DEFAULT_IDLE_CONNECTIONS;
    char *end = nullptr;
    long value = std::strtol(setting, &end, 10);
    if (*end != '\0' || value < 0 || value > long(MAX_IDLE_CONNECTIONS)) return DEFAULT_IDLE_CONNECTIONS;
    return unsigned(value);
}
} // namespace

file_settings read_file_settings() {
    const char *sync = nullptr, *busy = nullptr, *idle = nullptr;
#if defined(_WIN32)
    sync = std::getenv("OSTRIN_SYNC");
    busy = std::getenv("OSTRIN_BUSY_TIMEOUT_MS");
    idle = std::getenv("OSTRIN_IDLE_CONNECTIONS");
#else
    // As getenv does: the first entry of a name counts.
    static const char PREFIX[] = "OSTRIN_";
    constexpr size_t PREFIX_LENGTH = sizeof PREFIX - 1;
    for (char **entry = environ; entry && *entry; ++entry) {
        const char *text = *entry;
        // Most entries are passed over on their first two bytes, as getenv does.
        if (text[0] != 'O' || text[1] != 'S' || std::strncmp(text, PREFIX, PREFIX_LENGTH) != 0) continue;
        const char *rest = text + PREFIX_LENGTH;
        const char *value = nullptr;
        if (!sync && (value = value_if_named(rest, "SYNC")))
            sync = value;
        else if (!busy && (value = value_if_named(rest, "BUSY_TIMEOUT_MS")))
            busy = value;
        else if (!idle && (value = value_if_named(rest, "IDLE_CONNECTIONS")))
            idle = value;
    }
#endif
    file_settings settings;
    settings.relaxed_sync = relaxed_sync_from(sync);
    settings.busy_timeout_ms = busy_timeout_from(busy);
    settings.idle_connections = idle_connections_from(idle);
    return settings;
}

} // namespace ostrin_engine
