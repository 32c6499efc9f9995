# The Windows release's files: what the installer and the zip hold.
