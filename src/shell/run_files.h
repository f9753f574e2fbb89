// What the shell commands read, found as a run finds it: the data file
// (for reading only) and the templates.
#pragma once

namespace quentaro {

// Loads the store as a run does, but for reading only: the commands that
// only read never write the data file, so one that may only be read (an
// installed drive) serves them. A failure has been reported on standard
// error by the I/O check already.
bool LoadStoreForReading();

// Run where no template is found, a shell command would print nothing and
// end well: it says on standard error that none was found, and where it
// looked.
void SayWhenNoTemplateIsFound();

}  // namespace quentaro
