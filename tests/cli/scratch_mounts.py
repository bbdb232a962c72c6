"""Small file systems of their own for the tests that run the real binary (a full disk)."""
import shutil
import subprocess


def mount_tmpfs(test, path, options, mounts):
    """Mounts a tmpfs with `options` at the new folder `path` and records it in `mounts`;
    skips `test` where mounting is not allowed."""
    if shutil.which("mount") is None:
        test.skipTest("no mount command")
    path.mkdir(parents=True)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tarnwick-test", str(path)],
                       capture_output=True, text=True)
    if r.returncode != 0:
        test.skipTest(f"mount refused: {r.stderr.strip()}")
    mounts.append(path)
    return path


def unmount_all(mounts):
    """Unmounts what mount_tmpfs mounted, the last first."""
    for path in reversed(mounts):
        subprocess.run(["umount", "-l", str(path)], capture_output=True)
