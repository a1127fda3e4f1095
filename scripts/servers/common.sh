# Shared by the server scripts: free ports, waiting for a listener and
# stopping exactly the process that a script started.

# A TCP port on 127.0.0.1 that nothing listens on now. The caller still
# checks that its server could bind it: another program may take it first.
free_port() {
  local port listening="" line fields
  while read -r line; do
    read -ra fields <<<"$line"
    [[ ${fields[3]} == 0A ]] && listening+=" $((16#${fields[1]##*:})) "
  done < <(tail -q -n +2 /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    [[ $listening == *" $port "* ]] || { echo "$port"; return 0; }
  done
  echo "no free port found" >&2
  return 1
}

# The start time of process $1 (field 22 of /proc/PID/stat), which tells it
# from a later process that reuses its id.
process_start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }              # the command name may hold spaces
  awk '{ print $20 }' <<<"$stat" # field 22 counted from the start
}

# Records process $1 in the file $2 as "PID STARTTIME".
record_process() {
  echo "$1 $(process_start_time "$1")" >"$2"
}

# Whether the process recorded in file $1 is still the one that was started
# (alive, not a zombie, same start time).
recorded_alive() {
  local pid started state
  read -r pid started <"$1" 2>/dev/null || return 1
  [[ -n $pid && $(process_start_time "$pid") == "$started" ]] || return 1
  state=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  state=${state##*) }
  [[ ${state%% *} != Z ]]
}

# Stops the process recorded in file $1 with signal $2; when it is still
# there after $3 seconds it gets SIGKILL. Does nothing when it is gone.
stop_recorded() {
  local file=$1 signal=$2 grace=$3 pid
  [[ -f $file ]] || return 0
  read -r pid _ <"$file"
  if recorded_alive "$file"; then
    kill "-$signal" "$pid" 2>/dev/null || true
    for _ in $(seq $((grace * 10))); do
      recorded_alive "$file" || break
      sleep 0.1
    done
    if recorded_alive "$file"; then
      echo "process $pid did not stop on SIG$signal within ${grace}s: SIGKILL" >&2
      kill -KILL "$pid" 2>/dev/null || true
      for _ in $(seq 50); do
        recorded_alive "$file" || break
        sleep 0.1
      done
    fi
  fi
  rm -f "$file"
}

# Waits up to $2 seconds for a listener on 127.0.0.1:$1 while the process
# recorded in file $3 lives.
wait_for_port() {
  local port=$1 seconds=$2 file=$3
  for _ in $(seq $((seconds * 10))); do
    recorded_alive "$file" || return 1
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A password of 24 hexadecimal digits.
new_password() {
  od -An -N12 -tx1 /dev/urandom | tr -d ' \n'
}
