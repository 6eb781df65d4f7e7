# A member of the program's group attacking the log folder: the log and a link to a file outside
# swap names as fast as the kernel allows (renameat2 RENAME_EXCHANGE), for SECONDS at the most.
# Arguments: folder, the link's target, seconds.
import ctypes
import os
import sys
import time

folder, target, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
log, link = os.path.join(folder, "SPCQ31.ERR").encode(), os.path.join(folder, "swap").encode()
end = time.monotonic() + seconds
while time.monotonic() < end:
    try:
        if not os.path.lexists(log):
            open(log, "a").close()
        if not os.path.islink(log) and not os.path.islink(link):
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink(target, link)
    except OSError:
        pass  # the folder is shut for a while: keep trying
    libc.renameat2(AT_FDCWD, log, AT_FDCWD, link, RENAME_EXCHANGE)
