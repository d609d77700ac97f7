#!/bin/sh
# Builds the guest image that runs the i686 stub (see scripts/i686-vm.sh) into
# a cache folder outside the work tree, once per set of package versions:
#   AMBREL_I686_CACHE (default /var/cache/ambrel-i686)/bookworm-KEY/
#     rootfs.img  vmlinuz  initrd.img  versions.txt
# Does nothing when that image exists.  A fresh build downloads ~450 MB and
# takes 15-30 minutes on a 2-core machine; it prints each step as it goes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/i686-vm.sh"

dir=$(i686_image_dir)
[ -f "$dir/ready" ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "setup-i686: the guest image must be built as root (mmdebstrap --mode=root)" >&2
  exit 1
fi
for tool in qemu-system-x86_64 mmdebstrap mkfs.ext4; do
  command -v "$tool" >/dev/null || { echo "setup-i686: $tool is missing (run scripts/setup.sh)" >&2; exit 1; }
done

mkdir -p "$I686_CACHE"
exec 9>"$I686_CACHE/lock"
flock 9
[ -f "$dir/ready" ] && exit 0

start=$(date +%s)
step() { echo "setup-i686: [$(( $(date +%s) - start ))s] $*"; }

# The Debian mirrors the host's apt uses, for bookworm and its updates and
# security suites (both the one-line and the deb822 formats).
sources=$(
  { cat /etc/apt/sources.list 2>/dev/null; cat /etc/apt/sources.list.d/*.list 2>/dev/null; } |
    awk '$1 == "deb" { u = ""; for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { if (u == "") u = $i; else { s = $i; break } }
                      if (s ~ /^bookworm(-updates|-security)?$/) print "deb " u " " s " main" }'
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush() { n = split(suites, s, " "); for (i = 1; i <= n; i++) if (s[i] ~ /^bookworm(-updates|-security)?$/) print "deb " uri " " s[i] " main"; uri = ""; suites = "" }
         /^[[:space:]]*$/ { flush(); next }
         $1 == "URIs:" { uri = $2 } $1 == "Suites:" { $1 = ""; suites = $0 }
         END { flush() }' "$f"
  done
)
sources=$(printf '%s\n' "$sources" | awk 'NF && !seen[$0]++')
if [ -z "$sources" ]; then
  sources="deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main"
fi
step "guest image $dir"
printf '%s\n' "$sources" | sed 's/^/setup-i686:   /'

# A failed build leaves its files in $work for a look; the next build
# starts afresh.
work="$dir.tmp"
rm -rf "$work"
mkdir -p "$work"

step "mmdebstrap: downloading and unpacking bookworm amd64+i386 with 32-bit Wine (the longest step)"
printf '%s\n' "$sources" > "$work/sources.list"
# --verbose gives the "I:" step lines (shown) with apt's own output (not
# shown); the system's python3 runs mmdebstrap's filters, not a user's.
PATH=/usr/sbin:/usr/bin:/sbin:/bin mmdebstrap --verbose --mode=root --variant=minbase --architectures=amd64,i386 \
  --include="$(echo $I686_PACKAGES | tr ' ' ',')" \
  --aptopt='Acquire::Retries "3"' \
  --dpkgopt='path-exclude=/usr/share/man/*' --dpkgopt='path-exclude=/usr/share/doc/*' \
  --dpkgopt='path-exclude=/usr/share/locale/*' --dpkgopt='path-exclude=/usr/share/info/*' \
  bookworm "$work/root" "$work/sources.list" 2>&1 |
  awk '/^I: / || /^E: / || /^W: / { print "setup-i686:   " $0; fflush() }'

root="$work/root"
chroot "$root" test -x /usr/lib/wine/wine || { echo "setup-i686: mmdebstrap did not install 32-bit Wine" >&2; exit 1; }
cp "$root"/boot/vmlinuz-* "$work/vmlinuz"
cp "$root"/boot/initrd.img-* "$work/initrd.img"
chroot "$root" dpkg-query -W -f '${Package}:${Architecture} ${Version}\n' > "$work/versions.txt"
rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*

# PID 1 of the guest: mounts what Wine needs, runs the job the host put into
# the shared folder, writes its exit code back and powers off.
cat > "$root/sbin/ambrel-init" <<'INIT'
#!/bin/sh
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
modprobe 9pnet_virtio
modprobe 9p
mkdir -p /xfer
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144,cache=none xfer /xfer; then
  cd /xfer
  HOME=/root sh /xfer/job.sh >/xfer/job.log 2>&1
  echo $? >/xfer/job.rc
  cd /
  sync
  umount /xfer
fi
sync
echo o >/proc/sysrq-trigger
sleep 60
INIT
chmod 755 "$root/sbin/ambrel-init"

step "ext4 image of the tree"
mb=$(du -sm "$root" | cut -f1)
truncate -s $(( mb * 5 / 4 + 2048 ))M "$work/rootfs.img"
mkfs.ext4 -q -F -L ambrel-i686 -d "$root" "$work/rootfs.img"
rm -rf "$root"

step "first boot: making the 32-bit Wine prefix (several minutes under emulation)"
xfer="$work/xfer"
mkdir -p "$xfer"
cat > "$xfer/job.sh" <<'JOB'
export WINEPREFIX=/root/.wine WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot -i
wineserver -w
test -f /root/.wine/system.reg && test -d /root/.wine/drive_c/windows/system32
JOB
chmod -R a+rwX "$xfer"
if ! i686_boot "$work" "$xfer" 1800 writable || [ "$(cat "$xfer/job.rc" 2>/dev/null)" != 0 ]; then
  echo "setup-i686: the first boot failed; console and job log follow" >&2
  tail -n 40 "$xfer/console.log" "$xfer/job.log" >&2 2>/dev/null || true
  exit 1
fi
rm -rf "$xfer"

rm -rf "$dir"
mv "$work" "$dir"
touch "$dir/ready"
# Images of other keys are old versions: keep only this one.
for old in "$I686_CACHE"/bookworm-*; do
  [ "$old" = "$dir" ] || rm -rf "$old"
done
step "done: $(du -sh "$dir/rootfs.img" | cut -f1) image in $dir"
