#!/usr/bin/env bash
# Runs every command example of README.md and of the manual pages, as a
# reader would type them, and checks that each ends with status 0 and prints
# what the document shows. The examples are found in the documents
# themselves, so an example added later is run without touching this test:
#
# - README.md: every line in a fenced block (```) that starts with "$ " is a
#   command; lines after it that start with "> " continue it (as a shell's
#   second prompt shows them); any other lines up to the next command or
#   the end of the block are its output, compared byte for byte.
# - man/*.1: every .EX block in the EXAMPLES section, roff escapes undone: a
#   block with "$ " lines is read as in README.md, any other block is one
#   command (a shell script of one or more lines); .EX blocks elsewhere show
#   texts and files, not commands.
#
# A marker right before a block says more about it: in README.md an HTML
# comment "<!-- example: WHAT -->", in a manual page a comment line
# ".\" example: WHAT". WHAT is one of
#   terminal input=FILE  the commands are typed at a terminal: each runs at
#                        a pseudo-terminal, FILE's lines typed one per prompt
#                        and one key at the key wait; the block's other lines
#                        are the whole terminal transcript
#   file NAME            the block is the text of the file NAME, which later
#                        examples use; it is written, not run
#   skip REASON          not run (it builds the project, installs packages as
#                        root, ...); listed with its reason
#
# The examples of one document run in turn in one shell, as a reader's
# session: variables, functions and files carry from one to the next; the
# first that fails ends the session (the later ones are reported as not
# run). The
# session runs without a controlling terminal (the key wait returns at once),
# in a directory that holds copies of the bundled examples (examples/), a
# data file mydata.txt with the answer file my.answers, a.txt, b.txt, c.txt
# and data/one.txt, data/two.txt; HOME is a folder of its own. It is limited
# in time.
#
#   documented_commands.sh SOURCE_DIR BUILD_DIR MODE TYPE_AT_TERMINAL
#
# MODE build: from the build tree: the working directory also holds build/
# (the build folder) and scripts/, and PATH starts with the build folder's
# commands. MODE install: from a staged install (`cmake --install` into a
# temporary folder, prefix /usr), PATH starting with its bin/; examples that
# name build/ or scripts/ paths or run cmake are for the build tree and are
# left out.
set -u
SOURCE_DIR=$(realpath "$1")
BUILD_DIR=$(realpath "$2")
MODE=$3
TYPE_AT_TERMINAL=$(realpath "$4")
export LC_ALL=C
readonly SESSION_SECONDS=300
readonly TERMINAL_SECONDS=60

work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

case $MODE in
  build)
    commands_path=$BUILD_DIR:$BUILD_DIR/src/coefs:$BUILD_DIR/src/noise ;;
  install)
    if ! DESTDIR=$work/stage cmake --install "$BUILD_DIR" --prefix /usr > "$work/install.log" 2>&1; then
      cat "$work/install.log"
      echo "FAIL: cmake --install"
      exit 1
    fi
    commands_path=$work/stage/usr/bin ;;
  *) echo "usage: documented_commands.sh SOURCE_DIR BUILD_DIR build|install TYPE_AT_TERMINAL" >&2; exit 2 ;;
esac

# ---- The examples of a document, as records ----
#
# Each example becomes the files NUMBER.kind (command, file or skip, and for
# a terminal command "terminal"), NUMBER.where (document:line),
# NUMBER.text (the command, the file's text), NUMBER.expected (the output
# shown, if any), NUMBER.arg (the input file or the file's name or the
# reason).
extract_readme() {  # document, records folder
  awk -v dir="$2" -v doc="$(basename "$1")" '
    function flush() {
      if (number == "") return
      printf "%s", text > (dir "/" number ".text"); close(dir "/" number ".text")
      if (has_output) { printf "%s", output > (dir "/" number ".expected"); close(dir "/" number ".expected") }
      number = ""
    }
    function start(kind, arg) {
      flush()
      number = sprintf("%03d", ++count)
      print kind > (dir "/" number ".kind"); close(dir "/" number ".kind")
      print doc ":" NR > (dir "/" number ".where"); close(dir "/" number ".where")
      printf "%s", arg > (dir "/" number ".arg"); close(dir "/" number ".arg")
      text = ""; output = ""; has_output = 0
    }
    /^<!-- example: .* -->$/ { marker = $0; sub(/^<!-- example: /, "", marker); sub(/ -->$/, "", marker); next }
    !in_block && /^```/ {
      in_block = 1; what = marker; marker = ""
      if (what ~ /^file /) start("file", substr(what, 6))
      next
    }
    in_block && /^```/ { in_block = 0; flush(); what = ""; next }
    in_block {
      if (what ~ /^file /) { text = text $0 "\n"; next }
      if (substr($0, 1, 2) == "$ ") {
        if (what ~ /^skip /) start("skip", substr(what, 6))
        else if (what ~ /^terminal input=/) start("terminal", substr(what, 16))
        else start("command", "")
        text = substr($0, 3) "\n"
        next
      }
      if (number == "") next
      if (substr($0, 1, 2) == "> " && !has_output) { text = text substr($0, 3) "\n"; next }
      output = output $0 "\n"; has_output = 1
      next
    }
    { marker = "" }
    END { flush() }
  ' "$1"
}

