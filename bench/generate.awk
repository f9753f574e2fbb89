# The generator written in awk, as the peer the program's line loop is
# measured against. It follows the same template rules: lines end in CR LF,
# a lone CR or a lone LF; a Ctrl+Z ends the template; a line is cut after
# 128 characters; tabs are blanks; a line starting with a blank is always
# kept, any other starts with a condition (upper-case letter: option on,
# lower-case: off; "|" or nothing ors, "&" ands, strictly left to right;
# anything else never holds); kept lines lose their leading blanks, empty
# ones are dropped, and the first written line with ".BAT" is the last.
#
#   LC_ALL=C mawk -v on=BD -f generate.awk TEMPLATE > OUTPUT
BEGIN {
  RS = "\r\n|\r|\n"
  ORS = "\r\n"
  upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
  lower = "abcdefghijklmnopqrstuvwxyz"
  for (i = 1; i <= 26; i++) {
    c = substr(upper, i, 1)
    state[c] = index(on, c) > 0
    state[substr(lower, i, 1)] = !state[c]
    isletter[c] = 1
    isletter[substr(lower, i, 1)] = 1
  }
}
function holds(prefix,    i, n, c, result, and) {
  result = 0
  n = length(prefix)
  i = 1
  do {
    and = 0
    c = substr(prefix, i, 1)
    if (c == "|") { i++; c = substr(prefix, i, 1) }
    if (c == "&") { i++; and = 1; c = substr(prefix, i, 1) }
    if (!(c in isletter)) return 0
    result = and ? (result && state[c]) : (result || state[c])
    i++
  } while (i <= n)
  return result
}
{
  line = $0
  z = index(line, "\032")
  if (z > 0) line = substr(line, 1, z - 1)
  if (length(line) > 128) line = substr(line, 1, 128)
  gsub(/\t/, " ", line)
  if (line != "") {
    if (substr(line, 1, 1) != " ") {
      blank = index(line, " ")
      if (blank == 0 || !holds(substr(line, 1, blank - 1))) line = ""
      else line = substr(line, blank + 1)
    }
    sub(/^ +/, "", line)
    if (line != "") {
      print line
      if (index(line, ".BAT") > 0) exit
    }
  }
  if (z > 0) exit
}
