# Reads one IGES or STEP file with OpenCASCADE DRAW and prints what the tests compare, each part
# under a marker line that tests/support/oracle.cpp looks for:
#   @@NBSHAPES        the shape's sub-shape counts (VERTEX, EDGE, WIRE, FACE, SHELL, SOLID ...)
#   @@CHECKSHAPE      "This shape seems to be valid" or the faults found
#   @@SEWING <tol>    free, multiple and degenerated edges after sewing the faces at <tol>
#   @@LOAD_ERROR ...  the file did not give a shape (then @@END follows at once)
# With CHECK_POINTS, a text file of points (one "x y z" a line), also:
#   @@PROPS           "volume <v>" (vprops) and "area <a>" (sprops) of the shape; the volume is
#                     that of the faces' oriented flux as the file writes them (an IGES compound
#                     of unsewn faces; for STEP, the file's faces read one by one), so a model
#                     written inside out has a negative volume
#   @@DISTANCES       "<i> <d>" a line: point i (from 0) lies <d> from the nearest face, or
#                     "<i> ERR <why>" when it got no distance
# Environment: CHECK_FILE the file, CHECK_FORMAT "step" or "iges", CHECK_SEWTOLS the sewing
# tolerances (a Tcl list, default 0.01 mm), CHECK_POINTS the points (optional).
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
if {[info exists env(CHECK_POINTS)]} {
  # The volume of a STEP file is that of its faces as written, each with the orientation the file
  # gives it: the reader turns a solid written inside out the right way round, so the solid's own
  # volume cannot tell one.
  set volumeShape shape
  if {$format eq "step"} {
    if {[catch {stepread $path written_face step-faces} err] ||
        [llength [directory written_face_*]] == 0} {
      set volumeShape ""
    } else {
      eval compound [directory written_face_*] written
      set volumeShape written
    }
  }
  puts "@@PROPS"
  if {$volumeShape eq ""} {
    puts "volume ERR the faces as written did not load"
  } elseif {[catch {lindex [vprops $volumeShape] 2} volume]} {
    puts "volume ERR $volume"
  } else {
    puts "volume $volume"
  }
  if {[catch {lindex [sprops shape] 2} area]} { puts "area ERR $area" } else { puts "area $area" }
  puts "@@DISTANCES"
  # Distances are taken to the faces, not to the solid they bound: a point inside a solid lies
  # at distance 0 from the solid, however far it is from its faces.
  if {[catch {explode shape f} faceNames] || [llength $faceNames] == 0} {
    puts "0 ERR no faces"
  } elseif {[catch {open $env(CHECK_POINTS)} points]} {
    puts "0 ERR no points: $points"
  } else {
    eval compound $faceNames surfaces
    set i 0
    while {[gets $points line] >= 0} {
      if {[llength $line] != 3} continue
      if {[catch {vertex point {*}$line; distmini dist point surfaces; dval dist_val} d]} {
        puts "$i ERR $d"
      } else {
        puts "$i $d"
      }
      incr i
    }
    close $points
  }
}
puts "@@END"
exit
