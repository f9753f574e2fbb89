// How file trouble reaches the user.
#pragma once

#include <cstdint>
#include <string>

namespace quentaro {

// The I/O error report for the failure the last check recorded: goes on, or
// ends the program with LastIoCode when mode is 2 or the error's class is 2
// or 4.
void ShowIoError(std::uint8_t mode);

// The lines of the I/O error report as plain text, as they are written when
// there is no screen to show a box on.
std::string IoErrorReportText();

// Splits a path for the report: directory up to and including the last "\"
// or ":" before the final character, and the file name after it (at most 12
// characters).
void SplitReportPath(const std::string& path, std::string& directory, std::string& file);

}  // namespace quentaro
