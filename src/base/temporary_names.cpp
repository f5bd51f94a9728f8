/*
 * Recovers a writer's process id by cutting the prefix and suffix off a name and checking what
 * remains.
 */
#include "base/temporary_names.h"

#include <algorithm>
#include <cstdlib>
#include <string>

unsigned long TemporaryWriterPid(std::string_view name, std::string_view prefix) {
    constexpr std::string_view suffix = ".tmp";
    // Strictly longer than both together, so prefix and suffix cannot overlap and the length
    // computed below cannot wrap.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return 0;
    }
    // "<pid>-<n>" between the prefix and the suffix.
    const std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const std::size_t dash = middle.find('-');
    // With no digit before the first dash there is no id.
    if (dash == 0 || dash == std::string_view::npos ||
        !std::all_of(middle.begin(), middle.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '-'; })) {
        return 0;
    }
    return std::strtoul(std::string(middle.substr(0, dash)).c_str(), nullptr, 10);
}
