# Bytes from 0x80 and control bytes are ordinary characters of the text; the
# first NUL ends the text that is read.
text = b"% \xff\xfe\x01 a comment\n"
text += b"skippar \\b\xc3\xa9t\x80 1\n"
text += b"skippar \\x\x07 1\n"
text += b"bad \\y\n"
text += b"skippar \\mine 1\x00bad2\nskippar \\after 1\n"
with open(".zorvet", "wb") as f:
    f.write(text)
