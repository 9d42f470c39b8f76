#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and uses the installed tree as a
# person would: the file list, --help and --version, and the installed
# quorvel started with the dummy drivers from an empty folder, from a run
# folder and with XDG_DATA_HOME set, checking which folder it runs in, what
# the first start makes and that a second start keeps the user's changes;
# that it loads sdl12-compat even where the classic SDL 1.2 is the system's;
# and the Debian package made from the build: its file list, architecture and
# dependencies, lintian's checks, and its launcher started once more.
#
# A cross build gives its emulator and the package's Debian architecture:
# the installed programs are then started through the emulator, by scripts
# put in their places, and the package's dependencies must be met by that
# architecture's packages.
#
# Usage: install_test.sh BUILD_DIR SOURCE_DIR MAKE_KIT VERSION "TOOLS" "MAN_PAGES" "ICON_SIZES"
#                        SDL12_COMPAT_DIR ["EMULATOR" ARCH]
set -euo pipefail

build=$1 source=$2 make_kit=$3 version=$4
read -r -a tools <<<"$5"
read -r -a man_pages <<<"$6"
read -r -a icon_sizes <<<"$7"
sdl_dir=$8
read -r -a emulator <<<"${9:-}"
arch=${10:-$(dpkg --print-architecture)}

work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in out err; do [ -f "$work/$f" ] && { echo "--- program std$f" >&2; cat "$work/$f" >&2; }; done
  exit 1
}

root=$work/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
launcher=$root/usr/bin/quorvel
program=$root/usr/libexec/quorvel/quorvel
template=$root/usr/share/quorvel

# --- The file list.
"${emulator[@]}" "$make_kit" "$work/kit" >/dev/null
{
  echo usr/bin/quorvel
  echo usr/libexec/quorvel/quorvel
  for t in "${tools[@]}"; do echo "usr/bin/$t"; done
  for m in "${man_pages[@]}"; do echo "usr/share/man/man${m##*.}/$m.gz"; done
  for s in "${icon_sizes[@]}"; do echo "usr/share/icons/hicolor/${s}x${s}/apps/quorvel.png"; done
  echo usr/share/applications/quorvel.desktop
  echo usr/share/metainfo/io.github.quorvel.metainfo.xml
  echo usr/share/quorvel/quorvel.conf
  echo usr/share/quorvel/data/gui/background.bmp
  (cd "$work/kit" && find . -type f | sed 's|^\./|usr/share/quorvel/samples/|')
  echo usr/share/doc/quorvel/README.md
  echo usr/share/doc/quorvel/copyright
  echo usr/share/doc/quorvel/changelog.Debian.gz
  echo usr/share/lintian/overrides/quorvel
  (cd "$source/docs" && find . -type f | sed 's|^\./|usr/share/doc/quorvel/docs/|')
} | sort > "$work/expected"
files_in() {
  (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | sort)
}
files_in "$root" > "$work/installed"
diff -u "$work/expected" "$work/installed" >&2 || fail "installed files differ from the expected list"

for exe in usr/bin/quorvel usr/libexec/quorvel/quorvel "${tools[@]/#/usr/bin/}"; do
  [ -x "$root/$exe" ] || fail "$exe is not executable"
done
printf '128\n0\n0\n0' | cmp -s - "$template/quorvel.conf" || fail "the installed quorvel.conf is not the default"
for m in "${man_pages[@]}"; do
  gzip -dc "$root/usr/share/man/man${m##*.}/$m.gz" | head -n 1 | grep -q "^\.TH .* \"quorvel $version\"" \
    || fail "man page $m does not start with its title line and version"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/quorvel.desktop" || fail "invalid .desktop entry"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/io.github.quorvel.metainfo.xml" >&2 \
    || fail "invalid AppStream metadata"
fi
gzip -dc "$root/usr/share/doc/quorvel/changelog.Debian.gz" | head -n 1 \
  | grep -qx "quorvel ($version-[0-9]*) unstable; urgency=medium" || fail "changelog.Debian does not name this version"
