# Deadlines of the shell tests' waits, as the C++ tests' testing/deadline.h
# gives them: each wait is for an event, and its deadline only stops a test
# whose event never comes. The base lengths hold on a machine with every core
# busy; TOLVA_TEST_TIME_SCALE (a positive number, default 1) stretches them all.
# Sourced by the tests (bash).

# scaled <seconds>: the whole seconds the base length stretches to.
scaled() {
  awk -v base="$1" -v scale="${TOLVA_TEST_TIME_SCALE:-1}" \
    'BEGIN { if (scale !~ /^[0-9]*\.?[0-9]+$/ || scale <= 0) scale = 1; s = base * scale; printf "%d\n", (s == int(s)) ? s : int(s) + 1 }'
}

# within <seconds> <command...>: runs the command every 0.1 s until it
# succeeds (0) or the scaled deadline passes (1).
within() {
  local end=$(($(date +%s%N) + $(scaled "$1") * 1000000000))
  shift
  until "$@"; do
    (($(date +%s%N) < end)) || { "$@"; return; }
    sleep 0.1
  done
}

# ended <pid>: the process has ended. A child stays a zombie until it is
# waited for, and a main thread that has returned shows as a zombie while
# another thread runs on: ended is gone, or a zombie with no thread beside
# it, so that a wait after it returns at once.
ended() {
  local state tasks
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null)
  [[ -z $state ]] && return 0
  tasks=(/proc/"$1"/task/*)
  [[ $state == Z* && ${#tasks[@]} -le 1 ]]
}
