// The command's operating system on Windows. kestrava.exe's manifest
// (kestrava.rc) makes UTF-8 its ANSI code page on Windows 10 version 1903
// and later, so that the C runtime, Kestrava.dll and the platform take its
// UTF-8 paths as they are; the arguments are read as UTF-16 and turned into
// UTF-8 whatever the code page.
#include "system/os.h"

#include "values/errors.h"

#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kestrava_cli {

// Wraps the Windows side of arguments, console, environment, program path, time zone and error
// texts. Text goes to the wide calls through wide_text and comes back through utf8_text; each asks
// for the length first and converts second, and a failed conversion gives an empty string.
// program_arguments turns down text outside ASCII when the process's code page is not UTF-8.
// prepare_output may switch the console's code page, which is then put back at exit.
std::wstring wide_text(const std::string &text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length > 0 ? length : 0), L'\0');
    if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &wide[0], length);
    return wide;
}

std::string utf8_text(const std::wstring &text) {
    // The system call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(length > 0 ? length : 0), '\0');
    if (length > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

std::string windows_error_text(unsigned long code) {
    wchar_t *message = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    // Asks for US English first and, where that text is not installed, lets the system pick a
    // language.
    DWORD length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                  reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    if (length == 0)
        length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    std::string text = length ? utf8_text(std::wstring(message, length)) : std::string();
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the message, which is ours to free
    // with LocalFree.
    if (message) LocalFree(message);
    // "Access is denied.\r\n" becomes "Access is denied", so that callers can put it inside a
    // longer sentence.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text.empty() ? "Windows error " + std::to_string(code) : text;
}

// Ignores argv, whose text has already been through the ANSI code page, and splits the UTF-16
// command line again.
std::vector<std::string> program_arguments(int, char **) {
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) throw command_failure("cannot read the command line: " + windows_error_text(GetLastError()));
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8_text(wide[i]));
    // Freed before the check below, which may throw.
    LocalFree(wide);
    // In UTF-8 each byte of a character outside ASCII is 0x80 or above, so plain ASCII arguments
    // pass under any code page.
    if (GetACP() != CP_UTF8) {
        for (const std::string &argument : arguments)
            for (unsigned char c : argument)
                if (c >= 0x80)
                    throw command_failure(
                        "this Windows runs programs in code page " + std::to_string(GetACP()) +
                        ", not UTF-8, so the argument \"" + argument +
                        "\" would be misread: text outside ASCII needs Windows 10 version 1903 or later");
    }
    return arguments;
}

namespace {

// 0 means that there is nothing to put back.
UINT console_code_page_before = 0;

// Gives the console back the code page it had, when the command changed it.
void restore_console_code_page() {
    if (console_code_page_before) SetConsoleOutputCP(console_code_page_before);
}

bool is_console(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

} // namespace

void prepare_output(bool text_line_ends) {
    // The code page belongs to the console and outlives this process, so it is changed only when
    // output goes to a console and restored through atexit.
    if ((is_console(STD_OUTPUT_HANDLE) || is_console(STD_ERROR_HANDLE)) && GetConsoleOutputCP() != CP_UTF8) {
        console_code_page_before = GetConsoleOutputCP();
        if (SetConsoleOutputCP(CP_UTF8)) std::atexit(restore_console_code_page);
        else console_code_page_before = 0;
    }
    // The C runtime's text mode writes each "\n" as "\r\n": what people and
    // Windows' own tools read.
    std::fflush(stdout);
    // Flushed first, because text still in the buffer would otherwise be written in the new mode.
    _setmode(_fileno(stdout), text_line_ends ? _O_TEXT : _O_BINARY);
    _setmode(_fileno(stderr), _O_TEXT);
}

void raise_open_file_limit() {}

// Rests on errno alone, so ask before another call can change it.
bool output_reader_gone() { return errno == EPIPE; }

bool set_environment(const std::string &name, const std::string &value, bool replace) {
    // _putenv_s replaces whatever is there, so keeping an existing value has to be decided here,
    // and counts as success.
    if (!replace && std::getenv(name.c_str())) return true;
    // An empty value would remove the variable: the platform reads both alike.
    return _putenv_s(name.c_str(), value.c_str()) == 0;
}

bool unset_environment(const std::string &name) { return _putenv_s(name.c_str(), "") == 0; }

std::string executable_path() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &path[0], DWORD(path.size()));
    // A length that fills the buffer means the path was cut short, so it is treated as unknown.
    if (length == 0 || length >= path.size()) return "";
    path.resize(length);
    return utf8_text(path);
}

char path_separator() { return '\\'; }

std::string default_zone_database() {
    std::string folder = executable_path();
    // "C:\K\bin\k.exe" keeps "C:\K\bin\". With an unknown path find_last_of gives npos, npos + 1
    // wraps to 0, and the result is the relative "..\share\zoneinfo".
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + "..\\share\\zoneinfo";
}

namespace {
#include "windows_zones.inc"
} // namespace

std::string system_zone(std::string &detail) {
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
        detail = "Windows does not say which zone this workstation is in: " + windows_error_text(GetLastError());
        return "";
    }
    // The key name is the registry's, the same in every display language, unlike the zone's
    // standard and daylight names.
    const std::string name = utf8_text(zone.TimeZoneKeyName);
    for (const auto &known : WINDOWS_ZONES)
        if (name == known.windows) return known.iana;
    detail = "this workstation's zone \"" + name + "\" is not one of the Windows zones that CLDR maps to an IANA name";
    return "";
}

int64_t utc_time_of(std::tm &fields) { return int64_t(_mkgmtime64(&fields)); }

} // namespace kestrava_cli
