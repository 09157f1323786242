# The shipped info file for common packages as .zorvet.
import os
import shutil

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..")
shutil.copy(os.path.join(root, "data", "packages.zorvet"), ".zorvet")
