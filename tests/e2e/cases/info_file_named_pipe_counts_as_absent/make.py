# A named pipe with no writer: reading it would wait for ever.
import os
os.mkfifo(".zorvet")
