#pragma once

#include <string>

#include "service/merge_on_disk.h"

// What a person reads about one merged conflict copy, in the program's language: one line
// for standard error and the text of its box. Names and paths come as the files hold them.

// Whether a copy's merge is worth telling: it was merged and moved aside, or it stays and
// says why.
bool WorthTelling(const CopyMerge& copy);
std::string MergeLine(const CopyMerge& copy);
std::string MergeBoxText(const CopyMerge& copy);
