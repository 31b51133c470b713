// The export table as a host sees it through the loader.
#include "host/loaded_library.h"

namespace {

// The 40 export names in ordinal order.
const char *const export_names[] = {
#define KESTRAVA_NAME(name) "kestrava_" #name,
    KESTRAVA_EXPORTS(KESTRAVA_NAME)
#undef KESTRAVA_NAME
};

using KestravaDll = LoadedLibraryTest;

TEST_F(KestravaDll, ResolvesEveryExportByOrdinalAndByNameToTheSameAddress) {
    ASSERT_EQ(sizeof export_names / sizeof *export_names, 40u);
    for (WORD ordinal = 1; ordinal <= 40; ++ordinal) {
        const char *name = export_names[ordinal - 1];
        FARPROC by_ordinal = GetProcAddress(module_, MAKEINTRESOURCEA(ordinal));
        FARPROC by_name = GetProcAddress(module_, name);
        ASSERT_NE(by_name, nullptr) << name;
        EXPECT_EQ(by_ordinal, by_name) << name << " at ordinal " << ordinal;
    }
}

TEST_F(KestravaDll, ExportsNothingBesideTheFortyFunctions) {
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(41)), nullptr);
    // Internal functions, decorated names and the entry point stay hidden.
    for (const char *name : {"tables_enter", "report_error", "library_entry", "copy_file", "DllMain",
                             "_kestrava_get_handle", "engine_open"})
        EXPECT_EQ(GetProcAddress(module_, name), nullptr) << name;
}

} // namespace
