// The readable source of the help file and its translation into records.
//
//   # a comment (a line that starts with "#")
//   @topic 1 rows=16 position=0 related=4
//   Text lines, at most 40 cells each. An empty line ends a paragraph:
//   the line before it is followed by an empty row on the page.
//   @page                 (the page ends after the line before it)
//   {marked text}, <Key names>, and \{ \< \\ for the characters themselves.
//
// Each topic's pages are laid out by the author: a page that needs more
// rows than its topic's rows is refused, as is a line wider than the window.
#pragma once

#include <string>
#include <string_view>

namespace quentaro {

struct HelpCompileResult {
  bool ok = false;
  std::string file;   // the help file's bytes
  int errorLine = 0;  // 1-based line of the source the error is about
  std::string error;
};

HelpCompileResult CompileHelpSource(std::string_view source);

}  // namespace quentaro
