#pragma once

namespace qf::test {

// The shell commands that open the eleven products' editors.
inline const char* const kProductCommands[] = {
    "OPENPRAYERCARDS", "OPENFOLDERS",   "OPENACKNOWLEDGMENTS", "OPENPROGRAMS",  "OPENREGBOOK",
    "OPENBOOKMARKS",   "OPENCALENDARS", "OPENGRAVEMARKERS",    "OPENPOSTCARDS", "OPENHANGERS",
    "OPENYAHR"};

}  // namespace qf::test
