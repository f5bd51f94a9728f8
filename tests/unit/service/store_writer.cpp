// Counts slot 0 of an INI file again and again through the store, as a copy of the
// program or its command line does: the other half of the two-writer test.
//   store_writer INI_FILE COUNTS
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "model/settings.h"
#include "service/ini_store.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: store_writer INI_FILE COUNTS\n");
        return 2;
    }
    Settings settings;
    RewardSlots slots;
    IniStore store(settings, slots, argv[1], "plaudex");
    try {
        store.Load();
        for (int i = std::atoi(argv[2]); i > 0; --i) {
            store.Commit([&] {
                settings.allClickCount = settings.allClickCount + 1;
                slots[0].points += slots[0].pointsPerCount;
            });
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "store_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
