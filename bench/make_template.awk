# Writes a large template for the generator's benchmark: LINES lines in CR
# LF, half of them behind a condition (single letters, "|" and "&" forms,
# some that never hold), the rest unconditional, about 40 bytes a line.
#
#   mawk -v lines=1000000 -f make_template.awk > BIG.OPT
BEGIN {
  ORS = "\r\n"
  split("A B|c D&E f G|H&i J k&L", conditions, " ")
  for (i = 0; i < lines; i++) {
    text = sprintf("DEVICE=C:\\DRIVERS\\DRV%07d.SYS /X:%04d", i, i % 9973)
    if (i % 2 == 0) print " " text
    else print conditions[int(i / 2) % 8 + 1] " " text
  }
}
