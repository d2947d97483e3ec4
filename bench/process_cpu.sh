# Sourced by the CPU benchmarks: the CPU time of a process, read from /proc.
ticks=$(getconf CLK_TCK)

# CPU ticks (utime + stime) of a process, or nothing once it has gone. The command name
# in field 2 may hold blanks, so the fields are counted after its closing parenthesis.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  read -r -a fields <<<"$stat"
  echo $((fields[11] + fields[12]))
}

now() { date +%s.%N; }
