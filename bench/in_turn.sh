# Shared by the whole-process benchmarks (sourced): two commands timed in turn, each run's
# wall time in microseconds, and min/median/max of such times.

elapsed_us() {  # command...: runs it once, prints its wall time in microseconds
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  t1=$EPOCHREALTIME
  echo $(( (${t1/./} - ${t0/./}) ))
}

# in_turn RUNS: runs the caller's functions run_a and run_b RUNS times each, the first of
# each pair alternating (ABBA), so that the machine's noise hits both alike. Their times
# land in the arrays a and b.
in_turn() {
  a=() b=()
  local i
  for i in $(seq "$1"); do
    if (( i % 2 )); then
      a+=("$(elapsed_us run_a)"); b+=("$(elapsed_us run_b)")
    else
      b+=("$(elapsed_us run_b)"); a+=("$(elapsed_us run_a)")
    fi
  done
}

stats() {  # microseconds on stdin: "min median max" in milliseconds
  sort -n | awk '{v[NR]=$1} END {m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2;
                                 printf "%.3f %.3f %.3f\n", v[1]/1000, m/1000, v[NR]/1000}'
}
