// The one-line text-entry editor for option descriptions and set names. It
// edits a working copy in place on the screen and ends when a navigation key
// changes FieldExitCode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/counted_string.h"

namespace quentaro {

// Field number or exit code; EditField runs until it changes:
// + 1 next field, - 1 previous field, 1 first, 0 last, and the fixed codes below.
extern std::int16_t FieldExitCode;
// FieldExitCode as it was when the current EditField began reading keys.
extern std::int16_t FieldEntryCode;
// Whether the last EditField changed its text.
extern bool FieldChanged;
// True once any EditField has changed its text.
extern bool AnyFieldChanged;
// A field that fills up ends with the next-field code.
extern bool AutoAdvance;

constexpr std::int16_t ExitUnknownKey = 900;
constexpr std::int16_t ExitFunctionKey1 = 901;  // F1..F10 give 901..910
constexpr std::int16_t ExitPgUp = 991;
constexpr std::int16_t ExitPgDn = 992;
constexpr std::int16_t ExitCtrlPgUp = 993;
constexpr std::int16_t ExitCtrlPgDn = 994;
constexpr std::int16_t ExitEsc = 999;

// The program's status when the abort question is answered with Y.
constexpr std::uint16_t AbortExitCode = 300;

// The field in the active (entry 3) or inactive (entry 2) colour, text cut or
// padded to width; the cursor at its first cell.
void ShowField(int row, int col, int width, std::string_view text, bool active);

// "Abort? Y/N" on the message line; Y ends the program with AbortExitCode,
// any other key takes the question away.
void ConfirmAbort();

// The editor on a text that may hold at most capacity characters: the
// working text is held to both the field width and that capacity.
void EditFieldText(int row, int col, int width, CountedString<255>& text, std::size_t capacity,
                   std::string_view allowedTemplate, bool upcase);

// Edits text at (row, col) of the region in a field of |width| cells; a
// negative width empties the field when the first key is a character. The
// template lists the accepted characters ("A_Z" for a range, "__" for "_");
// empty accepts every character from 32 up. upcase turns a..z into A..Z.
template <std::size_t N>
void EditField(int row, int col, int width, CountedString<N>& text,
               std::string_view allowedTemplate, bool upcase) {
  CountedString<255> working(text.View());
  EditFieldText(row, col, width, working, N, allowedTemplate, upcase);
  text.Assign(working.View());
}

}  // namespace quentaro
