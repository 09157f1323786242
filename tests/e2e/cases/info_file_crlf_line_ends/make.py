# Lines ending in CR LF: the carriage return is a blank and never part of a field.
lines = [b"% comment", b"skippar \\mine 1", b"bad \\x", b"", b"mathenv \\bar", b"skippar \\two"]
with open(".zorvet", "wb") as f:
    f.write(b"\r\n".join(lines) + b"\r\n")