extract_man() {  # page, records folder
  awk -v dir="$2" -v doc="$(basename "$1")" '
    function unroff(line) {
      gsub(/\\-/, "-", line); gsub(/\\\(aq/, "\047", line); gsub(/\\&/, "", line)
      gsub(/\\e/, "\\", line); gsub(/\\\\/, "\\", line)
      return line
    }
    function record(kind, arg, where, text, output, has_output,   number) {
      number = sprintf("%03d", ++count)
      print kind > (dir "/" number ".kind"); close(dir "/" number ".kind")
      print doc ":" where > (dir "/" number ".where"); close(dir "/" number ".where")
      printf "%s", arg > (dir "/" number ".arg"); close(dir "/" number ".arg")
      printf "%s", text > (dir "/" number ".text"); close(dir "/" number ".text")
      if (has_output) { printf "%s", output > (dir "/" number ".expected"); close(dir "/" number ".expected") }
    }
    # A block with "$ " lines is commands and their output, as in README.md;
    # any other block is one script.
    function end_block(   k, kind, arg, text, output, has_output, where, prompted) {
      kind = "command"; arg = ""
      if (what ~ /^file /) { kind = "file"; arg = substr(what, 6) }
      else if (what ~ /^skip /) { kind = "skip"; arg = substr(what, 6) }
      else if (what ~ /^terminal input=/) { kind = "terminal"; arg = substr(what, 16) }
      prompted = 0
      for (k = 1; k <= lines; ++k) if (substr(line[k], 1, 2) == "$ ") prompted = 1
      if (kind == "file" || !prompted) {
        text = ""
        for (k = 1; k <= lines; ++k) text = text line[k] "\n"
        record(kind, arg, block_line, text, "", 0)
        return
      }
      where = ""
      for (k = 1; k <= lines; ++k) {
        if (substr(line[k], 1, 2) == "$ ") {
          if (where != "") record(kind, arg, where, text, output, has_output)
          where = block_line + k; text = substr(line[k], 3) "\n"; output = ""; has_output = 0
        } else if (where == "") {
          continue
        } else if (substr(line[k], 1, 2) == "> " && !has_output) {
          text = text substr(line[k], 3) "\n"
        } else {
          output = output line[k] "\n"; has_output = 1
        }
      }
      if (where != "") record(kind, arg, where, text, output, has_output)
    }
    /^\.SH / { in_examples = ($0 ~ /^\.SH "?EXAMPLES"?$/) }
    /^\.\\" example: / { marker = $0; sub(/^\.\\" example: /, "", marker); next }
    /^\.EX/ {
      in_block = 1; lines = 0; block_line = NR; what = marker; marker = ""
      next
    }
    /^\.EE/ { if (in_block && in_examples) end_block(); in_block = 0; next }
    in_block { line[++lines] = unroff($0); next }
    !/^\.\\"/ { marker = "" }
  ' "$1"
}

