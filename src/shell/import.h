// --import: the start-up files a machine has (CONFIG.SYS, AUTOEXEC.BAT,
// FDCONFIG.SYS, FDAUTO.BAT in the root of the current drive) turned into
// templates beside them, and their boot menu into options and option sets.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quentaro {

// Exit statuses of the import.
constexpr int ImportDone = 0;
constexpr int ImportKeptLines = 1;  // some lines kept as they are, or written changed
constexpr int ImportTrouble = 2;    // refused, or a file could not be read or written

// Keeps each start-up file as NAME.OLD, writes the templates and the data
// file, and the report to out; a refusal or trouble goes to standard error,
// naming the file. Replaces nothing: a template or a NAME.OLD already
// there, or a data file that holds descriptions or named sets, is refused
// before anything is written. The drives are set up.
int ImportStartupFiles(std::ostream& out);

// --import: ImportStartupFiles with its report on standard output; the
// arguments from the command's name on.
int RunImport(int count, const char* const* arguments);

}  // namespace quentaro
