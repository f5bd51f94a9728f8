/*
 * Joins fixed literals; the leading std::string makes each + a concatenation.
 */
#include "model/version_text.h"

std::string VersionNumberText() {
    return std::string("1") + "." + "1" + "a";
}
