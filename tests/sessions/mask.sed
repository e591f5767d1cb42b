# What varies from run to run in the programs' output: elapsed times and the
# speeds computed from them. Everything else (moves, scores, depths, node
# counts, the order of lines) is compared exactly.

# UCI search lines: milliseconds and nodes per second.
/^info /{
  s/ time [0-9]+ / time X /
  s/ nps -?[0-9]+ / nps X /
}

# Xboard thinking lines "depth score centiseconds nodes pv...".
s/^(-?[0-9]+ -?[0-9]+ )[0-9]+ ([0-9]+ )/\1X \2/

# Test-suite console lines "depth/seldepth clock nodes speed score pv...",
# and the lines of further variations, which start at the clock.
s/^([ 0-9]+\/[0-9]+ *[-+ ] |       )[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}( +[0-9]+) +-?[0-9]+ /\1XX:XX:XX.XXX\2 X /

# Timing lines of the tools and the print commands.
s/^Time = .*/Time = X/
s/^Time : .*/Time : X/
s/^Speed = .*/Speed = X/
s/^Speed : -?[0-9]+ /Speed : X /
s/^(Total nodes = +[0-9]+, Speed ).*/\1X/

# The build stamp of -help.
s/^Built on .*/Built on X/
