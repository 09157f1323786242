# The paper of packages_info_file_makes_a_modern_paper_clean, with no .zorvet.
import os
import shutil

here = os.path.dirname(os.path.abspath(__file__))
shutil.copy(os.path.join(here, "..", "packages_info_file_makes_a_modern_paper_clean",
                         "modern_paper.tex"), ".")
