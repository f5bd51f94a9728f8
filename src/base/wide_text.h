#pragma once

#include <string>
#include <string_view>

// The one crossing between the program's UTF-8 text and the UTF-16 of Windows calls.
// Only Windows-side code includes this.

// UTF-16 of `utf8`; a byte that is not valid UTF-8 becomes U+FFFD.
std::wstring toWide(std::string_view utf8);
// UTF-8 of `wide`; an unpaired surrogate becomes U+FFFD.
std::string fromWide(std::wstring_view wide);

// The text Windows gives for the error code `error` (GetLastError), without its line end.
std::string systemErrorText(unsigned long error);
// "<call> failed: <text of GetLastError()>", for the error of a failed Windows call.
std::string lastErrorMessage(std::string_view call);
