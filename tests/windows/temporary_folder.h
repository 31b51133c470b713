// Temporary folders for the Windows tests: made anew under the system's
// temporary folder, and removed with everything in them.
#pragma once

#include <windows.h>

#include <string>

// Makes a new folder TEMP\kestrava-<what>-<process id>-<n> and returns its
// path (no trailing "\"), or "" when it cannot be made.
inline std::string make_temporary_folder(const char *what) {
    char temp[MAX_PATH];
    if (GetTempPathA(sizeof temp, temp) == 0) return "";
    static int counter = 0;
    std::string folder = std::string(temp) + "kestrava-" + what + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++counter);
    return CreateDirectoryA(folder.c_str(), nullptr) ? folder : "";
}

// Removes a folder and everything in it.
inline void remove_tree(const std::string &folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(path);
            else DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}
