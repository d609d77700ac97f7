# Shared by setup-i686.sh and run-i686.sh (sourced, not run): where the guest
# image lives and how one boot of it is made.
#
# The guest is Debian bookworm amd64 with i386 multiarch and 32-bit Wine,
# booted by qemu-system-x86_64 in TCG mode (this host has neither KVM nor a
# kernel that runs 32-bit code).  The host shares one folder with the guest
# over 9p; the guest's init runs /xfer/job.sh from it, writes the script's
# exit code to /xfer/job.rc and powers off.

I686_CACHE=${AMBREL_I686_CACHE:-/var/cache/ambrel-i686}

# Recipe revision: raise it when the guest's contents must change although the
# package versions did not.
I686_RECIPE=1

# Packages of the guest besides minbase.  xvfb and xauth are for programs that
# show windows (--xvfb).
I686_PACKAGES="linux-image-amd64 kmod initramfs-tools wine wine64 wine32:i386 libwine:i386 xvfb xauth"

# The key of an image: the recipe and the candidate versions of the guest's
# main packages as the host's apt sees them (the same mirror the image is
# built from).  A new kernel or Wine in the archive gives a new image.
i686_key() {
  {
    echo "recipe $I686_RECIPE"
    echo "packages $I686_PACKAGES"
    for p in linux-image-amd64 wine wine64 libwine xvfb; do
      printf '%s %s\n' "$p" "$(apt-cache policy "$p" 2>/dev/null | sed -n 's/^ *Candidate: *//p')"
    done
  } | sha256sum | cut -c1-16
}

i686_image_dir() {
  echo "$I686_CACHE/bookworm-$(i686_key)"
}

# i686_boot IMAGE_DIR XFER_DIR SECONDS [writable]: boots the guest once with
# XFER_DIR as /xfer; the serial console goes to XFER_DIR/console.log.  The
# image is used through a throwaway snapshot unless "writable" is given.
# Answers qemu's exit status (124 after SECONDS).
i686_boot() {
  _img=$1 _xfer=$2 _secs=$3 _snap=on
  [ "${4:-}" = writable ] && _snap=off
  timeout --kill-after=10 "$_secs" qemu-system-x86_64 -accel tcg -cpu max,-smap -smp 1 -m 3072 \
    -nodefaults -display none -no-reboot \
    -kernel "$_img/vmlinuz" -initrd "$_img/initrd.img" \
    -append "console=ttyS0 root=/dev/vda rw init=/sbin/ambrel-init panic=-1 quiet" \
    -drive "file=$_img/rootfs.img,if=virtio,format=raw,snapshot=$_snap" \
    -virtfs "local,path=$_xfer,mount_tag=xfer,security_model=none,id=xfer" \
    -serial "file:$_xfer/console.log" </dev/null
}
