#!/usr/bin/env bash
# Installs the Debian package into a clean Debian chroot (made with
# debootstrap), starts the program there as an ordinary user under Xvfb, takes
# a screenshot, removes the package again and checks that the user's data
# stayed. Needs root and the Debian mirror; run by hand:
#   sudo tools/try_package.sh build/velora-72_2.3_amd64.deb [CHROOT] [SHOT.png]
set -euo pipefail
deb="$(readlink -f "$1")"
root="${2:-/tmp/velora-chroot}"
shot="${3:-$PWD/velora-installed.png}"
say() { printf '== %s\n' "$*"; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
  say "making a clean bookworm chroot in $root"
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
fi
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
mkdir -p "$root/dev/pts"
mountpoint -q "$root/dev/pts" || mount --bind /dev/pts "$root/dev/pts"   # apt's terminal log
trap 'umount "$root/dev/pts" "$root/proc" 2>/dev/null || true' EXIT

say "installing $(basename "$deb") with its dependencies"
cp "$deb" "$root/tmp/velora.deb"
in_root apt-get -o DPkg::Lock::Timeout=600 update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  /tmp/velora.deb xvfb xauth x11-apps >/dev/null
in_root sh -c 'id clinician >/dev/null 2>&1 || useradd -m clinician'

say "first start as an ordinary user, under Xvfb"
in_root su clinician -c 'cd ~ && (xvfb-run -a -s "-screen 0 1600x1200x24" sh -c "velora-72 & pid=\$!; sleep 8; xwd -root -silent > /tmp/velora.xwd; kill \$pid; wait \$pid") ; true'
data="$root/home/clinician/.local/share/Velora-72"
for f in Velstore.skn Theme.adz skin/skin.txt skin/48.skn Velora-72.ini; do
  [ -f "$data/$f" ] || { echo "not made at the first start: $data/$f" >&2; exit 1; }
done
[ -s "$root/tmp/velora.xwd" ] && convert "xwd:$root/tmp/velora.xwd" "$shot" && say "screenshot: $shot"

say "the command line in the installed copy"
in_root su clinician -c 'velora-72 --version && velora-72 --export-csv ~/study.csv && head -c 300 ~/study.csv >/dev/null'

say "removing the package"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq velora-72 >/dev/null
[ ! -e "$root/usr/lib/velora-72" ] || { echo "program folder left behind" >&2; exit 1; }
[ -f "$data/Velstore.skn" ] || { echo "the user's data went with the package" >&2; exit 1; }
say "installed, started, removed; the user's data stayed in ${data#$root}"
