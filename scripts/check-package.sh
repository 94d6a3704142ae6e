#!/usr/bin/env bash
# Installs the package into a fresh Debian 12 (a chroot made by debootstrap) the way a user
# would, with apt resolving its dependencies, and checks it there: `quorvane-cli --version`
# says the package's version, `quorvane-cli scan` finds a made-up number in a small folder,
# `man quorvane-cli` shows the manual, the bash completion loads and the desktop program starts
# (on Qt's offscreen platform) until it is stopped. Then it purges the package and checks that
# nothing of it is left but the user's data: the file system is as it was before the package
# came (its dependencies apart), and the user's criteria and settings are still there.
#
# Needs root and the Debian archive: the mirror of this machine's apt sources, or the one
# QV_DEBIAN_MIRROR names. Not part of the test command.
#   bash scripts/check-package.sh [dist/quorvane_VERSION_ARCH.deb]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "check-package: needs root (debootstrap and chroot)" >&2
  exit 2
fi
deb=${1:-}
if [ -z "$deb" ]; then
  deb=$(find dist -maxdepth 1 -name 'quorvane_*.deb' 2>/dev/null | sort -V | tail -n 1)
fi
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "check-package: no package; make one with: bash scripts/package.sh" >&2
  exit 2
fi
deb=$(realpath "$deb")
bash scripts/install-deps.sh --packaging

# The first archive of this machine's apt sources that serves bookworm itself (not its security
# or updates suites), in either the one-line or the deb822 format.
find_mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { for (i = 2; i < NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($(i + 1) == "bookworm") { print $i; exit } } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uri = ""; ok = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) { split($i, u, /[ \t]+/); uri = u[2] }
             if ($i ~ /^Suites:/) { n = split($i, s, /[ \t]+/); for (j = 2; j <= n; j++) if (s[j] == "bookworm") ok = 1 }
             if ($i ~ /^Enabled: *no/) ok = 0 }
           if (ok && uri != "") { print uri; exit } }' "$f"
  done
}
mirror=${QV_DEBIAN_MIRROR:-$(find_mirror | head -n 1)}
if [ -z "$mirror" ]; then
  echo "check-package: no bookworm archive in the apt sources; name one in QV_DEBIAN_MIRROR" >&2
  exit 2
fi

root=$(mktemp -d /var/tmp/quorvane-check.XXXXXX)
chmod 755 "$root" # the system's root folder, which every user passes through
log=$root.log
cleanup() {
  umount "$root/dev/pts" 2>/dev/null || true
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
as_user() { chroot --userspec=tester:tester "$root" env -i PATH=/usr/bin:/bin HOME=/home/tester LANG=C.UTF-8 "$@"; }
step() { echo "== $*"; }
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

step "a fresh Debian 12 (debootstrap --variant=minbase bookworm; its output in $log)"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 || {
  tail -n 20 "$log"
  exit 2
}
mount -t proc proc "$root/proc"
mount -t devpts devpts "$root/dev/pts"
in_root apt-get update -qq
# man-db for `man`; it is what a desktop system has anyway.
in_root apt-get install -y -qq --no-install-recommends man-db >>"$log" 2>&1
in_root useradd -m -s /bin/bash tester

# The dependencies first, so that the picture taken before the package comes differs from the
# one after its removal only by what the package itself adds.
mapfile -t deps < <(dpkg-deb --field "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v '^$')
step "its dependencies: ${deps[*]}"
in_root apt-get install -y -qq --no-install-recommends "${deps[@]}" >>"$log" 2>&1

# Every path with its kind and mode, leaving out what changes by itself (logs, caches, apt's
# and dpkg's own books, the kernel's file systems) and the user's home.
snapshot() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./run -o -path ./tmp \
    -o -path ./var/tmp -o -path ./var/log -o -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg \
    -o -path ./home/tester \) -prune -o -printf '%p %y %m\n' | sort)
}
before=$(snapshot)

cp "$deb" "$root/tmp/"
step "apt-get install ./$(basename "$deb")"
in_root apt-get install -y --no-install-recommends "/tmp/$(basename "$deb")" 2>&1 | grep -E '^(Setting up|Unpacking|Processing|E:)' || true
in_root dpkg-query -W -f='${Package} ${Version} ${db:Status-Status}\n' quorvane

version=$(dpkg-deb --field "$deb" Version)
step "quorvane-cli --version"
out=$(as_user quorvane-cli --version) || fail "quorvane-cli --version failed"
echo "$out"
[ "$out" = "quorvane-cli $version" ] || fail "the version is not the package's ($version)"

