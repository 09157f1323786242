" ALE linter: zorvet, a checker for LaTeX source. Options such as '-ab' go in
" g:ale_tex_zorvet_options (or b:ale_tex_zorvet_options), the program in
" g:ale_tex_zorvet_executable. zorvet-json beside it, when installed, is run
" in its place and gives each finding its columns.

call ale#Set('tex_zorvet_executable', 'zorvet')
call ale#Set('tex_zorvet_options', '')

call ale#linter#Define('tex', zorvet#AleLinter())
