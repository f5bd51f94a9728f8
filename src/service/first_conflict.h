#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "service/log_merge.h"
#include "service/merge.h"

// The first conflict in a folder that nothing showed was shared: neither version kept a
// journal, but where both kept the click history, the two logs tell what each side did
// since they parted, in the lines after all that the two have in common. Those lines are
// read as the events of two stand-in machines, one per version, for the same replay as
// journaled events (MergeIniCopyByEvents).
//
// Nothing is returned unless the lines explain both versions whole: every line after the
// common part reads, names an action of its version and is a count, an undo, a reset or a
// registration that left the points alone; each action's points in each version are what
// its own lines make of the points both started from; and both versions' lifetime
// counters come from the same values before those lines; and the last line both hold is
// not of the same second as the first one after it (two machines that counted alike in
// one second wrote one line twice, which the logs cannot tell from one line both had).
// Otherwise the copy is merged as before, its differing values listed for the person to
// look at.
inline constexpr std::size_t kMaxLinesApart = 100'000;

std::optional<EventsApart> ReadLogsApart(const ReadSome& currentLog, const ReadSome& copyLog,
                                         std::string_view currentIni, std::string_view copyIni,
                                         const std::string& settingsSection);
