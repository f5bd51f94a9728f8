#pragma once

#include <cstddef>
#include <string_view>

// One text of the English catalogue: the program's own (Japanese) text and its English.
struct CatalogueEntry {
    std::string_view source;
    const char* english;
};

// Generated at build time from po/en.po by tools/gen_catalogue_table.py, sorted by
// source bytes so a lookup is a binary search.
extern const CatalogueEntry EnglishCatalogue[];
extern const std::size_t EnglishCatalogueSize;