! grep -q "scripts/run.sh" "$root/usr/share/doc/quorvel/README.md" || fail "the developers' README was installed"
for m in "${man_pages[@]}"; do  # every page names the other two
  for other in "${man_pages[@]}"; do
    [ "$m" = "$other" ] && continue
    gzip -dc "$root/usr/share/man/man${m##*.}/$m.gz" | grep -q "^\.BR ${other%.*} (${other##*.})" \
      || fail "$m does not refer to $other"
  done
done

# --- The copyright file in Debian's machine-readable form: a header naming
# the format, then paragraphs of Files, Copyright and License, each licence
# short name given its text in the paragraph or in a License paragraph.
awk '
  function check() {
    if (n == 1 && !("Format" in f)) bad = bad "no Format field in the header; "
    if ("Files" in f && !("Copyright" in f && "License" in f)) bad = bad "Files " f["Files"] " lacks Copyright or License; "
    if ("License" in f) { if (text) given[f["License"]] = 1; else used[f["License"]] = 1 }
    delete f; text = 0
  }
  /^$/ { if (length(f)) check(); next }
  /^[ \t]/ { if (field == "License") text = 1; if (!field) bad = bad "continuation without field at line " NR "; "; next }
  /^[A-Za-z][A-Za-z-]*:/ { if (!length(f)) n++; field = substr($0, 1, index($0, ":") - 1); v = substr($0, index($0, ":") + 1); sub(/^[ \t]+/, "", v); f[field] = v; next }
  { bad = bad "not a field at line " NR "; " }
  END { if (length(f)) check(); for (l in used) if (!(l in given)) bad = bad "no text for licence " l "; "
        if (bad != "") { print bad; exit 1 } }
' "$root/usr/share/doc/quorvel/copyright" >&2 || fail "the copyright file is not in the machine-readable form"

