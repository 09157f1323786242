" Vim compiler file
" Compiler: zorvet, a checker for LaTeX source
" Use:      :compiler zorvet, then :make (options go after it: :make -a)

if exists("current_compiler")
  finish
endif
let current_compiler = "zorvet"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

" The full path never begins with '-', so the checker cannot take the file
" for an option; :S quotes it for the shell.
CompilerSet makeprg=zorvet\ $*\ %:p:S

" Findings carry W or E; the three reports without a type word are errors.
" Info-file faults are shown as warnings at their line of .zorvet. The empty
" line that follows a message whose text ends in a line feed, the total line
" and the rest are dropped; the program's own notes (cannot open, cannot read)
" stay in the list as plain text.
CompilerSet errorformat=
      \%f:%l:\ %tarning:\ %m,
      \%f:%l:\ %trror:\ %m,
      \%W%f:%l:\ %m\ in\ info\ file,
      \%E%f:%l:\ %m,
      \%+Gzorvet:\ %m,
      \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
