# One row of a table of hostile inputs, for the scripts that source this after setting
# `work`, `fixtures` (a folder of the row's input files), `sums` (their SHA-256 sums, as
# `sha256sum ./* | sort` prints them) and a `fail` function.
# row CODE MESSAGE COMMAND [CHECK]: the command (shell words) in a copy of the fixtures;
# afterwards every fixture is unchanged, no temporary is left and CHECK (shell words) holds.
row() {
  local code=$1 message=$2 check=${4:-true}
  CASE=$3
  rm -rf "$work/case"
  cp -a "$fixtures" "$work/case"
  cd "$work/case"
  # A row that would run for hours (a file that lies about its end) fails by its time limit.
  timeout 60 bash -c "$3" >out.txt 2>err.txt </dev/null
  local got=$?
  [ "$got" -eq "$code" ] || fail "exit code $got, expected $code: $(head -c 400 err.txt)"
  [ -z "$message" ] || grep -qF -- "$message" err.txt || fail "no '$message' in: $(head -c 400 err.txt)"
  echo "$sums" | sha256sum --quiet -c - >/dev/null 2>&1 || fail "a fixture changed or went: $(ls -A)"
  [ -z "$(find . -name '.corvanta-*')" ] || fail "a temporary is left: $(find . -name '.corvanta-*')"
  eval "$check" || fail "afterwards, this does not hold: $check"
  cd "$work"
}