# ---- The session of one document ----
#
# The working directory with the data the examples use.
prepare() {  # folder
  local top=$1
  mkdir -p "$top/examples" "$top/data" "$top/home"
  cp "$SOURCE_DIR"/examples/*.txt "$SOURCE_DIR"/examples/*.answers "$top/examples/"
  cp "$SOURCE_DIR/examples/heavisine.txt" "$top/mydata.txt"
  printf '%s\n' mydata 2 0.48296291314453416 0.83651630373780794 0.22414386804201339 -0.12940952255126037 \
    yes 0.3 5 > "$top/my.answers"
  local name
  for name in a b c data/one data/two; do cp "$SOURCE_DIR/examples/bumps.txt" "$top/$name.txt"; done
  if [ "$MODE" = build ]; then
    ln -s "$BUILD_DIR" "$top/build"
    ln -s "$SOURCE_DIR/scripts" "$top/scripts"
  fi
}

# Whether an example needs the build tree.
for_build_tree() { grep -Eq '(^|[^A-Za-z0-9_.-])(\./)?(build|scripts)/|(^|[;&|({ ])cmake ' "$1"; }

run_document() {  # document, kind (readme or man)
  local doc=$1 name records top script number kind where
  name=$(basename "$doc")
  records=$work/$name.records
  top=$work/$name.session
  mkdir -p "$records"
  if [ "$2" = readme ]; then extract_readme "$doc" "$records"; else extract_man "$doc" "$records"; fi
  prepare "$top"
  script=$work/$name.sh
  {
    echo "cd '$top' || exit 1"
    # A runaway example (a line of an answer file run as the command yes)
    # must not fill the disk: files are limited to 64 MB.
    echo "ulimit -f 65536"
    for kind_file in "$records"/*.kind; do
      [ -e "$kind_file" ] || continue
      number=$(basename "$kind_file" .kind)
      kind=$(cat "$kind_file")
      where=$(cat "$records/$number.where")
      case $kind in
        skip)
          echo "skipped: $where ($(cat "$records/$number.arg"))" >> "$work/skipped"
          continue ;;
        file)
          # Written as the reader would save it.
          printf "cat > '%s' <<'END_OF_EXAMPLE_FILE'\n" "$(cat "$records/$number.arg")"
          cat "$records/$number.text"
          echo END_OF_EXAMPLE_FILE
          continue ;;
      esac
      if [ "$MODE" = install ] && for_build_tree "$records/$number.text"; then
        echo "build tree only: $where" >> "$work/skipped"
        continue
      fi
      echo "$number" >> "$records/to_run"
      echo "echo '$where' > '$records/current'"
      if [ "$kind" = terminal ]; then
        printf "'%s' %s '%s' bash -c %q > '%s' 2> '%s'\n" "$TYPE_AT_TERMINAL" "$TERMINAL_SECONDS" \
          "$(cat "$records/$number.arg")" "$(cat "$records/$number.text")" \
          "$records/$number.out" "$records/$number.err"
      else
        echo "{"
        cat "$records/$number.text"
        printf '} < /dev/null > %q 2> %q\n' "$records/$number.out" "$records/$number.err"
      fi
      # The first example that fails ends the session: the later ones may
      # rest on it.
      echo "example_status=\$?; echo \$example_status > '$records/$number.status'"
      echo "[ \$example_status -eq 0 ] || exit 1"
    done
  } > "$script"
  if ! ls "$records"/*.kind > /dev/null 2>&1; then
    fail "$name: no command example found"
    return
  fi
  (export HOME=$top/home PATH=$commands_path:/usr/local/bin:/usr/bin:/bin
   setsid -w timeout "$SESSION_SECONDS" bash "$script" > "$work/$name.log" 2>&1)
  local session_status=$?
  if [ $session_status -eq 124 ]; then
    fail "$name: the examples did not end within $SESSION_SECONDS s; the last one started: $(cat "$records/current")"
  fi
  local ran=0 status
  [ -e "$records/to_run" ] || touch "$records/to_run"
  while read -r number; do
    kind=$(cat "$records/$number.kind")
    if [ ! -e "$records/$number.status" ]; then
      fail "$(cat "$records/$number.where"): not run; the session log:"
      head -20 "$work/$name.log"
      continue
    fi
    ran=$((ran + 1))
    where=$(cat "$records/$number.where")
    status=$(cat "$records/$number.status")
    if [ "$status" != 0 ]; then
      fail "$where: status $status: $(head -c 600 "$records/$number.err")"
      echo "  the command:"; sed 's/^/    /' "$records/$number.text"
      continue
    fi
    if [ -e "$records/$number.expected" ]; then
      if [ "$kind" = terminal ]; then
        # The key wait's hint, erased when the key came, and the bells,
        # which show nothing, are no part of the transcript.
        sed -i 's/(press any key)\r               \r//; s/\a//g' "$records/$number.out"
      fi
      if ! cmp -s "$records/$number.out" "$records/$number.expected"; then
        fail "$where: the output differs from the document's:"
        diff "$records/$number.expected" "$records/$number.out" | head -20
      fi
    fi
  done < "$records/to_run"
  echo "$name: $ran examples run ($MODE)"
}

run_document "$SOURCE_DIR/README.md" readme
for page in "$SOURCE_DIR"/man/*.1; do
  run_document "$page" man
done
[ -e "$work/skipped" ] && cat "$work/skipped"
exit $failed
