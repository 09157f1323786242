# A directory named .zorvet opens but cannot be read: it counts as no info file.
import os

os.mkdir(".zorvet")
