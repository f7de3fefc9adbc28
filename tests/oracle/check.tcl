# Reads one IGES or STEP file with OpenCASCADE DRAW and prints what the tests compare, each part
# under a marker line that tests/support/oracle.cpp looks for:
#   @@NBSHAPES        the shape's sub-shape counts (VERTEX, EDGE, WIRE, FACE, SHELL, SOLID ...)
#   @@CHECKSHAPE      "This shape seems to be valid" or the faults found
#   @@SEWING <tol>    free, multiple and degenerated edges after sewing the faces at <tol>
#   @@LOAD_ERROR ...  the file did not give a shape (then @@END follows at once)
# Environment: CHECK_FILE the file, CHECK_FORMAT "step" or "iges", CHECK_SEWTOLS the sewing
# tolerances (a Tcl list, default 0.01 mm).
# Run: CHECK_FILE=part.step CHECK_FORMAT=step occt-draw -b -f tests/oracle/check.tcl
pload MODELING DATAEXCHANGE

proc fail {what} {
  puts "@@LOAD_ERROR $what"
  puts "@@END"
  exit
}

set path $env(CHECK_FILE)
set format $env(CHECK_FORMAT)
set tolerances {0.01}
if {[info exists env(CHECK_SEWTOLS)]} { set tolerances $env(CHECK_SEWTOLS) }

puts "@@LOAD $format"
if {$format eq "iges"} {
  # Every entity of the file, gathered into one compound of its faces.
  if {[catch {igesread $path shape_part *} err]} { fail $err }
  if {[catch {tpcompound shape} err]} { fail $err }
} elseif {$format eq "step"} {
  if {[catch {testreadstep $path shape} err]} { fail $err }
} else {
  fail "unknown format $format"
}
if {[catch {nbshapes shape} counts]} { fail "no shape: $counts" }

puts "@@NBSHAPES"
puts $counts
puts "@@CHECKSHAPE"
if {[catch {checkshape shape} verdict]} { puts "CHECKSHAPE_ERROR $verdict" } else { puts $verdict }
foreach tol $tolerances {
  puts "@@SEWING $tol"
  if {[catch {sewing sewn $tol shape} report]} { puts "SEWING_ERROR $report" } else { puts $report }
}
puts "@@END"
exit