# --- In a cross build the installed programs are the target's, which this
# machine runs through the emulator only: each is moved aside within its
# folder (so that $ORIGIN in its RUNPATH still leads to the same place) and a
# script in its place starts it through the emulator, which logs the system
# calls into $work/syscalls (read by start below).
wrap_programs() {  # wrap_programs ROOT
  [ ${#emulator[@]} -gt 0 ] || return 0
  local emu exe
  emu=$(command -v "${emulator[0]}") || fail "no emulator ${emulator[0]}"
  for exe in "$1/usr/libexec/quorvel/quorvel" "${tools[@]/#/$1/usr/bin/}"; do
    mv "$exe" "$exe.target"
    { echo '#!/bin/sh'
      printf 'exec '; printf '%q ' "$emu" "${emulator[@]:1}" -d strace -D "$work/syscalls"
      echo '"$0.target" "$@"'; } > "$exe"
    chmod +x "$exe"
  done
}
wrap_programs "$root"

# --- --help and --version of the installed commands.
answers() {  # answers COMMAND ARG EXPECTED_STATUS EXPECTED_FIRST_LINE
  local status=0 output
  output=$("$1" "$2" 2>&1) || status=$?
  [ "$status" -eq "$3" ] || fail "$(basename "$1") $2: exit status $status, expected $3"
  [ "$(printf '%s\n' "$output" | head -n 1)" = "$4" ] || fail "$(basename "$1") $2: printed '$output'"
}
answers "$launcher" --help 0 "Usage: quorvel [--help | --version | [--fullscreen] [--midi-in PORT]]"
answers "$launcher" --version 0 "quorvel $version"
answers "$launcher" --play 2 "quorvel: unexpected argument: --play"
answers "$launcher" -h 2 "quorvel: unexpected argument: -h"
answers "$root/usr/bin/plixtomid" --help 0 "Usage: plixtomid filename.plix [no note off mode]"
answers "$root/usr/bin/plixtomid" --version 0 "plixtomid (quorvel) $version"
status=0; "$launcher" --help extra >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "quorvel --help extra: exit status $status, expected 2"
status=0; "$launcher" --midi-in >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "quorvel --midi-in without a port: exit status $status, expected 2"
while IFS='|' read -r setting args expected; do
  status=0
  # shellcheck disable=SC2086 # the arguments split at spaces
  output=$(env ${setting:+"$setting"} "$launcher" $args 2>&1) || status=$?
  [ "$status" -eq 2 ] && [ "$(printf '%s\n' "$output" | head -n 1)" = "$expected" ] \
    || fail "quorvel $setting $args: status $status, printed '$output'"
done <<CASES
|--fullscreen --play|quorvel: unexpected argument: --play
|--fullscreen --help|quorvel: unexpected argument: --help
|--midi-in a --midi-in b|quorvel: unexpected argument: --midi-in
|--fullscreen --midi-in|quorvel: unexpected argument: --midi-in
QUORVEL_FULLSCREEN=yes||quorvel: QUORVEL_FULLSCREEN must be 1 (full screen) or 0, not: yes
CASES

# --- Which SDL 1.2 the installed programs load: the folder of
# libsdl1.2-compat, named in their RUNPATH relative to themselves. In the
# temporary tree that folder is linked to the system's.
runpath_of() {
  local elf=$1
  [ ! -e "$elf.target" ] || elf=$elf.target  # moved aside by wrap_programs
  readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p'
}
for exe in "$program" "$root/usr/bin/plixtowav"; do
  [ -e "$exe" ] || continue
  path=$(runpath_of "$exe")
  case $path in
    '$ORIGIN/'*/sdl12-compat) ;;
    *) fail "$exe has RUNPATH '$path', not sdl12-compat's folder relative to itself" ;;
  esac
  target=$(realpath -m -s "$(dirname "$exe")/${path#\$ORIGIN/}")
  case $target in
    "$root"/*) mkdir -p "$(dirname "$target")"; [ -e "$target" ] || ln -s "$sdl_dir" "$target" ;;
    *) fail "$exe's RUNPATH leads out of the installed tree: $target" ;;
  esac
done

# --- Starting the installed quorvel.
# start DIR [VAR=VALUE...]: starts it from DIR in a clean environment with
# the dummy drivers and waits until the sequencer runs its main loop, that
# is when it has become the installed program and catches SIGTERM (SDL turns
# that into the quit event a closed window sends). Then it records the
# folder it runs in, its arguments and its environment and asks it to end.
# Under the emulator the process is the emulator's, which catches every
# signal on the program's behalf: the program's own handler shows in the calls
# it logged. ${wrap[@]}, when set, is the command it is started through,
# ${args[@]} the launcher's arguments.
wrap=()
args=()
start() {
  local dir=$1
  shift
  rm -f "$work/syscalls"
  (cd "$dir" && exec "${wrap[@]}" env -i PATH=/usr/bin:/bin \
     ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} ${UBSAN_OPTIONS:+UBSAN_OPTIONS=$UBSAN_OPTIONS} \
     ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
     SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$@" "$launcher" "${args[@]}") >"$work/out" 2>"$work/err" &
  pid=$!
  local ready=""
  for _ in $(seq 1 600); do
    kill -0 "$pid" 2>/dev/null || break
    if [ ${#emulator[@]} -gt 0 ]; then
      if grep -q '^[0-9]* rt_sigaction(SIGTERM,0x' "$work/syscalls" 2>/dev/null; then ready=1; break; fi
    elif [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program" ]; then
      local caught
      caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
      if (( (0x${caught:-0} >> 14) & 1 )); then ready=1; break; fi
    fi
    sleep 0.1
  done
  [ -n "$ready" ] || fail "the installed quorvel did not come up (from $dir)"
  ran_in=$(readlink "/proc/$pid/cwd")
  grep -o '/[^ ]*libSDL-1\.2[^ ]*' "/proc/$pid/maps" | sort -u > "$work/sdl_mapped" || true
  tr '\0' '\n' < "/proc/$pid/environ" > "$work/environ"
  # What follows the program's path (an emulator may come before it, and
  # wrap_programs names the program moved aside quorvel.target).
  tr '\0' '\n' < "/proc/$pid/cmdline" |
    awk 'seen { printf "%s%s", sep, $0; sep = " " } /(^|\/)quorvel(\.target)?$/ { seen = 1 }' > "$work/arguments"
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || fail "exit status $status after the quit event (from $dir)"
}

home=$work/home
mkdir -p "$home" "$work/empty"
user_run=$home/.local/share/quorvel

# First start from an empty folder: the per-user folder is made and used.
start "$work/empty" HOME="$home"
[ "$ran_in" = "$user_run" ] || fail "ran in $ran_in, expected $user_run"
[ -z "$(ls -A "$work/empty")" ] || fail "the empty folder it was started from got files"
cmp -s "$template/quorvel.conf" "$user_run/quorvel.conf" || fail "per-user quorvel.conf differs"
cmp -s "$template/data/gui/background.bmp" "$user_run/data/gui/background.bmp" || fail "per-user background differs"
diff -r "$template/samples" "$user_run/samples" >&2 || fail "per-user samples differ from the starter kit"
grep -q "^$(realpath "$sdl_dir")/libSDL-1\.2\.so" "$work/sdl_mapped" \
  || fail "quorvel did not map sdl12-compat but: $(cat "$work/sdl_mapped")"
[ -d "$user_run/saves" ] && [ -z "$(ls -A "$user_run/saves")" ] || fail "no empty saves folder"
[ -w "$user_run/quorvel.conf" ] || fail "per-user quorvel.conf is not writable"
[ "$(ls -A "$home/.local/share")" = quorvel ] || fail "left over in the data folder: $(ls -A "$home/.local/share")"
grep -q "made your run folder $user_run" "$work/err" || fail "the first start did not name the folder it made"
grep -qx SDL12COMPAT_WINDOW_SCALING=3 "$work/environ" || fail "no default window scale"
grep -qx SDL12COMPAT_SCALE_METHOD=nearest "$work/environ" || fail "no default scale method"

# Second start: the user's changes stay, nothing is copied again.
printf '200\n1\n0\n0' > "$user_run/quorvel.conf"
printf 'mine' > "$user_run/saves/mine.plix"
rm "$user_run/samples/kick.wav"
start "$work/empty" HOME="$home" SDL12COMPAT_WINDOW_SCALING=2
[ "$ran_in" = "$user_run" ] || fail "second start ran in $ran_in"
printf '200\n1\n0\n0' | cmp -s - "$user_run/quorvel.conf" || fail "the changed configuration was not kept"
[ "$(cat "$user_run/saves/mine.plix")" = mine ] || fail "a saved song was not kept"
[ ! -e "$user_run/samples/kick.wav" ] || fail "a removed sample came back"
# JACK's client library keeps a Berkeley DB in /dev/shm that every JACK
# client of the user shares; a client built for another architecture (here
# the native build's or an emulated one's) finds it made by another build of
# libdb and says so. That line is the machine's, not the launcher's.
grep -vx "BDB1539 Build signature doesn't match environment" "$work/err" > "$work/err.own" || true
[ ! -s "$work/err.own" ] || fail "the second start printed: $(cat "$work/err.own")"
grep -qx SDL12COMPAT_WINDOW_SCALING=2 "$work/environ" || fail "the user's window scale was replaced"

# Full screen, by option or setting, with a MIDI port in either order: the
# program gets the options it knows (SDL's dummy display is 1024x768, so the
# screen is enlarged there).
while IFS='|' read -r setting given passed; do
  read -r -a args <<<"$given"
  start "$work/empty" HOME="$home" QUORVEL_FULLSCREEN="$setting"
  [ "$(cat "$work/arguments")" = "$passed" ] || fail "quorvel $given with QUORVEL_FULLSCREEN=$setting ran with '$(cat "$work/arguments")'"
done <<CASES
|--fullscreen|--fullscreen
1||--fullscreen
0||
|--midi-in pads --fullscreen|--fullscreen --midi-in pads
1|--midi-in pads|--fullscreen --midi-in pads
CASES
args=()

# Where it runs: a run folder in the current folder wins; an absolute
# XDG_DATA_HOME moves the per-user folder; an empty or relative one is ignored.
mkdir -p "$work/band/data/gui"
printf '128\n0\n0\n0' > "$work/band/quorvel.conf"
cp "$template/data/gui/background.bmp" "$work/band/data/gui/"
while IFS='|' read -r what dir xdg expected absent; do
  rm -rf "$work/home2" "$work/xdg"
  mkdir -p "$work/home2"
  start "$dir" HOME="$work/home2" XDG_DATA_HOME="$xdg"
  [ "$ran_in" = "$expected" ] || fail "$what: ran in $ran_in, expected $expected"
  [ -f "$expected/quorvel.conf" ] || fail "$what: no quorvel.conf in $expected"
  [ ! -e "$absent" ] || fail "$what: $absent was made"
done <<CASES
run folder in the current folder|$work/band|$work/xdg|$work/band|$work/xdg
absolute XDG_DATA_HOME|$work/empty|$work/xdg|$work/xdg/quorvel|$work/home2/.local
empty XDG_DATA_HOME|$work/empty||$work/home2/.local/share/quorvel|$work/xdg
relative XDG_DATA_HOME|$work/empty|rel|$work/home2/.local/share/quorvel|$work/empty/rel
CASES
[ ! -e "$work/band/saves" ] || fail "the launcher added to a run folder it was started in"

# The program's exit status comes through the launcher: 2 when the sound
# device cannot be opened (here SDL's file output into a folder that is not).
status=0
(cd "$work/empty" && env -i PATH=/usr/bin:/bin HOME="$home" SDL_VIDEODRIVER=dummy \
   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/none/sound.raw" \
   ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} ${ASAN_OPTIONS:+ASAN_OPTIONS=$ASAN_OPTIONS} \
   "$launcher") >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "exit status $status when the sound device fails, expected 2"
grep -q "^SDL_OpenAudio: " "$work/out" || fail "no SDL_OpenAudio message"

# --- With the classic SDL 1.2 (libsdl1.2debian) as the system's: its
# library unpacked into a scratch folder and put first in a loader cache made
# for this run only, which replaces /etc/ld.so.cache in a mount namespace of
# the started process alone, so the machine itself is left as it was. The
# installed quorvel still maps sdl12-compat; a program without our RUNPATH
# (the build tree's plixtowav) gets the classic library.
classic_debs=$build/test-debs
classic_ready() {
  ls "$classic_debs"/libsdl1.2debian_*.deb >/dev/null 2>&1 && return 0
  mkdir -p "$classic_debs"
  # libcaca0 is the one library it needs that this machine may not have.
  (cd "$classic_debs" && apt-get download libsdl1.2debian libcaca0 >/dev/null 2>&1)
}
if [ ${#emulator[@]} -gt 0 ]; then
  echo "SKIPPED: the run beside libsdl1.2debian is the native build's" >&2
elif [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! classic_ready; then
  echo "SKIPPED: the run beside libsdl1.2debian needs root, unshare and its package" >&2
else
  for deb in "$classic_debs"/*.deb; do dpkg-deb -x "$deb" "$work/classic"; done
  classic_lib=$(find "$work/classic" -name 'libSDL-1.2.so.0' | head -n 1)
  [ -n "$classic_lib" ] || fail "no libSDL-1.2.so.0 in libsdl1.2debian"
  {
    find "$work/classic" -name '*.so.*' -printf '%h\n' | sort -u
    echo "include /etc/ld.so.conf.d/*.conf"
  } > "$work/ld.so.conf"
  ldconfig -X -C "$work/ld.so.cache" -f "$work/ld.so.conf"
  classic_env() { unshare -m sh -c 'mount --bind "$0" /etc/ld.so.cache && exec "$@"' "$work/ld.so.cache" "$@"; }
  other=$(classic_env /lib64/ld-linux-x86-64.so.2 --list "$build/tools/plixtowav/plixtowav" 2>/dev/null \
          | awk '/libSDL-1\.2\.so\.0/ {print $3}')
  [ "$(realpath "$other")" = "$(realpath "$classic_lib")" ] \
    || fail "another program does not get the classic SDL in the test's set-up: '$other'"
  wrap=(unshare -m sh -c 'mount --bind "$0" /etc/ld.so.cache && exec "$@"' "$work/ld.so.cache")
  start "$work/empty" HOME="$home"
  wrap=()
  grep -q '/sdl12-compat/libSDL-1\.2\.so' "$work/sdl_mapped" \
    || fail "with libsdl1.2debian present quorvel mapped: $(cat "$work/sdl_mapped")"
  ! grep -q "^$work/classic" "$work/sdl_mapped" || fail "quorvel mapped the classic SDL as well"
fi

# --- The Debian package of this build, checked by lintian (an error or a
# warning fails; the informational tags are only shown). It is for the
# build's architecture, and that architecture's installed packages meet its
# dependencies, which name the sdl12-compat library, never the shim that would
# swap the system's. Unpacked, it holds the installed files, and its launcher
# starts its own program with a fresh HOME.
unmet() {  # unmet DEPENDS ARCH: the groups of DEPENDS no installed ARCH package meets
  local group alt name op want have met
  local -a groups alts
  IFS=, read -r -a groups <<<"$1"
  for group in "${groups[@]}"; do
    met=""
    IFS='|' read -r -a alts <<<"$group"
    for alt in "${alts[@]}"; do
      read -r name op want <<<"${alt//[()]/ }"
      have=$(dpkg-query -W -f '${db:Status-Status} ${Version}' "$name:$2" 2>/dev/null) || continue
      [[ $have == "installed "* ]] || continue
      [ -z "$op" ] || dpkg --compare-versions "${have#installed }" "$op" "$want" || continue
      met=1
      break
    done
    [ -n "$met" ] || echo "$group"
  done
}
if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
  (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log" >&2; fail "cpack could not make the package"; }
  deb=$(ls "$work"/package/quorvel_*.deb)
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *"libsdl1.2-compat ("* ]] || fail "the package does not depend on libsdl1.2-compat: $depends"
  [[ $depends != *shim* && $depends != *libsdl1.2debian* ]] || fail "the package depends on another SDL: $depends"
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "the package is not for $arch"
  missing=$(unmet "$depends" "$arch")
  [ -z "$missing" ] || fail "no $arch package meets these dependencies: $missing"
  if command -v lintian >/dev/null; then
    lintian --pedantic --fail-on error,warning "$deb" >&2 || fail "lintian reports errors or warnings"
  else
    echo "SKIPPED: lintian is not installed" >&2
  fi

  root=$work/unpacked
  dpkg-deb -x "$deb" "$root"
  files_in "$root" > "$work/packed"
  diff -u "$work/expected" "$work/packed" >&2 || fail "the package's files differ from the expected list"
  mkdir -p "$root$(dirname "$sdl_dir")"
  ln -s "$sdl_dir" "$root$sdl_dir"
  wrap_programs "$root"
  launcher=$root/usr/bin/quorvel program=$root/usr/libexec/quorvel/quorvel
  mkdir "$work/home-package"
  start "$work/empty" HOME="$work/home-package"
  [ "$ran_in" = "$work/home-package/.local/share/quorvel" ] || fail "the package's quorvel ran in $ran_in"
  diff -r "$root/usr/share/quorvel/samples" "$ran_in/samples" >&2 || fail "the package's samples were not copied"
  grep -q "^$(realpath "$sdl_dir")/libSDL-1\.2\.so" "$work/sdl_mapped" \
    || fail "the package's quorvel did not map sdl12-compat but: $(cat "$work/sdl_mapped")"
fi

echo "install test passed"
