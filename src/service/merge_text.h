#pragma once

#include <string>

#include "service/merge_on_disk.h"

// What a person reads about one merged conflict copy, in the program's language: one line
// for standard error and the text of its box. Names and paths come as the files hold them.

// Whether a copy's merge is worth telling: it was merged and moved aside, or it stays and
// says why.
bool WorthTelling(const CopyMerge& copy);
// Whether the person must look: something of the copy could not be placed (it stays, a
// value both sides changed, events no journal holds any more). A merge that went well
// is said in passing and needs nobody.
bool NeedsAttention(const CopyMerge& copy);
// One line for standard error and the command line.
std::string MergeLine(const CopyMerge& copy);
// The title and the text of the notice (or box) that tells a person.
std::string MergeNoticeTitle(const CopyMerge& copy);
std::string MergeBoxText(const CopyMerge& copy);
