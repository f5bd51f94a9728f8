#pragma once

#include <string>

#include "model/slots.h"

// The body of the reminder notice of `slot`: not counted yet today, with its points of
// its goal, in the program's language. The title is the action's name.
std::string ReminderNoticeBody(const RewardSlot& slot);

// The one notice of a first run, and the tooltip's line while no action is registered:
// where to begin.
std::string FirstRunNoticeTitle();
std::string FirstRunHint();