step "quorvane --version (the desktop program)"
out=$(as_user quorvane --version) || fail "quorvane --version failed"
echo "$out"
[ "$out" = "quorvane $version" ] || fail "the version is not the package's ($version)"

step "quorvane-cli scan on a small folder holding a made-up social security number"
mkdir -p "$root/home/tester/letters"
printf 'Dear customer,\nyour SSN 412-70-6789 is on file.\n' >"$root/home/tester/letters/bank.txt"
printf 'Nothing here.\n' >"$root/home/tester/letters/other.txt"
in_root chown -R tester:tester /home/tester/letters
as_user quorvane-cli criteria add social-security 6789 "my SSN" || fail "criteria add failed"
set +e
out=$(as_user quorvane-cli scan --no-progress /home/tester/letters)
status=$?
json=$(as_user quorvane-cli scan --json /home/tester/letters)
set -e
echo "$out"
echo "$json"
[ "$status" -eq 0 ] || fail "scan exit status $status, expected 0 (found)"
grep -q '"event":"found","type":"social-security".*"location":"/home/tester/letters/bank.txt"' <<<"$json" ||
  fail "the scan did not find the number in bank.txt"
grep -q '"event":"finished","files":2,"findings":1,"failed":0' <<<"$json" || fail "the summary is not 2 files, 1 finding"
if grep -q '412-70' <<<"$out$json"; then fail "the output shows the number found"; fi

step "man quorvane-cli"
page=$(in_root env MANPAGER=cat MANWIDTH=80 man quorvane-cli 2>&1) || fail "man quorvane-cli failed"
head -n 8 <<<"$page"
grep -Eq 'quorvane-cli +- +search your files' <<<"$page" || fail "man quorvane-cli shows no NAME line"
grep -q 'EXIT STATUS' <<<"$page" || fail "man quorvane-cli has no EXIT STATUS"
in_root man -w quorvane || fail "no manual page quorvane(1)"

step "the bash completion"
out=$(as_user bash -c 'source /usr/share/bash-completion/completions/quorvane-cli && complete -p quorvane-cli') ||
  fail "the bash completion does not load"
echo "$out"

step "the desktop program starts (offscreen) and runs until it is stopped"
set +e
as_user env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp timeout 10 quorvane >/dev/null 2>"$root/tmp/gui.err"
status=$?
set -e
if [ "$status" -eq 124 ]; then
  echo "ran for 10 s, stopped by timeout"
else
  fail "quorvane ended with status $status: $(head -c 600 "$root/tmp/gui.err")"
fi

files=$(in_root dpkg -L quorvane)
step "apt-get purge quorvane"
in_root apt-get purge -y quorvane 2>&1 | grep -E '^(Removing|Purging|Processing|E:)' || true
state=$(in_root dpkg-query -W -f='${db:Status-Status}' quorvane 2>/dev/null || echo "unknown to dpkg")
echo "dpkg: quorvane is $state"
case $state in
not-installed | "unknown to dpkg") ;;
*) fail "dpkg still knows quorvane as $state" ;;
esac
left=$(ls "$root/var/lib/dpkg/info/" | grep '^quorvane\.' || true)
[ -z "$left" ] || fail "dpkg keeps $left"

step "what is left of the package's files"
while IFS= read -r path; do
  [ -n "$path" ] && [ "$path" != "/." ] || continue
  if [ -e "$root$path" ] && [ ! -d "$root$path" ]; then
    fail "left behind: $path"
  elif [ -d "$root$path" ] && ! in_root dpkg-query -S "$path" >/dev/null 2>&1; then
    fail "left behind: the folder $path, which no other package owns"
  fi
done <<<"$files"
after=$(snapshot)
if [ "$before" != "$after" ]; then
  fail "the file system differs from before the install:"
  diff <(echo "$before") <(echo "$after") | head -n 40
else
  echo "the file system is as it was before the install ($(wc -l <<<"$before") paths compared)"
fi

step "the user's data is still there"
for f in Documents/Quorvane/criterias.ini .config/Quorvane/registry.reg letters/bank.txt; do
  if [ -f "$root/home/tester/$f" ]; then echo "kept: ~/$f"; else fail "the user's ~/$f is gone"; fi
done

if [ "$failed" -ne 0 ]; then
  echo "check-package: FAILED"
  exit 1
fi
rm -f "$log"
echo "check-package: $(basename "$deb") installs, runs and leaves nothing behind but the user's data"
