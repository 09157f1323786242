" Helpers of the ALE linters for zorvet: the folder to run the checker in,
" whether to hand it the file or the buffer, and the reading of its output.

" The folder of the nearest .zorvet at or above the buffer's file, up to the
" file system root; the file's own folder when there is none. The checker
" reads .zorvet from its working folder only, so it runs there.
function! zorvet#Directory(buffer) abort
  let l:dir = fnamemodify(bufname(a:buffer), ':p:h')
  let l:here = l:dir
  while 1
    if filereadable(l:here . '/.zorvet')
      return l:here
    endif
    let l:up = fnamemodify(l:here, ':h')
    if l:up ==# l:here
      return l:dir
    endif
    let l:here = l:up
  endwhile
endfunction

" An unmodified buffer is checked from its file: the editor re-encodes the
" text it sends, so a Latin-1 file sent as the buffer would lose its findings.
function! zorvet#ReadsFile(buffer) abort
  return !getbufvar(a:buffer, '&modified')
        \ && filereadable(fnamemodify(bufname(a:buffer), ':p'))
endfunction

" ALE's %s is the full path, quoted for the shell; it never begins with '-'.
" Without it the checker reads the buffer that ALE sends on standard input.
function! zorvet#AleCommand(buffer) abort
  let l:options = ale#Var(a:buffer, 'tex_zorvet_options')
  return '%e'
        \ . (empty(l:options) ? '' : ' ' . ale#command#EscapeCommandPart(l:options))
        \ . (zorvet#ReadsFile(a:buffer) ? ' %s' : '')
endfunction

" Findings as items of the location list: 'FILE:LINE: Warning: TEXT' and
" 'FILE:LINE: Error: TEXT', the reports without a type word as errors, and
" faults of .zorvet (on standard error) as warnings on the first line. The
" empty line that follows a text ending in a line feed and the total line
" match nothing.
function! zorvet#Parse(file, lines) abort
  let l:prefixes = [a:file . ':', 'standard input:']
  let l:items = []
  for l:line in a:lines
    if l:line =~# '^\.zorvet:\d\+: .* in info file$'
      call add(l:items, {'lnum': 1, 'type': 'W', 'text': l:line})
      continue
    endif
    for l:prefix in l:prefixes
      if stridx(l:line, l:prefix) == 0
        let l:match = matchlist(l:line[len(l:prefix):], '^\(\d\+\): \(.*\)$')
        if !empty(l:match)
          let l:type = 'E'
          let l:text = l:match[2]
          if l:text =~# '^Warning: '
            let [l:type, l:text] = ['W', l:text[9:]]
          elseif l:text =~# '^Error: '
            let l:text = l:text[7:]
          endif
          call add(l:items, {'lnum': str2nr(l:match[1]), 'type': l:type, 'text': l:text})
        endif
        break
      endif
    endfor
  endfor
  return l:items
endfunction

function! zorvet#AleHandle(buffer, lines) abort
  return zorvet#Parse(fnamemodify(bufname(a:buffer), ':p'), a:lines)
endfunction

" The linter, the same for the filetypes tex and plaintex. lint_file makes
" ALE pass no buffer on standard input while the file is read, and run the
" file check only when the file changes on disk (on entering and saving).
function! zorvet#AleLinter() abort
  return {
        \ 'name': 'zorvet',
        \ 'executable': {buffer -> ale#Var(buffer, 'tex_zorvet_executable')},
        \ 'cwd': function('zorvet#Directory'),
        \ 'command': function('zorvet#AleCommand'),
        \ 'lint_file': function('zorvet#ReadsFile'),
        \ 'output_stream': 'both',
        \ 'callback': 'zorvet#AleHandle',
        \ }
endfunction
