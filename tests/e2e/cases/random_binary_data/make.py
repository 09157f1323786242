# One MiB of pseudo-random bytes from a fixed seed (SHA-256 in counter mode,
# the same on every Python): the findings up to the 33rd bad character, then
# "too many bad tokens" silences the rest.
import hashlib

data = bytearray()
counter = 0
while len(data) < 1 << 20:
    data += hashlib.sha256(b"zorvet random input %d" % counter).digest()
    counter += 1
with open("random.bin", "wb") as f:
    f.write(data)
