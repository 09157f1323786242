# A 16 MiB info file: its first 9999 characters are read, the rest never.
head = b"skippar \\mine 1\n"
line = b"%" + b"c" * 62 + b"\n"
with open(".zorvet", "wb") as f:
    f.write(head + line * ((16 << 20) // len(line)) + b"skippar \\late 1\n")
