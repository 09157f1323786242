" ALE linter: zorvet for a .tex file without LaTeX markers, which Vim gives
" the filetype plaintex. It takes the settings of the tex linter,
" g:ale_tex_zorvet_options and g:ale_tex_zorvet_executable.

call ale#Set('tex_zorvet_executable', 'zorvet')
call ale#Set('tex_zorvet_options', '')

call ale#linter#Define('plaintex', zorvet#AleLinter())
