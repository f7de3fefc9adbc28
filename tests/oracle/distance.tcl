# Reads one STEP file with OpenCASCADE DRAW and prints the distance of each given point from the
# shape, for tests/support/oracle.cpp:
#   @@FACES <n>           the shape's face count
#   @@D <i> <distance>    point i (from 0) lies <distance> from the nearest face
#   @@DERR <i> <why>      no distance for point i
#   @@LOAD_ERROR ...      the file did not give a shape (then @@END follows at once)
# Environment: DIST_FILE the STEP file, DIST_POINTS a text file of points, one "x y z" a line.
# Run: DIST_FILE=part.step DIST_POINTS=points.txt occt-draw -b -f tests/oracle/distance.tcl
pload MODELING DATAEXCHANGE

proc fail {what} {
  puts "@@LOAD_ERROR $what"
  puts "@@END"
  exit
}

if {[catch {testreadstep $env(DIST_FILE) shape} err]} { fail $err }
if {[catch {nbshapes shape} counts]} { fail "no shape: $counts" }
set faces 0
regexp {FACE\s*:\s*([0-9]+)} $counts -> faces
puts "@@FACES $faces"
# Distances are taken to the faces, not to the solid they bound: a point inside a solid lies at
# distance 0 from the solid, however far it is from its faces.
if {[catch {explode shape f} faceNames]} { fail "no faces: $faceNames" }
if {[llength $faceNames] == 0} { fail "no faces" }
eval compound $faceNames surfaces
if {[catch {open $env(DIST_POINTS)} points]} { fail "no points: $points" }
set i 0
while {[gets $points line] >= 0} {
  if {[llength $line] != 3} continue
  if {[catch {vertex point {*}$line; distmini dist point surfaces; dval dist_val} d]} {
    puts "@@DERR $i $d"
  } else {
    puts "@@D $i $d"
  }
  incr i
}
close $points
puts "@@END"
exit
