#pragma once

#include <string>

#include "model/slots.h"

// The name without blanks (space, tab) at either end, which the INI file would
// drop anyway.
std::string TrimName(const std::string& name);

// Why the form must not store `name` and `goalMessage` for slot `index`, or the
// empty text when it may. The name is also a section name of the INI file, so it
// must not be another registered slot's (as the file compares names), nor hold "]"
// or control characters; both texts must come back from CP932 exactly as they are,
// and the message must fit on one line. The empty name is
// allowed: it frees the slot.
std::string RegistrationProblem(const std::string& name, const std::string& goalMessage, int index,
                                const RewardSlots& slots);

// The registration of slot `n` as the person entered it on the form, laid over the slot as
// it is now: only the fields they changed from what the form showed (`shown`) are taken,
// so a value changed in the file while the form was open stays; a new registration (or a
// slot freed meanwhile) takes every field. The count status is read-only on the form, so
// the slot keeps its live points and stamp. `stamp` is the registration's time.
void ApplyRegistration(RewardSlots& slots, Settings& settings, int n, const RewardSlot& shown,
                       const RewardSlot& entered, const std::string& stamp);
